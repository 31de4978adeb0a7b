# Puts the factory presets into the LV2 bundle, after every build:
#
#   cmake -DORLANT_LV2_BUNDLE=<bundle> -DORLANT_LV2_PRESETS=<folder orlant-presets wrote> -P MergeLv2Presets.cmake
#
# Their states go beside the manifest, and the manifest's part that lists them takes the place of
# the one an earlier build appended (JUCE writes the manifest afresh only when the plugin is linked
# again). Each file is rewritten only when it changes.
cmake_minimum_required(VERSION 3.22)

file(COPY_FILE "${ORLANT_LV2_PRESETS}/presets.ttl" "${ORLANT_LV2_BUNDLE}/presets.ttl" ONLY_IF_DIFFERENT)
set(manifest "${ORLANT_LV2_BUNDLE}/manifest.ttl")
file(READ "${manifest}" content)
file(READ "${ORLANT_LV2_PRESETS}/manifest-presets.ttl" presets)
string(FIND "${presets}" "\n" markerEnd)
string(SUBSTRING "${presets}" 0 ${markerEnd} marker)
string(FIND "${content}" "\n${marker}\n" start)

if(start EQUAL -1)
    string(LENGTH "${content}" start)
endif()

string(SUBSTRING "${content}" 0 ${start} result)
string(APPEND result "\n${presets}")

if(NOT result STREQUAL content)
    file(WRITE "${manifest}" "${result}")
endif()
