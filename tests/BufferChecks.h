#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

// Checks on audio that the tests and the fuzz targets share; no test framework needed.
inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}

// Samples no real signal holds but a careless host or a broken file may hand over.
inline constexpr float hostileSamples[] { std::numeric_limits<float>::quiet_NaN(),
                                          std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(),
                                          1.0e-40f,
                                          -1.0e-40f,
                                          std::numeric_limits<float>::denorm_min(),
                                          1.0e30f,
                                          -1.0e30f,
                                          std::numeric_limits<float>::max(),
                                          -std::numeric_limits<float>::max(),
                                          0.0f,
                                          1.0f };
