#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// 4x up-sampling with linear phase: two half-band FIR interpolators, the host rate to twice it and
// twice to four times. Unlike the polyphase IIR stages it delays every frequency alike, so a curve
// run on its output bends the very waveform the host-rate samples describe. The glue uses it: its
// ceiling then makes the harmonics the standard chain's ceiling makes, without their aliases.
// One or two channels.
class LinearPhaseUpsampler
{
public:
    LinearPhaseUpsampler();

    // Sizes the working buffers for blocks of up to this many host-rate samples; clears state.
    void prepare (size_t maximumNumSamples);
    void reset() noexcept;

    // The delay in host-rate samples; a quarter-sample multiple, since each stage delays by a
    // whole number of its output samples.
    float getLatencyInSamples() const noexcept;

    // Writes the input's channels at four times the rate into output (same channels, four times
    // the samples).
    void process (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output) noexcept;

    // One interpolator: y[2i + 1] = x[i - D] and y[2i] = sum of taps[j] (x[i - D - 1 - j] + x[i - D + j])
    // over j = 0 .. D, with D + 1 taps: the odd taps of a half-band lowpass, doubled for the gain
    // the zeros between the input samples take away. Its delay is 2D + 1 output samples.
    struct Stage
    {
        static Stage design (float transitionWidth, float stopbandDb);

        int delay() const noexcept { return static_cast<int> (taps.size()) - 1; } // D
        int historyLength() const noexcept { return 2 * delay() + 1; }

        // in points at sample 0 of the block, with historyLength() samples before it; sums holds
        // numSamples floats.
        void run (const float* in, float* out, float* sums, int numSamples) const noexcept;

        std::vector<float> taps;
    };

private:
    // Per channel and stage: history followed by the block.
    void runStage (const Stage& stage, std::vector<float>& work, const float* in, float* out, int numSamples) noexcept;

    Stage first, second;
    std::vector<float> work[2][2]; // [channel][stage]
    std::vector<float> twice;      // the 2x signal of one channel
    std::vector<float> sums;       // the interpolated samples of one stage, before interleaving
};
