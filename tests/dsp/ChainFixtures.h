#pragma once

// Recorded renders of the whole processor. Each case is a short stereo (or mono) signal run through
// a fresh processor with fixed settings, some of which change halfway so the ramps are part of the
// record. The files under tests/dsp/fixtures were written once by orlant-write-fixtures and are the
// sound every faster version of the chain must keep.

#include "tests/TestHelpers.h"

#include <vector>

namespace chain_fixtures
{
using Settings = std::vector<std::pair<juce::String, float>>;

struct Case
{
    juce::String name;
    double sampleRate;
    int numChannels;
    int blockSize;
    Settings settings;
    Settings later; // applied at the block that starts halfway
};

constexpr int numFrames = 4096;

inline std::vector<Case> cases()
{
    using namespace Params;
    std::vector<Case> all;

    // Every mode at both ends of the blend, at both rates, with the drive moving halfway; the glue
    // is off so the curves are heard as they are.
    for (const auto rate : { 48000.0, 96000.0 })
    {
        for (int mode = 0; mode < 5; ++mode)
        {
            for (const auto oddEven : { 0.0f, 1.0f })
            {
                all.push_back ({ "mode" + juce::String (mode) + "-oe" + juce::String (juce::roundToInt (oddEven)) + "-" + juce::String (juce::roundToInt (rate / 1000)) + "k",
                                 rate,
                                 2,
                                 mode % 2 == 0 ? 512 : 100,
                                 { { ID_SATURATION_MODE, static_cast<float> (mode) }, { ID_ODD_EVEN_MIX, oddEven }, { ID_SATURATION, 1.0f }, { ID_ANALOG, 0.0f } },
                                 { { ID_SATURATION, 0.3f } } });
            }
        }
    }

    // The rest of the chain, one group of settings at a time.
    all.push_back ({ "defaults", 48000.0, 2, 512, {}, {} });
    all.push_back ({ "defaults-mono", 44100.0, 1, 256, {}, { { ID_SATURATION, 0.5f } } });
    all.push_back ({ "filters", 48000.0, 2, 64, { { ID_HI_PASS_FREQ, 300.0f }, { ID_LOW_PASS_FREQ, 3000.0f }, { ID_SATURATION, 0.6f } }, { { ID_HI_PASS_FREQ, 40.0f }, { ID_LOW_PASS_FREQ, 9000.0f } } });
    all.push_back ({ "tone", 48000.0, 2, 64, { { ID_TONE, 9.0f }, { ID_SATURATION, 0.4f } }, { { ID_TONE, -12.0f } } });
    all.push_back ({ "glue", 48000.0, 2, 512, { { ID_ANALOG, 1.0f }, { ID_SATURATION, 0.5f }, { ID_SATURATION_MODE, 3.0f } }, { { ID_ANALOG, 0.0f } } });
    all.push_back ({ "glue-rise", 96000.0, 2, 333, { { ID_ANALOG, 0.0f }, { ID_SATURATION_MODE, 4.0f }, { ID_ODD_EVEN_MIX, 0.5f } }, { { ID_ANALOG, 0.6f } } });
    all.push_back ({ "mix", 48000.0, 2, 128, { { ID_MIX, 0.0f }, { ID_SATURATION, 0.8f } }, { { ID_MIX, 0.5f } } });
    all.push_back ({ "width", 48000.0, 2, 512, { { ID_WIDTH, 0.0f }, { ID_SATURATION, 0.2f }, { ID_SATURATION_MODE, 1.0f } }, { { ID_WIDTH, 2.0f } } });
    all.push_back ({ "output", 96000.0, 2, 512, { { ID_OUTPUT, -24.0f }, { ID_SATURATION_MODE, 2.0f } }, { { ID_OUTPUT, 6.0f } } });
    all.push_back ({ "busy-mono", 96000.0, 1, 50, { { ID_SATURATION, 0.7f }, { ID_SATURATION_MODE, 4.0f }, { ID_ODD_EVEN_MIX, 0.6f }, { ID_TONE, 4.0f }, { ID_ANALOG, 0.5f }, { ID_MIX, 0.7f }, { ID_HI_PASS_FREQ, 120.0f }, { ID_LOW_PASS_FREQ, 15000.0f } }, { { ID_SATURATION_MODE, 0.0f }, { ID_ODD_EVEN_MIX, 0.2f }, { ID_WIDTH, 0.5f } } });
    return all;
}

// Noise, a low sine and a loud burst, so every curve is driven through its knee.
inline juce::AudioBuffer<float> input (int numChannels, double sampleRate)
{
    auto signal = testing_helpers::makeNoise (numChannels, numFrames, 0.25f, 99);
    const auto sine = testing_helpers::makeSine (numChannels, numFrames, 220.0, sampleRate, 0.5f);

    for (int c = 0; c < numChannels; ++c)
    {
        signal.addFrom (c, 0, sine, c, 0, numFrames);

        for (int i = numFrames / 4; i < numFrames / 4 + 256; ++i)
            signal.setSample (c, i, signal.getSample (c, i) * 1.8f);
    }

    return signal;
}

inline juce::AudioBuffer<float> render (const Case& fixture)
{
    testing_helpers::Host host (fixture.numChannels, fixture.sampleRate, fixture.blockSize);

    for (const auto& [id, value] : fixture.settings)
        host.set (id, value);

    host.prepare();

    auto buffer = input (fixture.numChannels, fixture.sampleRate);
    const auto half = (numFrames / 2 / fixture.blockSize) * fixture.blockSize;
    juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), fixture.numChannels, 0, half);
    juce::AudioBuffer<float> second (buffer.getArrayOfWritePointers(), fixture.numChannels, half, numFrames - half);
    host.render (first);

    for (const auto& [id, value] : fixture.later)
        host.set (id, value);

    host.render (second);
    return buffer;
}

inline juce::File fileFor (const juce::File& folder, const Case& fixture)
{
    return folder.getChildFile (fixture.name + ".f32");
}

// Channels one after the other, little-endian 32-bit floats.
inline bool write (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    juce::MemoryBlock data;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        data.append (buffer.getReadPointer (c), sizeof (float) * static_cast<size_t> (buffer.getNumSamples()));

    return file.replaceWithData (data.getData(), data.getSize());
}

inline juce::AudioBuffer<float> read (const juce::File& file, int numChannels)
{
    juce::MemoryBlock data;
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    buffer.clear();

    if (file.loadFileAsData (data) && data.getSize() == sizeof (float) * static_cast<size_t> (numChannels * numFrames))
        for (int c = 0; c < numChannels; ++c)
            std::memcpy (buffer.getWritePointer (c), static_cast<const float*> (data.getData()) + c * numFrames, sizeof (float) * numFrames);
    else
        buffer.setSize (0, 0);

    return buffer;
}
} // namespace chain_fixtures
