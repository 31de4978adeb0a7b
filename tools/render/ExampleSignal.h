#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace OrlantRender
{
// A short stereo phrase to hear the effect on without bringing audio of one's own: a plucked
// bass line under chord stabs, peaking at -6 dBFS. The same every time.
namespace ExampleSignal
{
    inline constexpr double sampleRate = 48000.0;
    inline constexpr double seconds = 6.0;

    juce::AudioBuffer<float> create();
} // namespace ExampleSignal
} // namespace OrlantRender
