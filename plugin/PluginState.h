#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace PluginState
{
// Turns a stored state element (root tag already checked) into a tree that is safe to hand to
// replaceState: the root carries the tree's own type whatever the stored letter case, and every
// stored value is a finite number inside its parameter's range. Values that are not numbers
// fall back to the parameter's default; numbers outside the range are clamped into it.
juce::ValueTree fromXml (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& apvts);
} // namespace PluginState
