#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Checks on audio that the tests and the fuzz targets share; no test framework needed.
inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}
