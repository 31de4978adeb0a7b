#pragma once

#include "dsp/HalfBandFir.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// 4x up-sampling with linear phase: two half-band FIR interpolators, the host rate to twice it and
// twice to four times. Unlike the polyphase IIR stages it delays every frequency alike, so a curve
// run on its output bends the very waveform the host-rate samples describe. The glue uses it: its
// ceiling then makes the harmonics the standard chain's ceiling makes, without their aliases.
//
// A channel's 4x signal comes out as four rows at the host rate, row p holding the samples 4i + p:
// a curve runs along each row as along any host-rate run, with its controls at the same index,
// and half of the rows are the interpolators' inputs, read where they lie.
class LinearPhaseUpsampler
{
public:
    using Rows = std::array<const float*, 4>;

    // At a 48 kHz host: 48 to 96 kHz flat to 20 kHz with the images 80 dB down from 28 kHz on
    // (63 taps); 96 to 192 kHz, where the band is a quarter of the rate, as far down from 72 kHz on
    // with 23 taps. Together they delay by 18.25 host samples.
    static constexpr HalfBandFir::Design firstDesign { 0.083f, -80.0f }, secondDesign { 0.25f, -80.0f };

    LinearPhaseUpsampler();

    // Sizes the working buffers for blocks of up to this many host-rate samples; clears state.
    void prepare (size_t maximumNumSamples);
    void reset() noexcept;

    // The delay in host-rate samples; a quarter-sample multiple, since each stage delays by a
    // whole number of its output samples.
    float getLatencyInSamples() const noexcept;

    // Up-samples a block of channel 0 or 1. The rows hold numSamples samples each and stay valid
    // until that channel's next block.
    Rows process (int channel, const float* input, int numSamples) noexcept;

    // The plain form of one interpolator, written for reading: y[2i + 1] = x[i - D] and
    // y[2i] = sum of taps[j] (x[i - D - 1 - j] + x[i - D + j]) over j = 0 .. D, with x zero before
    // its start. Its delay is 2D + 1 output samples.
    static std::vector<float> interpolate (const HalfBandFir& stage, const std::vector<float>& x);

    const HalfBandFir first, second;

private:
    struct Channel
    {
        std::vector<float> input;   // history, then the block
        std::vector<float> between; // the first stage's new samples: history, then the block
        std::vector<float> even[2]; // the second stage's new samples, rows 0 and 2
        int lastBlock = 0;          // the last block's length: its end becomes history
    };

    Channel channels[2];
};
