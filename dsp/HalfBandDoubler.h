#pragma once

#include "dsp/PolyphaseOversampler.h"

// Runs a curve at twice the rate of a signal that is already oversampled: up, the curve, and back
// down. The signal it is given holds nothing above the host band, a quarter of its own band at 4x,
// so one wide half-band stage each way does: its images and everything that would fold back onto
// the host band lie more than 90 dB down, and a single allpass section per path costs little and
// delays little. Around a curve inside the 4x oversampler it makes 8x. One or two channels.
class HalfBandDoubler
{
public:
    using Kernel = PolyphaseOversampler::Kernel;

    explicit HalfBandDoubler (Kernel kernel = Kernel::vector);

    // Takes the memory for its two chunks; clears state.
    void prepare();
    void reset() noexcept;

    // The delay of up and down together, in samples of the rate it is given.
    float getLatencyInSamples() const noexcept { return latency; }

    // Doubles the block's rate, hands the doubled signal to shape (offset, doubled) a chunk at a
    // time (offset: where the chunk starts, in doubled samples) and brings the result back into
    // the block. The vector kernel runs the down filter of one chunk in the same loop as the up
    // filter of the next, so their two chains of dependent arithmetic overlap.
    template <typename Shape>
    void process (juce::dsp::AudioBlock<float>& block, Shape&& shape) noexcept;

    // The longest doubled chunk shape is given.
    static constexpr size_t maxDoubledChunk = 128;

private:
    static constexpr size_t chunk = maxDoubledChunk / 2;

#if ORLANT_SSE2
    // One allpass section in each of the four lanes (left direct, left delayed, right direct,
    // right delayed), its state update written as s' = (1 - a^2) x - a s so that the chain from
    // one state to the next is a multiply and a subtraction.
    struct Section
    {
        explicit Section (const PolyphaseOversampler::Stage& stage) noexcept
        {
            alpha = _mm_setr_ps (stage.alpha[0], stage.alpha[1], stage.alpha[0], stage.alpha[1]);
            rest = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (alpha, alpha));
            state = _mm_setr_ps (stage.state[0][0], stage.state[0][1], stage.state[1][0], stage.state[1][1]);
        }

        __m128 run (__m128 x) noexcept
        {
            const auto y = _mm_add_ps (_mm_mul_ps (alpha, x), state);
            state = _mm_sub_ps (_mm_mul_ps (rest, x), _mm_mul_ps (alpha, state));
            return y;
        }

        void store (PolyphaseOversampler::Stage& stage) const noexcept
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, state);
            stage.state[0][0] = lanes[0];
            stage.state[0][1] = lanes[1];
            stage.state[1][0] = lanes[2];
            stage.state[1][1] = lanes[3];
        }

        __m128 alpha, rest, state;
    };
#endif

    Kernel kernel;
    PolyphaseOversampler::Stage up, down;

    // Two doubled chunks of two channels, so that one is filled while the other drains.
    std::vector<float> chunks;
    float latency = 0.0f;

    float* doubled (int slot, size_t channel) noexcept
    {
        return chunks.data() + (2 * (size_t) slot + channel) * maxDoubledChunk;
    }

    JUCE_DECLARE_NON_COPYABLE (HalfBandDoubler)
};

template <typename Shape>
void HalfBandDoubler::process (juce::dsp::AudioBlock<float>& block, Shape&& shape) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto numChannels = juce::jmin (block.getNumChannels(), static_cast<size_t> (2));

    if (numChannels == 0)
        return;

    // Mono: the right-hand side runs on a copy of the left channel, into nothing anybody reads.
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (numChannels - 1);

    const auto shapeChunk = [&] (size_t start, size_t length, int slot)
    {
        float* channels[2] { doubled (slot, 0), doubled (slot, 1) };
        shape (2 * start, juce::dsp::AudioBlock<float> (channels, numChannels, 2 * length));
    };

#if ORLANT_SSE2
    if (kernel == Kernel::vector)
    {
        using namespace polyphase_kernels;
        Section upward (up), downward (down);
        auto previous = _mm_setr_ps (0.0f, down.delay[0], 0.0f, down.delay[1]);

        // Lanes: left direct, left delayed, right direct, right delayed.
        const auto upStep = [&] (size_t i, int slot, size_t j)
        {
            const auto x = _mm_setr_ps (left[i], left[i], right[i], right[i]);
            Lanes::storePairs (doubled (slot, 0) + 2 * j, doubled (slot, 1) + 2 * j, upward.run (x));
        };

        const auto downStep = [&] (size_t i, int slot, size_t j)
        {
            const auto c = downward.run (Lanes::pairs (doubled (slot, 0) + 2 * j, doubled (slot, 1) + 2 * j));
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, Lanes::average (previous, c));
            previous = c;
            right[i] = lanes[2];
            left[i] = lanes[0];
        };

        size_t drained = 0, drainLength = 0;

        for (size_t start = 0; start < numSamples || drainLength > 0; start += chunk)
        {
            const auto length = start < numSamples ? juce::jmin (chunk, numSamples - start) : 0;
            const auto slot = static_cast<int> ((start / chunk) & 1);
            const auto both = juce::jmin (length, drainLength);
            size_t j = 0;

            for (; j < both; ++j)
            {
                upStep (start + j, slot, j);
                downStep (drained + j, 1 - slot, j);
            }

            for (size_t k = j; k < length; ++k)
                upStep (start + k, slot, k);

            for (size_t k = j; k < drainLength; ++k)
                downStep (drained + k, 1 - slot, k);

            if (length > 0)
                shapeChunk (start, length, slot);

            drained = start;
            drainLength = length;
        }

        alignas (16) float delays[4];
        _mm_store_ps (delays, previous);
        down.delay[0] = delays[1];
        down.delay[1] = delays[3];
        upward.store (up);
        downward.store (down);
        return;
    }
#endif

    // One chunk at a time through the plain kernels: the reference the lanes equal to rounding.
    for (size_t start = 0; start < numSamples; start += chunk)
    {
        const auto length = juce::jmin (chunk, numSamples - start);

        for (size_t c = 0; c < numChannels; ++c)
            polyphase_kernels::upStage (up, (int) c, block.getChannelPointer (c) + start, doubled (0, c), length);

        shapeChunk (start, length, 0);

        for (size_t c = 0; c < numChannels; ++c)
            polyphase_kernels::downStage (down, (int) c, doubled (0, c), block.getChannelPointer (c) + start, length);
    }
}
