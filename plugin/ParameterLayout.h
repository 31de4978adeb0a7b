#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterLayout
{
// The tree type, also the root tag of the saved state.
inline const juce::Identifier treeType { "ORLANT" };

// The saturation characters' names, in choice-index order: the choices of "saturationMode".
juce::StringArray modeNames();

// The eleven parameters in host order.
juce::AudioProcessorValueTreeState::ParameterLayout create();
} // namespace ParameterLayout
