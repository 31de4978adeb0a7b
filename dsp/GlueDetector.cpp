// Built with -ffp-contract=off (see dsp/CMakeLists.txt): the recurrences keep their exact rounding.
#include "dsp/GlueDetector.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace GlueDetector
{
void track (const Coefficients& k,
            float* envelope,
            float* averageEnvelope,
            const float* const* samples,
            int numChannels,
            const float* amounts,
            float* const* levels,
            int numSamples) noexcept
{
    const auto* left = samples[0];
    const auto* right = samples[numChannels > 1 ? 1 : 0];

#if defined(__SSE2__)
    // Lanes 0 and 1 are the channels. The choice of coefficient is a mask, not a branch: with
    // noise at the input a branch would flip from sample to sample.
    const auto select = [] (__m128 mask, __m128 a, __m128 b)
    { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };
    const auto attack = _mm_set1_ps (k.attack), slow = _mm_set1_ps (k.slowRelease), fast = _mm_set1_ps (k.fastRelease);
    const auto attackRest = _mm_set1_ps (1.0f - k.attack), slowRest = _mm_set1_ps (1.0f - k.slowRelease), fastRest = _mm_set1_ps (1.0f - k.fastRelease);
    const auto average = _mm_set1_ps (k.average), averageRest = _mm_set1_ps (1.0f - k.average);
    const auto half = _mm_set1_ps (0.5f);
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

    auto env = _mm_setr_ps (envelope[0], envelope[numChannels > 1 ? 1 : 0], 0.0f, 0.0f);
    auto avg = _mm_setr_ps (averageEnvelope[0], averageEnvelope[numChannels > 1 ? 1 : 0], 0.0f, 0.0f);
    auto* levelsLeft = levels[0];
    auto* levelsRight = levels[numChannels > 1 ? 1 : 0];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = amounts[i];

        if (m <= 0.0f)
            continue;

        const auto x = _mm_mul_ps (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)), _mm_set1_ps (1.0f + 3.0f * m));
        const auto a = _mm_and_ps (x, magnitude);
        // All three candidates are computed and one is picked afterwards, so the comparisons run
        // beside the multiplies instead of ahead of them.
        const auto high = _mm_cmpgt_ps (avg, half);
        const auto rising = _mm_cmpgt_ps (a, env);
        const auto attacked = _mm_add_ps (_mm_mul_ps (env, attack), _mm_mul_ps (attackRest, a));
        const auto slowed = _mm_add_ps (_mm_mul_ps (env, slow), _mm_mul_ps (slowRest, a));
        const auto released = _mm_add_ps (_mm_mul_ps (env, fast), _mm_mul_ps (fastRest, a));
        env = select (rising, attacked, select (high, slowed, released));
        avg = _mm_add_ps (_mm_mul_ps (avg, average), _mm_mul_ps (averageRest, env));
        _mm_store_ss (levelsRight + i, _mm_shuffle_ps (env, env, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (levelsLeft + i, env);
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, env);
    std::copy (lanes, lanes + numChannels, envelope);
    _mm_store_ps (lanes, avg);
    std::copy (lanes, lanes + numChannels, averageEnvelope);
#else
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = c == 0 ? left : right;
        auto env = envelope[c], average = averageEnvelope[c];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto m = amounts[i];

            if (m <= 0.0f)
                continue;

            const auto a = std::abs (in[i] * (1.0f + 3.0f * m));
            const auto p = a > env ? k.attack : (average > 0.5f ? k.slowRelease : k.fastRelease);
            env = env * p + (1.0f - p) * a;
            average = average * k.average + (1.0f - k.average) * env;
            levels[c][i] = env;
        }

        envelope[c] = env;
        averageEnvelope[c] = average;
    }
#endif
}

void smooth (float* gainReductionDb, const float* amounts, float* const* reductions, int numChannels, int numSamples) noexcept
{
    // Two independent chains in one loop, so they overlap.
    auto left = gainReductionDb[0];
    auto right = gainReductionDb[numChannels > 1 ? 1 : 0];
    auto* leftOut = reductions[0];
    auto* rightOut = reductions[numChannels > 1 ? 1 : 0];

    for (int i = 0; i < numSamples; ++i)
    {
        if (amounts[i] > 0.0f)
        {
            left = left * 0.9995f + leftOut[i] * 0.00050002337f;
            right = right * 0.9995f + rightOut[i] * 0.00050002337f;
        }

        rightOut[i] = right;
        leftOut[i] = left;
    }

    gainReductionDb[0] = left;

    if (numChannels > 1)
        gainReductionDb[1] = right;
}
} // namespace GlueDetector
