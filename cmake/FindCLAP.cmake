# Finds the CLAP plugin API headers (a C API: headers only, nothing to link).
#
# Debian ships them in the dpf-source package, under /usr/share/dpf/distrho/src/clap; they are
# used where they are installed. Give -DCLAP_INCLUDE_DIR=<folder holding clap/> for another copy.
#
# Defines CLAP_FOUND, CLAP_VERSION, CLAP_INCLUDE_DIR and the target CLAP::headers.

find_path(CLAP_INCLUDE_DIR
    NAMES clap/entry.h
    PATHS /usr/share/dpf/distrho/src
    DOC "Folder holding the clap/ API headers")

# Every header the adapter and the test host include; a partial copy is no copy.
set(_clap_headers entry.h plugin.h plugin-factory.h process.h events.h host.h stream.h version.h
    ext/params.h ext/state.h ext/audio-ports.h ext/latency.h ext/gui.h ext/timer-support.h ext/thread-check.h)
set(_clap_missing "")
set(CLAP_HEADERS_COMPLETE FALSE)

if(CLAP_INCLUDE_DIR)
    foreach(header IN LISTS _clap_headers)
        if(NOT EXISTS "${CLAP_INCLUDE_DIR}/clap/${header}")
            list(APPEND _clap_missing "clap/${header}")
        endif()
    endforeach()

    if(EXISTS "${CLAP_INCLUDE_DIR}/clap/version.h")
        file(STRINGS "${CLAP_INCLUDE_DIR}/clap/version.h" _clap_version_lines
             REGEX "#define CLAP_VERSION_(MAJOR|MINOR|REVISION) ")
        foreach(part MAJOR MINOR REVISION)
            string(REGEX MATCH "CLAP_VERSION_${part} [^)]*\\)([0-9]+)" _ "${_clap_version_lines}")
            set(_clap_${part} "${CMAKE_MATCH_1}")
        endforeach()
        set(CLAP_VERSION "${_clap_MAJOR}.${_clap_MINOR}.${_clap_REVISION}")
    endif()

    if(NOT _clap_missing)
        set(CLAP_HEADERS_COMPLETE TRUE)
    endif()
endif()

include(FindPackageHandleStandardArgs)

if(_clap_missing)
    # One text: find_package_handle_standard_args would split a list into arguments.
    list(JOIN _clap_missing ", " _clap_missing_text)
    set(_clap_reason "the headers in ${CLAP_INCLUDE_DIR} lack ${_clap_missing_text}")
else()
    set(_clap_reason "install Debian's dpf-source package (scripts/setup does) or give -DCLAP_INCLUDE_DIR=<folder holding clap/>")
endif()

find_package_handle_standard_args(CLAP
    REQUIRED_VARS CLAP_INCLUDE_DIR CLAP_HEADERS_COMPLETE
    VERSION_VAR CLAP_VERSION
    REASON_FAILURE_MESSAGE "${_clap_reason}")

if(CLAP_FOUND AND NOT TARGET CLAP::headers)
    add_library(CLAP::headers INTERFACE IMPORTED GLOBAL)
    # SYSTEM: the headers' own warnings are not ours.
    target_include_directories(CLAP::headers SYSTEM INTERFACE "${CLAP_INCLUDE_DIR}")
endif()

mark_as_advanced(CLAP_INCLUDE_DIR)
