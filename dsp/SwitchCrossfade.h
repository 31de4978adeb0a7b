#pragma once

#include <juce_core/juce_core.h>

// A change that cannot ramp (the engine's quality, the channels the curve works on) is made while
// the audio runs by blending the old sound into the new one along a straight line this long.
namespace SwitchCrossfade
{
inline constexpr double seconds = 0.015;

// The blend's length in samples at a rate; never zero.
inline int lengthAt (double sampleRate) noexcept
{
    return juce::jmax (1, juce::roundToInt (seconds * sampleRate));
}
} // namespace SwitchCrossfade
