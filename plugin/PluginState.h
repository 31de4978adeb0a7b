#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace PluginState
{
// Bounds on a state's XML text, checked by one linear scan before JUCE's parser runs. A real
// state is under 1 kB: one root with eleven flat PARAM children. JUCE's parser recurses once per
// nesting level, and a few tens of thousands of levels exhaust even an 8 MB stack (a host's
// worker thread has far less). Nesting can be no deeper than the number of elements, so bounding
// that number bounds the depth; both bounds sit far above any real state.
inline constexpr int maxXmlBytes = 1 << 20;
inline constexpr int maxElements = 256;

// The length of XML text that a block in JUCE's binary XML layout promises in its header, or -1
// when the block does not start with that header.
juce::int64 declaredTextLength (const void* data, size_t sizeInBytes);

// Reads a block in JUCE's binary XML layout (magic, length, UTF-8 text) into an element, as
// juce::AudioProcessor::getXmlFromBinary does, but gives nothing for text longer than
// maxXmlBytes, text that is not valid UTF-8, text that could open more than maxElements
// elements, a DTD (whose entities could expand into any markup) or a processing instruction
// after the XML declaration (on which the parser can loop for ever). Malformed blocks give
// nothing too.
std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

// Turns a stored state element (root tag already checked) into a tree that is safe to hand to
// replaceState: the root carries the tree's own type whatever the stored letter case, and every
// stored value is a finite number inside its parameter's range. Values that are not numbers
// fall back to the parameter's default; numbers outside the range are clamped into it.
juce::ValueTree fromXml (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& apvts);
} // namespace PluginState
