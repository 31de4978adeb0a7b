#pragma once

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"

// The factory bank as the build compiled it in, and the files the build wrote from it
// (ORLANT_STATE_PRESETS, ORLANT_VST3_PRESETS, ORLANT_LV2_BUNDLE).
namespace PresetTestSupport
{
inline const std::vector<FactoryPresets::Preset>& bank()
{
    static const auto presets = []
    {
        VelmorSaturatorAudioProcessor processor;
        return FactoryPresets::builtIn (processor);
    }();

    return presets;
}

inline juce::File stateFile (const FactoryPresets::Preset& preset)
{
    return juce::File (ORLANT_STATE_PRESETS).getChildFile (preset.name + ".orlant");
}

inline juce::File vst3File (const FactoryPresets::Preset& preset)
{
    return juce::File (ORLANT_VST3_PRESETS).getChildFile (preset.name + ".vstpreset");
}

inline juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// The value a parameter holds once set to `value`: the nearest its own float arithmetic can
// come to it, which is what "exactly its value" can mean for a parameter.
inline float held (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* parameter = apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
}
} // namespace PresetTestSupport
