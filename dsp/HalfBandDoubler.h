#pragma once

#include "dsp/HalfBandFir.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Runs a curve at twice the rate of a signal that is already oversampled: up, the curve, and back
// down. The signal it is given holds nothing above the host band, a quarter of its own band at
// 4x, so a half-band filter of four taps does each way: the four-point interpolator 9/16, -1/16,
// whose images of that band and whatever would fold back onto it stay 48 dB down at the band's
// top and ever further below it (71 dB at 12 kHz, 94 dB at 7 kHz of a 48 kHz host), and which
// delays little. Around a curve inside the 4x oversampler it makes 8x. One or two channels.
//
// The doubled signal stays as two rows in step with the block: the new samples between the
// given ones, and the given ones themselves; the curve runs along each row as along any run.
class HalfBandDoubler
{
public:
    HalfBandDoubler();

    // Sizes the rows for blocks of up to this many samples; clears state.
    void prepare (size_t maximumNumSamples);
    void reset() noexcept;

    // The delay of up and down together, in samples of the rate it is given: 2.5.
    float getLatencyInSamples() const noexcept;

    // Doubles the block's rate, hands each row of the doubled signal to shape (samples,
    // numSamples) to shape in place (row sample i lies within a sample and a half of block sample
    // i), and brings the result back into the block.
    template <typename Shape>
    void process (juce::dsp::AudioBlock<float>& block, Shape&& shape) noexcept;

    // The same with both channels' rows at once: shapeRows (rows, numChannels, numSamples) gets
    // the row of every channel, all in step, and is called once for each of the two rows. For a
    // curve that needs both channels of a sample together.
    template <typename ShapeRows>
    void processRows (juce::dsp::AudioBlock<float>& block, ShapeRows&& shapeRows) noexcept;

    // The plain form, written for reading: the doubled signal of x (zero before its start)
    // sample by sample, the curve on every doubled sample, and each output from its doubled
    // neighbours. What process must equal.
    template <typename Curve>
    static std::vector<float> reference (const std::vector<float>& x, Curve&& curve);

    const HalfBandFir stage;

private:
    struct Channel
    {
        std::vector<float> input;   // history, then the block
        std::vector<float> between; // the new samples, shaped: history, then the block
        std::vector<float> given;   // the given samples, delayed and shaped: history, then the block
        int lastBlock = 0;
    };

    Channel channels[2];

    // Moves each history to its row's start and fills both rows for this block.
    void up (Channel& channel, const float* input, int numSamples) noexcept;
    void down (Channel& channel, float* output, int numSamples) const noexcept;
};

template <typename Shape>
void HalfBandDoubler::process (juce::dsp::AudioBlock<float>& block, Shape&& shape) noexcept
{
    processRows (block, [&shape] (float* const* rows, size_t numChannels, int numSamples)
                 {
                     for (size_t c = 0; c < numChannels; ++c)
                         shape (rows[c], numSamples); });
}

template <typename ShapeRows>
void HalfBandDoubler::processRows (juce::dsp::AudioBlock<float>& block, ShapeRows&& shapeRows) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    const auto numChannels = juce::jmin (block.getNumChannels(), static_cast<size_t> (2));
    const auto d = stage.delay();
    float* between[2] {};
    float* given[2] {};

    for (size_t c = 0; c < numChannels; ++c)
    {
        up (channels[c], block.getChannelPointer (c), numSamples);
        between[c] = channels[c].between.data() + d;
        given[c] = channels[c].given.data() + 2 * d + 1;
    }

    shapeRows (between, numChannels, numSamples);
    shapeRows (given, numChannels, numSamples);

    for (size_t c = 0; c < numChannels; ++c)
        down (channels[c], block.getChannelPointer (c), numSamples);
}

template <typename Curve>
std::vector<float> HalfBandDoubler::reference (const std::vector<float>& x, Curve&& curve)
{
    const HalfBandDoubler doubler;
    const auto& taps = doubler.stage.taps;
    const auto d = doubler.stage.delay();
    const auto n = static_cast<int> (x.size());
    const auto at = [] (const std::vector<float>& v, int i)
    { return i >= 0 && i < (int) v.size() ? v[(size_t) i] : 0.0f; };

    // between[i] lies between x[i - d - 1] and x[i - d]; given[i] is x[i - d].
    std::vector<float> between ((size_t) n), given ((size_t) n), y ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        auto sum = 0.0f;

        for (int j = 0; j <= d; ++j)
            sum += taps[(size_t) j] * (at (x, i - d - 1 - j) + at (x, i - d + j));

        between[(size_t) i] = curve (sum);
        given[(size_t) i] = curve (at (x, i - d));
    }

    // Each output is centred on between[i - d], its taps on the given samples around it.
    const auto shapedAt = [&at] (const std::vector<float>& v, int i)
    { return at (v, i); };

    for (int i = 0; i < n; ++i)
    {
        auto sum = 0.0f;

        for (int j = 0; j <= d; ++j)
            sum += taps[(size_t) j] * (shapedAt (given, i - d - 1 - j) + shapedAt (given, i - d + j));

        y[(size_t) i] = 0.5f * (shapedAt (between, i - d) + sum);
    }

    return y;
}
