# Helpers shared by every target of the project.

set(ORLANT_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)

function(orlant_warnings target)
    target_compile_options(${target} PRIVATE ${ORLANT_WARNING_FLAGS})
endfunction()

# What every layer shares, so that JUCE's headers mean the same in every file that includes them:
# the module options and our maths. Each layer links it publicly.
function(orlant_add_shared_settings)
    add_library(orlant_settings INTERFACE)
    target_compile_definitions(orlant_settings
        INTERFACE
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

    # Every multiply and add rounds on its own, in JUCE's filters and in ours alike: our filter
    # blocks and oversampler promise JUCE's bits, which fused multiply-adds would change on targets
    # that have them. (The two fast-maths files of dsp/ turn contraction back on for themselves.)
    target_compile_options(orlant_settings INTERFACE -ffp-contract=off)
    target_link_libraries(orlant_settings INTERFACE juce::juce_recommended_config_flags)
endfunction()

# JUCE's modules are interface libraries that compile their sources into whatever links them.
# Here each is compiled once, in the lowest layer that needs it: a layer compiles the modules it
# asks for and those they depend on, less what the layers below it hold, and passes the headers
# and definitions of every module it holds up to the layers above.
function(orlant_juce_modules target)
    cmake_parse_arguments(ARG "" "" "BELOW;MODULES" ${ARGN})
    get_property(known GLOBAL PROPERTY _juce_module_names)

    set(held "")
    foreach(lower IN LISTS ARG_BELOW)
        if(TARGET ${lower})
            get_target_property(lower_held ${lower} ORLANT_JUCE_MODULES)
            if(lower_held)
                list(APPEND held ${lower_held})
            endif()
        endif()
    endforeach()

    set(pending ${ARG_MODULES})
    while(pending)
        list(POP_FRONT pending module)
        string(REPLACE "juce::" "" module "${module}")

        if(module IN_LIST held)
            continue()
        endif()

        list(APPEND held ${module})
        get_target_property(sources ${module} INTERFACE_SOURCES)
        target_sources(${target} PRIVATE ${sources})
        target_compile_definitions(${target} PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
        target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)

        # Debian's juce_graphics reads images with the system's libpng and libjpeg, which JUCE links
        # to its own plugin and application targets only.
        if(module STREQUAL "juce_graphics" AND TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
            target_link_libraries(${target} PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        endif()

        get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links)
            string(REPLACE "juce::" "" name "${link}")
            if(name IN_LIST known)
                list(APPEND pending ${name})
            elseif(link)
                target_link_libraries(${target} PRIVATE ${link})
            endif()
        endforeach()
    endwhile()

    set_target_properties(${target} PROPERTIES ORLANT_JUCE_MODULES "${held}")
endfunction()

# A layer of the product: a static library of one folder's sources that links only the layers
# below it. Its headers are found as "<folder>/<file>.h" by it and by what links it, and by
# nothing else: each layer's include path is a view of the source tree holding its own folder
# only, so a lower layer cannot include a higher one.
#
#   orlant_add_layer(<target> FOLDER <folder> [BELOW <layers>...] [JUCE_MODULES <modules>...]
#                    SOURCES <files>...)
function(orlant_add_layer target)
    cmake_parse_arguments(ARG "" "FOLDER" "BELOW;JUCE_MODULES;SOURCES" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    orlant_own_sources(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PUBLIC orlant_settings ${ARG_BELOW})
    orlant_juce_modules(${target} BELOW ${ARG_BELOW} MODULES ${ARG_JUCE_MODULES})
    orlant_expose_folder(${target} "${ARG_FOLDER}")

    # Linked into the plugin libraries: built as JUCE builds their shared code.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# Our own files build with the project's warnings; JUCE's module files keep theirs.
function(orlant_own_sources target)
    if(ARGN)
        set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${ORLANT_WARNING_FLAGS})
    endif()
endfunction()

# The include path that shows a target one folder of the source tree, as "<folder>/...": to the
# target and what links it, or (a header-only target) to what links it.
function(orlant_expose_folder target folder)
    set(view "${PROJECT_BINARY_DIR}/include/${target}")
    get_filename_component(parent "${view}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${view}/${folder}" SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${view}")
    else()
        target_include_directories(${target} PUBLIC "${view}")
    endif()
endfunction()

# The product library: juce_add_plugin's shared code, which JUCE's wrappers link. It holds the
# plugin factory (formats/PluginFactory.cpp) on top of every layer, and compiles the modules only
# the application and the wrappers use.
function(orlant_configure_product target)
    # Debian's JUCE ignores juce_add_plugin(LV2URI ...) and falls back to the product name:
    # hand the URI to the wrapper ourselves so the binary and the manifest agree.
    get_target_property(lv2uri ${target} JUCE_LV2URI)
    target_compile_definitions(${target} PUBLIC "JucePlugin_LV2URI=\"${lv2uri}\"")

    set(factory "${PROJECT_SOURCE_DIR}/formats/PluginFactory.cpp")
    target_sources(${target} PRIVATE "${factory}")
    orlant_own_sources(${target} "${factory}")
    target_link_libraries(${target} PUBLIC orlant_editor)
    orlant_juce_modules(${target} BELOW orlant_editor MODULES juce_audio_utils)
    orlant_expose_folder(${target} formats)

    # JUCE opens libjack itself when the application asks for JACK: it needs JACK's headers only.
    # Linked, libjack would come and go with every plugin library a host loads and unloads, and
    # lose the memory its startup takes each time.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(JACK REQUIRED jack)
    target_include_directories(${target} PRIVATE ${JACK_INCLUDE_DIRS})

    # What the layers below the binaries need to know of the product as juce_add_plugin was told
    # it: the VST3 preset files name its codes, the LV2 presets its URI, the renderer its version.
    get_target_property(manufacturer ${target} JUCE_PLUGIN_MANUFACTURER_CODE)
    get_target_property(plugin ${target} JUCE_PLUGIN_CODE)
    get_target_property(version ${target} JUCE_VERSION)
    string(HEX "${manufacturer}" manufacturer)
    string(HEX "${plugin}" plugin)
    add_library(orlant_identity INTERFACE)
    target_compile_definitions(orlant_identity INTERFACE
        ORLANT_MANUFACTURER_CODE=0x${manufacturer}
        ORLANT_PLUGIN_CODE=0x${plugin}
        "ORLANT_LV2_URI=\"${lv2uri}\""
        "ORLANT_VERSION=\"${version}\"")
endfunction()

# A program (test, benchmark, tool) built on the layers it names.
function(orlant_link target)
    target_link_libraries(${target} PRIVATE ${ARGN})
    orlant_warnings(${target})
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
