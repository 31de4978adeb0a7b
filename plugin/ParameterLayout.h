#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterLayout
{
// The tree type, also the root tag of the saved state.
inline const juce::Identifier treeType { "ORLANT" };

// The parameters of the table, in host order.
juce::AudioProcessorValueTreeState::ParameterLayout create();
} // namespace ParameterLayout
