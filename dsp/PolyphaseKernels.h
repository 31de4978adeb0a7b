#pragma once

// The arithmetic of PolyphaseOversampler, included by its header: the plain per-stage loops of the
// scalar kernel and the four-lane SSE2 kernel. Every multiply and add must round on its own, as
// in the reference; the project builds without fused multiply-adds (see cmake/Orlant.cmake).

namespace polyphase_kernels
{
using Stage = PolyphaseOversampler::Stage;

// One cascade of first-order allpass sections: output = alpha * input + state,
// state = input - alpha * output.
inline float cascade (const float* alpha, float* state, int numSections, float input) noexcept
{
    for (int n = 0; n < numSections; ++n)
    {
        const auto output = alpha[n] * input + state[n];
        state[n] = input - alpha[n] * output;
        input = output;
    }

    return input;
}

inline void snapStage (Stage& stage) noexcept
{
    for (auto& channel : stage.state)
        for (auto& s : channel)
            juce::dsp::util::snapToZero (s);
}

// 2x up: each input sample gives one output through each path, direct first.
inline void upStage (Stage& stage, int channel, const float* in, float* out, size_t numSamples) noexcept
{
    auto* direct = stage.state[channel];
    auto* delayed = direct + stage.numDirect;
    const auto* alphaDelayed = stage.alpha.data() + stage.numDirect;

    for (size_t i = 0; i < numSamples; ++i)
    {
        out[i << 1] = cascade (stage.alpha.data(), direct, stage.numDirect, in[i]);
        out[(i << 1) + 1] = cascade (alphaDelayed, delayed, stage.numDelayed, in[i]);
    }
}

// 2x down: even samples through the direct path, odd ones through the delayed path; each output
// is the mean of this direct output and the previous delayed one.
inline void downStage (Stage& stage, int channel, const float* in, float* out, size_t numSamples) noexcept
{
    auto* direct = stage.state[channel];
    auto* delayed = direct + stage.numDirect;
    const auto* alphaDelayed = stage.alpha.data() + stage.numDirect;
    auto delay = stage.delay[channel];

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto directOut = cascade (stage.alpha.data(), direct, stage.numDirect, in[i << 1]);
        const auto delayedOut = cascade (alphaDelayed, delayed, stage.numDelayed, in[(i << 1) + 1]);
        out[i] = (delay + directOut) * 0.5f;
        delay = delayedOut;
    }

    stage.delay[channel] = delay;
}

#if ORLANT_SSE2
// Lanes: left direct, left delayed, right direct, right delayed.
struct Lanes
{
    // The stage's coefficients per lane, and its section states gathered into registers.
    template <int numSections>
    struct Cascade
    {
        explicit Cascade (const Stage& stage) noexcept
        {
            for (int n = 0; n < numSections; ++n)
            {
                const auto direct = stage.alpha[(size_t) n];
                const auto delayed = n < stage.numDelayed ? stage.alpha[(size_t) (stage.numDirect + n)] : 0.0f;
                alpha[n] = _mm_setr_ps (direct, delayed, direct, delayed);
                state[n] = _mm_setr_ps (stage.state[0][n],
                                        n < stage.numDelayed ? stage.state[0][stage.numDirect + n] : 0.0f,
                                        stage.state[1][n],
                                        n < stage.numDelayed ? stage.state[1][stage.numDirect + n] : 0.0f);
            }
        }

        // Writes the states back, snapped as the reference snaps them at the end of a block.
        void store (Stage& stage) noexcept
        {
            const auto threshold = _mm_set1_ps (1.0e-8f);
            const auto negativeThreshold = _mm_set1_ps (-1.0e-8f);

            for (int n = 0; n < numSections; ++n)
            {
                const auto s = state[n];
                const auto keep = _mm_or_ps (_mm_cmplt_ps (s, negativeThreshold), _mm_cmpgt_ps (s, threshold));
                alignas (16) float lanes[4];
                _mm_store_ps (lanes, _mm_and_ps (s, keep));
                stage.state[0][n] = lanes[0];
                stage.state[1][n] = lanes[2];

                if (n < stage.numDelayed)
                {
                    stage.state[0][stage.numDirect + n] = lanes[1];
                    stage.state[1][stage.numDirect + n] = lanes[3];
                }
            }
        }

        // Runs all sections; the delayed lanes have numDelayed of them, which is numSections or
        // one fewer: then their last section only idles and its output is not taken.
        template <int numDelayed>
        __m128 run (__m128 input) noexcept
        {
            static_assert (numDelayed == numSections || numDelayed + 1 == numSections);
            __m128 delayedOut = input;

            for (int n = 0; n < numSections; ++n)
            {
                const auto output = _mm_add_ps (_mm_mul_ps (alpha[n], input), state[n]);
                state[n] = _mm_sub_ps (input, _mm_mul_ps (alpha[n], output));
                input = output;

                if (n + 1 == numDelayed)
                    delayedOut = output;
            }

            if constexpr (numDelayed == numSections)
                return input;

            const auto directLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, -1, 0));
            return _mm_or_ps (_mm_and_ps (directLanes, input), _mm_andnot_ps (directLanes, delayedOut));
        }

        __m128 alpha[numSections];
        __m128 state[numSections];
    };

    static __m128 pairs (const float* left, const float* right) noexcept
    {
        const auto low = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (left));
        return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (right));
    }

    static void storePairs (float* left, float* right, __m128 v) noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (left), v);
        _mm_storeh_pi (reinterpret_cast<__m64*> (right), v);
    }

    // (delay + direct) * 0.5 in lanes 0 and 2, the delays being lanes 1 and 3 of the previous output.
    static __m128 average (__m128 previous, __m128 current) noexcept
    {
        return _mm_mul_ps (_mm_add_ps (_mm_shuffle_ps (previous, previous, _MM_SHUFFLE (3, 3, 1, 1)), current), _mm_set1_ps (0.5f));
    }
};

// The designed stages have 4 + 3 and 3 + 2 sections up, 2 + 2 and 3 + 3 down.
constexpr int up1Direct = 4, up1Delayed = 3, up2Direct = 3, up2Delayed = 2;
constexpr int down2Direct = 2, down2Delayed = 2, down1Direct = 3, down1Delayed = 3;

inline bool hasVectorShape (const Stage& u1, const Stage& u2, const Stage& d2, const Stage& d1) noexcept
{
    return u1.numDirect == up1Direct && u1.numDelayed == up1Delayed && u2.numDirect == up2Direct && u2.numDelayed == up2Delayed && d2.numDirect == down2Direct && d2.numDelayed == down2Delayed && d1.numDirect == down1Direct && d1.numDelayed == down1Delayed;
}

// Runs produce (i) one frame ahead of consume (i, produced): the stages' chains of dependent
// arithmetic overlap, and the pipeline fills and drains inside the call.
template <typename Produce, typename Consume>
inline __attribute__ ((always_inline)) void pipelined (size_t numSamples, Produce& produce, Consume& consume) noexcept
{
    if (numSamples == 0)
        return;

    auto carried = produce (size_t { 0 });

    for (size_t i = 1; i < numSamples; ++i)
    {
        const auto next = produce (i);
        consume (i - 1, carried);
        carried = next;
    }

    consume (numSamples - 1, carried);
}

// The two stages are software-pipelined: while the second stage works on frame i - 1, the first
// already runs frame i, so the two chains of dependent arithmetic overlap. The pipeline fills and
// drains inside each call, so states are snapped at the block's end exactly as the reference does.
// source (i) gives host-rate frame i.
template <typename Source>
void upVector (Stage& stage1, Stage& stage2, Source& source, float* outLeft, float* outRight, size_t numSamples) noexcept
{
    Lanes::Cascade<up1Direct> first (stage1);
    Lanes::Cascade<up2Direct> second (stage2);

    // Both paths of a channel take the same input sample.
    const auto firstStage = [&] (size_t i)
    {
        const zelk::StereoFrame x = source (i);
        return first.template run<up1Delayed> (_mm_unpacklo_ps (x.lanes, x.lanes));
    };

    // From the 2x samples 2i and 2i + 1 of each channel, the 4x samples 4i to 4i + 3.
    const auto secondStage = [&] (size_t i, __m128 twice)
    {
        const auto a = second.template run<up2Delayed> (_mm_shuffle_ps (twice, twice, _MM_SHUFFLE (2, 2, 0, 0)));
        Lanes::storePairs (outLeft + 4 * i, outRight + 4 * i, a);
        const auto b = second.template run<up2Delayed> (_mm_shuffle_ps (twice, twice, _MM_SHUFFLE (3, 3, 1, 1)));
        Lanes::storePairs (outLeft + 4 * i + 2, outRight + 4 * i + 2, b);
    };

    pipelined (numSamples, firstStage, secondStage);

    first.store (stage1);
    second.store (stage2);
}

// sink (i, frame) takes host-rate frame i.
template <typename Sink>
void downVector (Stage& stage2, Stage& stage1, const float* inLeft, const float* inRight, Sink& sink, size_t numSamples) noexcept
{
    Lanes::Cascade<down2Direct> second (stage2);
    Lanes::Cascade<down1Direct> first (stage1);
    auto previous2 = _mm_setr_ps (0.0f, stage2.delay[0], 0.0f, stage2.delay[1]);
    auto previous1 = _mm_setr_ps (0.0f, stage1.delay[0], 0.0f, stage1.delay[1]);

    // From the 4x samples 4i to 4i + 3 of each channel, the 2x samples 2i and 2i + 1, laid out
    // for the direct and delayed paths of the first stage.
    const auto secondStage = [&] (size_t i)
    {
        const auto a = second.template run<down2Delayed> (Lanes::pairs (inLeft + 4 * i, inRight + 4 * i));
        const auto even = Lanes::average (previous2, a);
        const auto b = second.template run<down2Delayed> (Lanes::pairs (inLeft + 4 * i + 2, inRight + 4 * i + 2));
        const auto odd = Lanes::average (a, b);
        previous2 = b;
        return _mm_shuffle_ps (_mm_unpacklo_ps (even, odd), _mm_unpackhi_ps (even, odd), _MM_SHUFFLE (1, 0, 1, 0));
    };

    const auto firstStage = [&] (size_t i, __m128 twice)
    {
        const auto c = first.template run<down1Delayed> (twice);
        const auto out = Lanes::average (previous1, c);
        previous1 = c;
        sink (i, zelk::StereoFrame (_mm_shuffle_ps (out, out, _MM_SHUFFLE (2, 0, 2, 0))));
    };

    pipelined (numSamples, secondStage, firstStage);

    alignas (16) float delays[4];
    _mm_store_ps (delays, previous2);
    stage2.delay[0] = delays[1];
    stage2.delay[1] = delays[3];
    _mm_store_ps (delays, previous1);
    stage1.delay[0] = delays[1];
    stage1.delay[1] = delays[3];

    second.store (stage2);
    first.store (stage1);
}
#endif
} // namespace polyphase_kernels
