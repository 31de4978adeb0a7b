#include "dsp/HalfBandFir.h"
#include "dsp/VectorClones.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>

HalfBandFir HalfBandFir::design (Design parameters)
{
    const auto lowpass = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (parameters.transitionWidth, parameters.stopbandDb);
    const auto* h = lowpass->getRawCoefficients();
    const auto centre = static_cast<int> (lowpass->getFilterOrder()) / 2;

    // A half-band lowpass is 1/2 at its centre and zero at every even distance from it.
    jassert (centre % 2 == 1 && std::abs (h[centre] - 0.5f) < 1.0e-6f);

    HalfBandFir fir;

    for (int offset = 1; offset <= centre; offset += 2)
        fir.taps.push_back (2.0f * h[centre + offset]);

    jassert (fir.taps.size() <= (size_t) maxTaps);
    return fir;
}

namespace
{
// Eight samples in one value: GCC and Clang give its arithmetic one AVX instruction where the
// target has AVX and two SSE ones elsewhere.
using Eight = float __attribute__ ((vector_size (32)));

// sum (+)= tap (before[k] + after[k]) for the eight samples from k; set starts the sum.
template <bool set>
inline __attribute__ ((always_inline)) void addPair (Eight& sum, float tap, const float* before, const float* after, int k) noexcept
{
    Eight b, a;
    std::memcpy (&b, before + k, sizeof (b));
    std::memcpy (&a, after + k, sizeof (a));

    if constexpr (set)
        sum = tap * (b + a);
    else
        sum += tap * (b + a);
}
} // namespace

// Thirty-two outputs at a time, their sums built up tap by tap in four registers, in the plain
// loop's order; four independent sums keep the adder busy while each waits for its last result.
ORLANT_VECTOR_CLONES
void HalfBandFir::sumOfPairs (float* out, const Rows& before, const Rows& after, int numSamples) const noexcept
{
    const auto numTaps = taps.size();
    int i = 0;

    for (; i + 32 <= numSamples; i += 32)
    {
        Eight s0, s1, s2, s3;
        addPair<true> (s0, taps[0], before[0], after[0], i);
        addPair<true> (s1, taps[0], before[0], after[0], i + 8);
        addPair<true> (s2, taps[0], before[0], after[0], i + 16);
        addPair<true> (s3, taps[0], before[0], after[0], i + 24);

        for (size_t j = 1; j < numTaps; ++j)
        {
            addPair<false> (s0, taps[j], before[j], after[j], i);
            addPair<false> (s1, taps[j], before[j], after[j], i + 8);
            addPair<false> (s2, taps[j], before[j], after[j], i + 16);
            addPair<false> (s3, taps[j], before[j], after[j], i + 24);
        }

        std::memcpy (out + i, &s0, sizeof (s0));
        std::memcpy (out + i + 8, &s1, sizeof (s1));
        std::memcpy (out + i + 16, &s2, sizeof (s2));
        std::memcpy (out + i + 24, &s3, sizeof (s3));
    }

    for (; i < numSamples; ++i)
    {
        auto sum = taps[0] * (before[0][i] + after[0][i]);

        for (size_t j = 1; j < numTaps; ++j)
            sum += taps[j] * (before[j][i] + after[j][i]);

        out[i] = sum;
    }
}
