#pragma once

#include <array>
#include <vector>

// The odd-distance half of a linear-phase half-band lowpass: taps[j] = 2 h[centre + 2j + 1] for
// j = 0 .. D. The filter is 1/2 at its centre and zero at every other even distance, so these D + 1
// numbers are all of it. Interpolating by two, each new sample lies between two old ones and is
// the sum over j of taps[j] (the j-th old sample before it + the j-th after it); decimating by
// two, each output is half of (a centre sample + the same sums over its odd neighbours).
struct HalfBandFir
{
    static constexpr int maxTaps = 24;

    // What JUCE's equiripple design is asked for: the transition width (relative to the higher
    // rate) and the stop band's depth.
    struct Design
    {
        float transitionWidth, stopbandDb;
    };

    static HalfBandFir design (Design);

    int delay() const noexcept { return static_cast<int> (taps.size()) - 1; } // D

    // out[i] = sum over j of taps[j] (before[j][i] + after[j][i]) for i < numSamples, where
    // before[j] and after[j] point at the two samples tap j weighs for output 0. One plain pass
    // per tap, each a multiply-add over contiguous samples that the compiler spreads across
    // vector lanes.
    using Rows = std::array<const float*, maxTaps>;
    void sumOfPairs (float* out, const Rows& before, const Rows& after, int numSamples) const noexcept;

    std::vector<float> taps;
};
