# Helpers shared by every target of the project.

set(ORLANT_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)

function(orlant_warnings target)
    target_compile_options(${target} PRIVATE ${ORLANT_WARNING_FLAGS})
endfunction()

# Adds product sources to the shared library; our own files build with the project's warnings,
# JUCE's module files keep theirs.
function(orlant_add_sources)
    target_sources(orlant_core PRIVATE ${ARGN})
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY orlant_core APPEND PROPERTY COMPILE_OPTIONS ${ORLANT_WARNING_FLAGS})
endfunction()

# Settings of the shared-code library. Definitions that change JUCE's headers are PUBLIC so that
# every consumer sees the same classes as the library was compiled with.
function(orlant_configure_core target)
    # Debian's JUCE ignores juce_add_plugin(LV2URI ...) and falls back to the product name:
    # hand the URI to the wrapper ourselves so the binary and the manifest agree.
    get_target_property(lv2uri ${target} JUCE_LV2URI)
    target_compile_definitions(${target} PUBLIC "JucePlugin_LV2URI=\"${lv2uri}\"")

    target_compile_definitions(${target}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_JACK=1
            JUCE_ALSA=1
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_USE_MP3AUDIOFORMAT=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_VST3_CAN_REPLACE_VST2=0
            # the host-level tests load the built bundles through JUCE's own hosting
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LV2=1
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_STRICT_REFCOUNTEDPOINTER=1)

    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")

    # Every multiply and add rounds on its own, in JUCE's filters and in ours alike: our filter
    # blocks and oversampler promise JUCE's bits, which fused multiply-adds would change on targets
    # that have them. (The two fast-maths files of dsp/ turn contraction back on for themselves.)
    target_compile_options(${target} PUBLIC -ffp-contract=off)

    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_dsp
            juce::juce_gui_extra
        PUBLIC
            juce::juce_recommended_config_flags)

    # JUCE opens libjack itself when the application asks for JACK: it needs JACK's headers only.
    # Linked, libjack would come and go with every plugin library a host loads and unloads, and
    # lose the memory its startup takes each time.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(JACK REQUIRED jack)
    target_include_directories(${target} PRIVATE ${JACK_INCLUDE_DIRS})
endfunction()

# Link an executable (test, benchmark, tool) against the shared-code library the way JUCE links
# its plugin wrappers: the module headers come from the library's include path.
function(orlant_link_core target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:orlant_core,INCLUDE_DIRECTORIES>)
    target_link_libraries(${target} PRIVATE orlant_core)
    orlant_warnings(${target})
endfunction()

# Our lilv host code, one library for the LV2 test hosts and the LV2 benchmark. Made only where
# lilv's and Xlib's development files are installed; callers check for the target.
function(orlant_add_lilv_host)
    if(TARGET orlant_lilv_host)
        return()
    endif()

    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LILV QUIET IMPORTED_TARGET GLOBAL lilv-0)
    pkg_check_modules(X11 QUIET IMPORTED_TARGET GLOBAL x11)

    if(LILV_FOUND AND X11_FOUND)
        add_library(orlant_lilv_host STATIC "${PROJECT_SOURCE_DIR}/tests/host/LilvHost.cpp")
        target_include_directories(orlant_lilv_host PUBLIC "${PROJECT_SOURCE_DIR}/tests/host")
        target_link_libraries(orlant_lilv_host PUBLIC PkgConfig::LILV PRIVATE PkgConfig::X11 ${CMAKE_DL_LIBS})
        orlant_warnings(orlant_lilv_host)
    endif()
endfunction()

# Coverage for libFuzzer plus the address and undefined-behaviour sanitizers, on every target
# defined after the call; any report stops the run.
function(orlant_fuzz_flags)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORLANT_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()

    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(-fsanitize=fuzzer-no-link ${sanitizers})
    add_link_options(${sanitizers})
endfunction()
