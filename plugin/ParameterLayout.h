#pragma once

#include "dsp/EngineQuality.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterLayout
{
// The tree type, also the root tag of the saved state.
inline const juce::Identifier treeType { "ORLANT" };

// The saturation characters' names, in choice-index order: the choices of "saturationMode".
juce::StringArray modeNames();

// The engine's qualities, in choice-index order: the choices of "quality".
inline const juce::StringArray qualityNames { "Standard", "High" };

// The quality a "quality" value (its choice index) stands for.
inline EngineQuality qualityOf (float index) noexcept
{
    return index >= 0.5f ? EngineQuality::high : EngineQuality::standard;
}

// The twelve parameters in host order.
juce::AudioProcessorValueTreeState::ParameterLayout create();
} // namespace ParameterLayout
