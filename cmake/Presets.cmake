# The factory presets. presets/factory.json is their one source: the build compiles it into the
# product library (orlant-render --preset reads it there) and orlant-presets writes every format's
# files from it into the build folder:
#   presets/lv2/            the LV2 presets file and manifest part, merged into the bundle
#   presets/vst3/ORLANT/    one .vstpreset per preset
#   share/orlant/presets/   one state file per preset, beside bin/ as after an install
# Included from the top CMakeLists.txt, where the shared-code library is defined.

set(ORLANT_PRESET_SOURCE "${PROJECT_SOURCE_DIR}/presets/factory.json")
set(ORLANT_PRESET_FOLDER "${PROJECT_BINARY_DIR}/presets")
get_target_property(ORLANT_PRODUCT_NAME orlant_core JUCE_PRODUCT_NAME)
set(ORLANT_VST3_PRESET_FOLDER "${ORLANT_PRESET_FOLDER}/vst3/${ORLANT_PRODUCT_NAME}")
set(ORLANT_STATE_PRESET_FOLDER "${PROJECT_BINARY_DIR}/share/orlant/presets")
set(ORLANT_PRESET_STAMP "${ORLANT_PRESET_FOLDER}/presets.stamp")

set(embedded "${PROJECT_BINARY_DIR}/generated/FactoryPresetSource.cpp")
add_custom_command(OUTPUT "${embedded}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${ORLANT_PRESET_SOURCE}" "-DOUTPUT=${embedded}"
            -DHEADER=plugin/FactoryPresets.h -DFUNCTION=FactoryPresets::builtInSource
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    DEPENDS "${ORLANT_PRESET_SOURCE}" "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    VERBATIM)
add_custom_target(orlant_preset_source DEPENDS "${embedded}")
target_sources(orlant_plugin PRIVATE "${embedded}")
add_dependencies(orlant_plugin orlant_preset_source)

# orlant-presets itself is defined in tools/.
add_custom_command(OUTPUT "${ORLANT_PRESET_STAMP}"
    COMMAND orlant-presets "${ORLANT_PRESET_SOURCE}" --lv2 "${ORLANT_PRESET_FOLDER}/lv2"
            --vst3 "${ORLANT_VST3_PRESET_FOLDER}" --states "${ORLANT_STATE_PRESET_FOLDER}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${ORLANT_PRESET_STAMP}"
    DEPENDS "${ORLANT_PRESET_SOURCE}" orlant-presets
    VERBATIM)
add_custom_target(orlant_presets ALL DEPENDS "${ORLANT_PRESET_STAMP}")
