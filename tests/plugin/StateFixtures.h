#pragma once

// States as earlier builds saved them, kept as files (ORLANT_STATE_FIXTURES from the build), each
// with the values it holds.

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace StateFixtures
{
struct Saved
{
    juce::String name;
    juce::MemoryBlock block;
    std::map<juce::String, float> values; // as the file has them; empty when it cannot be read
};

// The states saved before the quality existed: eleven values each, and no quality.
inline std::vector<Saved> fromBeforeTheQuality()
{
    std::vector<Saved> states;

    for (const auto* name : { "before-quality-busy.state", "before-quality-simple-view.state" })
    {
        Saved state { name, {}, {} };
        juce::File (ORLANT_STATE_FIXTURES).getChildFile (name).loadFileAsData (state.block);

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.block.getData(), static_cast<int> (state.block.getSize())))
            for (const auto* child : xml->getChildIterator())
                state.values[child->getStringAttribute ("id")] = static_cast<float> (child->getDoubleAttribute ("value"));

        states.push_back (std::move (state));
    }

    return states;
}
} // namespace StateFixtures
