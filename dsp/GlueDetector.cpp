#include "dsp/GlueDetector.h"
#include "dsp/zelk/StereoFrame.h"

#include <cmath>

namespace GlueDetector
{
namespace
{
    // The detector of both channels, frame by frame: the states come in at construction and go back
    // through finish().
    class Tracker
    {
    public:
        Tracker (const Coefficients& k, const float* envelope, const float* averageEnvelope, int numChannels) noexcept;

        // Takes frame y, as the glue stage receives it (the drive 1 + 3m is applied here), and returns
        // the envelopes after it. A frame whose amount is zero or less changes nothing.
        zelk::StereoFrame process (float amount, zelk::StereoFrame y) noexcept;

        void finish (float* envelope, float* averageEnvelope, int numChannels) const noexcept;

    private:
        zelk::StereoFrame attack, slow, fast, attackRest, slowRest, fastRest, average, averageRest;
        zelk::StereoFrame env, avg;
    };

    Tracker::Tracker (const Coefficients& k, const float* envelope, const float* averageEnvelope, int numChannels) noexcept
        : attack (k.attack),
          slow (k.slowRelease),
          fast (k.fastRelease),
          attackRest (1.0f - k.attack),
          slowRest (1.0f - k.slowRelease),
          fastRest (1.0f - k.fastRelease),
          average (k.average),
          averageRest (1.0f - k.average),
          env (envelope[0], envelope[numChannels > 1 ? 1 : 0]),
          avg (averageEnvelope[0], averageEnvelope[numChannels > 1 ? 1 : 0])
    {
    }

    zelk::StereoFrame Tracker::process (float amount, zelk::StereoFrame y) noexcept
    {
        if (amount > 0.0f)
        {
            const auto x = y * zelk::StereoFrame (1.0f + 3.0f * amount);

            // All three candidates are computed and one is picked afterwards, so the comparisons run
            // beside the multiplies instead of ahead of them, and nothing branches on the signal.
            // The release is slow while the average (before this sample) is high.
#if ORLANT_SSE2
            const auto select = [] (__m128 mask, zelk::StereoFrame a, zelk::StereoFrame b)
            { return zelk::StereoFrame (_mm_or_ps (_mm_and_ps (mask, a.lanes), _mm_andnot_ps (mask, b.lanes))); };
            const zelk::StereoFrame a (_mm_and_ps (x.lanes, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))));
            const auto high = _mm_cmpgt_ps (avg.lanes, _mm_set1_ps (0.5f));
            const auto rising = _mm_cmpgt_ps (a.lanes, env.lanes);
            env = select (rising, env * attack + attackRest * a, select (high, env * slow + slowRest * a, env * fast + fastRest * a));
#else
            const zelk::StereoFrame a (std::abs (x.left()), std::abs (x.right()));
            const auto pick = [&] (float level, float envelope, float averaged, int lane)
            {
                const auto& p = level > envelope ? attack : (averaged > 0.5f ? slow : fast);
                const auto& rest = level > envelope ? attackRest : (averaged > 0.5f ? slowRest : fastRest);
                const auto next = env * p + rest * a;
                return lane == 0 ? next.left() : next.right();
            };
            env = zelk::StereoFrame (pick (a.left(), env.left(), avg.left(), 0), pick (a.right(), env.right(), avg.right(), 1));
#endif
            avg = avg * average + averageRest * env;
        }

        return env;
    }

    void Tracker::finish (float* envelope, float* averageEnvelope, int numChannels) const noexcept
    {
        envelope[0] = env.left();
        averageEnvelope[0] = avg.left();

        if (numChannels > 1)
        {
            envelope[1] = env.right();
            averageEnvelope[1] = avg.right();
        }
    }
} // namespace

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
    auto* levelsLeft = levels[0];
    auto* levelsRight = levels[numChannels > 1 ? 1 : 0];
    Tracker tracker (k, envelope, averageEnvelope, numChannels);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto level = tracker.process (amounts[i], zelk::StereoFrame (left[i], right[i]));
        levelsRight[i] = level.right();
        levelsLeft[i] = level.left();
    }

    tracker.finish (envelope, averageEnvelope, numChannels);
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
