#include "dsp/HalfBandDownsampler.h"

namespace
{
// floor (k / 4) for negative k too.
constexpr int quarterDown (int k) noexcept
{
    return k >= 0 ? k / 4 : -((3 - k) / 4);
}

#if ORLANT_SSE2
// One allpass section in each of the four lanes (left direct, left delayed, right direct, right
// delayed): y = a x + s, s' = x - a y. Two steps at a time, the state two steps on is written
// a^2 s + (1 - a^2) (x1 - a x0), so that the chain from one state to the next is one multiply and
// one addition for every two samples; the rest of the arithmetic overlaps with it.
struct Section
{
    void load (const PolyphaseOversampler::Stage& stage, int n) noexcept
    {
        const auto direct = stage.alpha[(size_t) n], delayed = stage.alpha[(size_t) (stage.numDirect + n)];
        alpha = _mm_setr_ps (direct, delayed, direct, delayed);
        rest = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (alpha, alpha));
        restAlpha = _mm_mul_ps (rest, alpha);
        square = _mm_mul_ps (alpha, alpha);
        state = _mm_setr_ps (stage.state[0][n], stage.state[0][stage.numDirect + n], stage.state[1][n], stage.state[1][stage.numDirect + n]);
    }

    void store (PolyphaseOversampler::Stage& stage, int n) const noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, state);
        stage.state[0][n] = lanes[0];
        stage.state[0][stage.numDirect + n] = lanes[1];
        stage.state[1][n] = lanes[2];
        stage.state[1][stage.numDirect + n] = lanes[3];
    }

    __m128 run (__m128 x) noexcept
    {
        const auto y = _mm_add_ps (_mm_mul_ps (alpha, x), state);
        state = _mm_sub_ps (_mm_mul_ps (rest, x), _mm_mul_ps (alpha, state));
        return y;
    }

    // Two steps: x0 then x1 in, y0 and y1 out in their place.
    void runTwo (__m128& x0, __m128& x1) noexcept
    {
        const auto between = _mm_sub_ps (_mm_mul_ps (rest, x0), _mm_mul_ps (alpha, state));
        const auto y0 = _mm_add_ps (_mm_mul_ps (alpha, x0), state);
        const auto y1 = _mm_add_ps (_mm_mul_ps (alpha, x1), between);
        state = _mm_add_ps (_mm_mul_ps (square, state), _mm_sub_ps (_mm_mul_ps (rest, x1), _mm_mul_ps (restAlpha, x0)));
        x0 = y0;
        x1 = y1;
    }

    __m128 alpha, rest, restAlpha, square, state;
};

// A stage's sections, as many a path, and the delayed paths' last outputs, which meet the next
// direct ones.
struct Cascade
{
    explicit Cascade (const PolyphaseOversampler::Stage& stage) noexcept
        : numSections (stage.numDirect),
          previous (_mm_setr_ps (0.0f, stage.delay[0], 0.0f, stage.delay[1]))
    {
        for (int n = 0; n < numSections; ++n)
            sections[n].load (stage, n);
    }

    void store (PolyphaseOversampler::Stage& stage) const noexcept
    {
        for (int n = 0; n < numSections; ++n)
            sections[n].store (stage, n);

        alignas (16) float delays[4];
        _mm_store_ps (delays, previous);
        stage.delay[0] = delays[1];
        stage.delay[1] = delays[3];
        polyphase_kernels::snapStage (stage);
    }

    // One output: the four lanes in, the left and right outputs in lanes 0 and 2.
    __m128 step (__m128 x) noexcept
    {
        for (int n = 0; n < numSections; ++n)
            x = sections[n].run (x);

        const auto y = polyphase_kernels::Lanes::average (previous, x);
        previous = x;
        return y;
    }

    // Two outputs, in place.
    void twoSteps (__m128& x0, __m128& x1) noexcept
    {
        for (int n = 0; n < numSections; ++n)
            sections[n].runTwo (x0, x1);

        const auto y0 = polyphase_kernels::Lanes::average (previous, x0);
        const auto y1 = polyphase_kernels::Lanes::average (x0, x1);
        previous = x1;
        x0 = y0;
        x1 = y1;
    }

    int numSections;
    Section sections[PolyphaseOversampler::Stage::maxSections];
    __m128 previous;
};
#endif
} // namespace

HalfBandDownsampler::HalfBandDownsampler (Kernel k)
    : first (HalfBandFir::design ({ 0.25f, -70.0f })),
      second (PolyphaseOversampler::Stage::design (0.083f, -60.0f)),
      kernel (k)
{
    for (auto& tap : first.taps)
        tap *= 0.5f;

    first.taps.push_back (0.25f);

#if ORLANT_SSE2
    if (second.numDirect != second.numDelayed)
        kernel = Kernel::scalar;
#else
    kernel = Kernel::scalar;
#endif
}

float HalfBandDownsampler::getLatencyInSamples() const noexcept
{
    // The FIR's centre lies 2D samples of the 4x rate back (D + 1 taps a side, the centre's pair
    // aside).
    return static_cast<float> (2 * (first.delay() - 1)) / 4.0f + second.delayAtDc() / 2.0f;
}

void HalfBandDownsampler::prepare (size_t maximumNumSamples)
{
    const auto history = static_cast<size_t> (first.delay());

    for (auto& channel : channels)
    {
        for (auto& row : channel.rows)
            row.assign (history + maximumNumSamples, 0.0f);

        for (auto& row : channel.twice)
            row.assign (maximumNumSamples, 0.0f);
    }

    reset();
}

void HalfBandDownsampler::reset() noexcept
{
    for (auto& channel : channels)
    {
        for (auto& row : channel.rows)
            std::fill (row.begin(), row.end(), 0.0f);

        channel.lastBlock = 0;
    }

    for (auto& s : second.state)
        std::fill (std::begin (s), std::end (s), 0.0f);

    second.delay[0] = second.delay[1] = 0.0f;
}

HalfBandDownsampler::Rows HalfBandDownsampler::getRows (int channelIndex, int numSamples) noexcept
{
    auto& channel = channels[channelIndex];
    const auto history = first.delay();
    Rows rows;

    // The last block's end becomes this block's history.
    for (size_t p = 0; p < 4; ++p)
    {
        auto* row = channel.rows[p].data();
        std::copy (row + channel.lastBlock, row + channel.lastBlock + history, row);
        rows[p] = row + history;
    }

    channel.lastBlock = numSamples;
    return rows;
}

void HalfBandDownsampler::toTwice (Channel& channel, int numSamples) noexcept
{
    const auto history = first.delay();
    const auto w = [&channel, history] (int c) -> const float* // w[4i + c] as a row over i
    { return channel.rows[(size_t) (c & 3)].data() + history + quarterDown (c); };

    // g[2i + q] is centred on w[4i + 2q - 2D], its taps on the odd distances around it; the last
    // pair is the centre twice.
    const auto d = first.delay() - 1;
    HalfBandFir::Rows before {}, after {};

    for (int q = 0; q < 2; ++q)
    {
        const auto centre = 2 * q - 2 * d;

        for (int j = 0; j <= d; ++j)
        {
            before[(size_t) j] = w (centre - 2 * j - 1);
            after[(size_t) j] = w (centre + 2 * j + 1);
        }

        before[(size_t) d + 1] = after[(size_t) d + 1] = w (centre);
        first.sumOfPairs (channel.twice[(size_t) q].data(), before, after, numSamples);
    }
}

void HalfBandDownsampler::process (float* const* out, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2);

    if (numChannels <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
        toTwice (channels[c], numSamples);

#if ORLANT_SSE2
    if (kernel == Kernel::vector)
        return toHostVector (out, numChannels, numSamples);
#endif

    toHostScalar (out, numChannels, numSamples);
}

void HalfBandDownsampler::toHostVector (float* const* out, int numChannels, int numSamples) noexcept
{
#if ORLANT_SSE2
    // Lanes: left direct, left delayed, right direct, right delayed. Mono: the right-hand lanes
    // run on the left channel again, into nothing anybody reads.
    const auto& left = channels[0].twice;
    const auto& right = channels[numChannels - 1].twice;
    Cascade cascade (second);
    auto* outLeft = out[0];
    auto* outRight = out[numChannels - 1];
    int i = 0;

    // Four host samples at a time, gathered from the rows and scattered to the outputs through
    // 4 x 4 transposes.
    for (; i + 4 <= numSamples; i += 4)
    {
        auto x0 = _mm_loadu_ps (left[0].data() + i);
        auto x1 = _mm_loadu_ps (left[1].data() + i);
        auto x2 = _mm_loadu_ps (right[0].data() + i);
        auto x3 = _mm_loadu_ps (right[1].data() + i);
        _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
        cascade.twoSteps (x0, x1);
        cascade.twoSteps (x2, x3);
        _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
        _mm_storeu_ps (outRight + i, x2);
        _mm_storeu_ps (outLeft + i, x0);
    }

    for (; i < numSamples; ++i)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, cascade.step (_mm_setr_ps (left[0][(size_t) i], left[1][(size_t) i], right[0][(size_t) i], right[1][(size_t) i])));
        outRight[i] = lanes[2];
        outLeft[i] = lanes[0];
    }

    cascade.store (second);
#else
    juce::ignoreUnused (out, numChannels, numSamples);
#endif
}

void HalfBandDownsampler::toHostScalar (float* const* out, int numChannels, int numSamples) noexcept
{
    // The even samples through the direct path, the odd ones through the delayed path,
    // interleaved again for the plain loop.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& twice = channels[c].twice;
        float interleaved[2 * 64];

        for (int start = 0; start < numSamples; start += 64)
        {
            const auto length = juce::jmin (64, numSamples - start);

            for (int i = 0; i < length; ++i)
            {
                interleaved[2 * i] = twice[0][(size_t) (start + i)];
                interleaved[2 * i + 1] = twice[1][(size_t) (start + i)];
            }

            polyphase_kernels::downStage (second, c, interleaved, out[c] + start, (size_t) length);
        }
    }

    polyphase_kernels::snapStage (second);
}
