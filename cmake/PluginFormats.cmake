# Plugin bundles as hosts find them: a fix of the LV2 description, the factory presets in the LV2
# bundle, and install rules.
#
# Included from a CMakeLists.txt after juce_add_plugin(orlant_core ...) and add_subdirectory(presets).
# Also runs as a script, `cmake -DORLANT_LV2_BUNDLE=<bundle> -P PluginFormats.cmake`, which fixes
# the LV2 description after every build.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.22)

    # JUCE 7 writes the scale points of a choice parameter as normalised values (0, 0.25 ... 1)
    # against a range of 0 to the last index, so hosts would label every choice but the first
    # wrongly. Each scale point of every parameter that has them gets its index back (for an on/off
    # parameter that is what it had); JUCE 8 already writes these values, and then the file stays
    # as it is.
    set(ttl "${ORLANT_LV2_BUNDLE}/dsp.ttl")

    if(NOT EXISTS "${ttl}")
        message(FATAL_ERROR "LV2 description not found: ${ttl}")
    endif()

    file(READ "${ttl}" content)
    set(result "")
    set(rest "${content}")
    set(choices 0)

    # The parameters' blocks, each from "a lv2:Parameter" to its closing " .".
    while(TRUE)
        string(FIND "${rest}" "\ta lv2:Parameter ;\n" start)

        if(start EQUAL -1)
            break()
        endif()

        string(SUBSTRING "${rest}" 0 ${start} before)
        string(SUBSTRING "${rest}" ${start} -1 rest)
        string(FIND "${rest}" " .\n" stop)
        string(SUBSTRING "${rest}" 0 ${stop} block)
        string(SUBSTRING "${rest}" ${stop} -1 rest)
        string(APPEND result "${before}")

        set(fixed "")
        set(index 0)

        while(TRUE)
            string(FIND "${block}" "rdf:value " position)

            if(position EQUAL -1)
                break()
            endif()

            math(EXPR valueStart "${position} + 10")
            string(SUBSTRING "${block}" 0 ${valueStart} head)
            string(SUBSTRING "${block}" ${valueStart} -1 block)
            string(FIND "${block}" " ;" valueEnd)
            string(SUBSTRING "${block}" ${valueEnd} -1 block)
            string(APPEND fixed "${head}${index}")
            math(EXPR index "${index} + 1")
        endwhile()

        string(APPEND fixed "${block}")

        # One scale point per choice: the parameter's own range says how many.
        if(index GREATER 0)
            string(REGEX MATCH "lv2:maximum ([0-9]+)" maximum "${fixed}")
            math(EXPR expected "${CMAKE_MATCH_1} + 1")

            if(NOT index EQUAL expected)
                message(FATAL_ERROR "a parameter has ${index} scale points in ${ttl}, expected ${expected}:\n${fixed}")
            endif()

            math(EXPR choices "${choices} + 1")
        endif()

        string(APPEND result "${fixed}")
    endwhile()

    string(APPEND result "${rest}")

    if(choices EQUAL 0)
        message(FATAL_ERROR "no parameter with scale points in ${ttl}")
    endif()

    # Without a maker's e-mail JUCE writes an empty mailbox, which readers resolve to the file
    # itself; no mailbox is the truth.
    string(REPLACE "\t\tfoaf:mbox <> ;\n" "" result "${result}")

    if(NOT result STREQUAL content)
        file(WRITE "${ttl}" "${result}")
    endif()

    return()
endif()

# Runs the fix above and merges the factory presets (presets/) into the bundle on every build,
# after the LV2 target (JUCE's own post-build step, which writes the Turtle files, comes first) and
# the presets; each step rewrites a file only when it changes.
function(orlant_finish_lv2_bundle lv2_target)
    get_target_property(bundle ${lv2_target} JUCE_PLUGIN_ARTEFACT_FILE)
    add_custom_target(orlant_plugin_bundles ALL
        COMMAND "${CMAKE_COMMAND}" "-DORLANT_LV2_BUNDLE=${bundle}" -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
        COMMAND "${CMAKE_COMMAND}" "-DORLANT_LV2_BUNDLE=${bundle}" "-DORLANT_LV2_PRESETS=${ORLANT_LV2_PRESET_FOLDER}"
                -P "${ORLANT_LV2_PRESET_MERGE}"
        VERBATIM)
    add_dependencies(orlant_plugin_bundles ${lv2_target} orlant_preset_files)
endfunction()

# JUCE's LV2 entry points, renamed, sit behind ours (formats/lv2), which report the parameter
# values to the host; JUCE's code itself stays as it is.
function(orlant_wrap_lv2_entry lv2_target)
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
        TARGET_DIRECTORY ${lv2_target}
        PROPERTIES COMPILE_DEFINITIONS "lv2_descriptor=juce_lv2_descriptor;lv2ui_descriptor=juce_lv2ui_descriptor")

    # The library exports its two entry points and nothing else. Any other symbol in its dynamic
    # table could be one of the "unique" symbols GCC gives the static locals of inline code, and
    # a library holding one is never unloaded: dlclose would leave the plugin in the host.
    set(exports "${CMAKE_CURRENT_BINARY_DIR}/orlant_lv2_exports.map")
    file(WRITE "${exports}" "{ global: lv2_descriptor; lv2ui_descriptor; local: *; };\n")
    target_link_options(${lv2_target} PRIVATE "LINKER:--version-script=${exports}")
    set_property(TARGET ${lv2_target} APPEND PROPERTY LINK_DEPENDS "${exports}")

    set(sources "${PROJECT_SOURCE_DIR}/formats/lv2/Lv2Entry.cpp" "${PROJECT_SOURCE_DIR}/formats/lv2/ParameterReport.cpp")
    target_sources(${lv2_target} PRIVATE ${sources})
    orlant_expose_folder(${lv2_target} formats/lv2)
    # (the LV2 headers' own iteration macros trip -Wparentheses in C++)
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${lv2_target} APPEND PROPERTY COMPILE_OPTIONS ${ORLANT_WARNING_FLAGS} -Wno-parentheses)
endfunction()

# Where `cmake --install` puts things. USER: ~/.vst3, ~/.lv2 and ~/.local/bin of whoever runs
# the install. PREFIX: <prefix>/lib/vst3, <prefix>/lib/lv2 and <prefix>/bin, where hosts look
# for system-wide plugins. AUTO: USER unless a prefix was chosen (at configure or install time).
set(ORLANT_INSTALL_MODE "AUTO" CACHE STRING "Plugin install locations: AUTO, USER or PREFIX")
set_property(CACHE ORLANT_INSTALL_MODE PROPERTY STRINGS AUTO USER PREFIX)

# CMake says whether the prefix is its default only on the first configure: remember it.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(ORLANT_DEFAULT_PREFIX "${CMAKE_INSTALL_PREFIX}" CACHE INTERNAL "")
elseif(NOT DEFINED CACHE{ORLANT_DEFAULT_PREFIX})
    set(ORLANT_DEFAULT_PREFIX "" CACHE INTERNAL "")
endif()

# Installs a file or folder (a generator expression is fine) into the user folder or the prefix
# folder of its kind. A folder replaces the installed one, unless KEEP is given: then its files
# join what is there (a preset folder where users keep their own presets too).
function(orlant_install_item item user_folder prefix_folder)
    set(replace "IS_DIRECTORY \"\${item}\"")
    if(ARGN STREQUAL "KEEP")
        set(replace FALSE)
    endif()
    install(CODE "
        set(mode \"${ORLANT_INSTALL_MODE}\")
        if(mode STREQUAL \"AUTO\")
            if(CMAKE_INSTALL_PREFIX STREQUAL \"${ORLANT_DEFAULT_PREFIX}\")
                set(mode USER)
            else()
                set(mode PREFIX)
            endif()
        endif()
        if(mode STREQUAL \"USER\")
            set(destination \"\$ENV{HOME}/${user_folder}\")
        else()
            set(destination \"\${CMAKE_INSTALL_PREFIX}/${prefix_folder}\")
        endif()
        set(item \"${item}\")
        get_filename_component(name \"\${item}\" NAME)
        if(${replace})
            file(REMOVE_RECURSE \"\$ENV{DESTDIR}\${destination}/\${name}\")
        endif()
        # file(INSTALL) puts DESTDIR in front of the destination itself; file(REMOVE) does not.
        file(INSTALL \"\${item}\" DESTINATION \"\${destination}\" USE_SOURCE_PERMISSIONS)
    ")
endfunction()

# `orlant_plugin_bundles` stands for both plugin bundles, finished: what the host tests need.
function(orlant_plugin_formats)
    orlant_wrap_lv2_entry(orlant_core_LV2)
    orlant_finish_lv2_bundle(orlant_core_LV2)
    add_dependencies(orlant_plugin_bundles orlant_core_VST3)

    get_target_property(vst3_bundle orlant_core_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    get_target_property(lv2_bundle orlant_core_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
    orlant_install_item("${vst3_bundle}" ".vst3" "lib/vst3")
    orlant_install_item("${lv2_bundle}" ".lv2" "lib/lv2")
    orlant_install_item("$<TARGET_FILE:orlant_core_Standalone>" ".local/bin" "bin")

    # Factory presets where VST3 hosts look for a company's presets, and the state files beside
    # the programs, where the application's "Load a saved state..." finds them.
    get_target_property(company orlant_core JUCE_COMPANY_NAME)
    orlant_install_item("${ORLANT_VST3_PRESET_FOLDER}" ".vst3/presets/${company}" "share/vst3/presets/${company}" KEEP)
    orlant_install_item("${ORLANT_STATE_PRESET_FOLDER}" ".local/share/orlant" "share/orlant" KEEP)
endfunction()

orlant_plugin_formats()
