#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace PluginState
{
// Bounds on a state's XML text, checked by one linear scan before JUCE's parser runs. A real
// state is under 4 kB: one root with a flat PARAM child per parameter, and the session's memory
// of its preset and A/B slot (SessionMemory), a handful of elements more. JUCE's parser recurses
// once per nesting level, and a few tens of thousands of levels exhaust even an 8 MB stack (a host's
// worker thread has far less). Nesting can be no deeper than the number of elements, so bounding
// that number bounds the depth; both bounds sit far above any real state.
inline constexpr int maxXmlBytes = 1 << 20;
inline constexpr int maxElements = 256;

// How loadState takes a block holding less text than its header promises. A host hands over the
// block it kept, which is read as far as it goes, as JUCE reads one; a file that holds less is a
// broken copy, and a render with half a state would go unnoticed.
enum class ShortBlocks
{
    readWhatIsThere,
    refuse
};

// A state block as loadState found it: the tree to hand to replaceState, or why there is none.
struct LoadedState
{
    juce::ValueTree tree;
    juce::String refusal; // fits after a file's name: "is not a saved ORLANT state"

    // A whole state names a parameter presets leave alone (every saved state names the view); a
    // preset's state names none of them.
    bool savedWhole = false;

    explicit operator bool() const noexcept { return tree.isValid(); }
};

// The one rule for what is a state. Reads a block in JUCE's binary XML layout (magic, length,
// UTF-8 text) as juce::AudioProcessor::getXmlFromBinary does, but refuses text longer than
// maxXmlBytes, text that is not valid UTF-8, text that could open more than maxElements elements,
// a DTD (whose entities could expand into any markup), a processing instruction after the XML
// declaration (on which the parser can loop for ever), malformed blocks and any root but the
// tree's own (in any letter case). What it takes becomes a tree that is safe to hand to
// replaceState: the root carries the tree's own type, every stored value is a finite number inside
// its parameter's range (values that are not numbers fall back to the parameter's default, numbers
// outside the range are clamped into it), and a parameter the block does not mention keeps the
// value it has in the processor. Changes nothing itself.
LoadedState loadState (const void* data, size_t sizeInBytes, const juce::AudioProcessor& processor, ShortBlocks shortBlocks = ShortBlocks::readWhatIsThere);

// A stored value as a number, as the loader reads one: a number, or text made only of a number's
// characters; nothing for anything else and for what is not finite.
std::optional<float> finiteNumber (const juce::var& stored);

// The refusal of what cannot be a state at all (also given for a file too large to be one).
juce::String notAState();
} // namespace PluginState
