// Built with fast maths (see dsp/CMakeLists.txt) for vector log10 and pow. Nothing here tests for NaN.
#include "dsp/GlueCurves.h"
#include "dsp/VectorClones.h"

namespace GlueCurves
{
// Overwrites each linear envelope with its reduction in dB; the two arrays must not overlap. An
// envelope of 1 at amount 0 is 12 dB over, times a slope of 2/3, giving 8 dB.
ORLANT_VECTOR_CLONES
void targetRun (float* __restrict envelopes, const float* __restrict amounts, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        envelopes[i] = targetReduction (envelopes[i], amounts[i]);
}

ORLANT_VECTOR_CLONES
void colourRun (float* __restrict samples, const float* __restrict amounts, const float* __restrict reductions, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto coloured = colour (samples[i], amounts[i], reductions[i]);
        // Without this choice a sample at amount 0 would still meet the ceiling: 1.0 would become
        // 0.975.
        samples[i] = amounts[i] > 0.0f ? coloured : samples[i];
    }
}

// In place, 20 dB becomes 0.1, and 100 dB or more becomes 0, which colourFactors turns into
// silence.
ORLANT_VECTOR_CLONES
void reductionGainRun (float* __restrict reductions, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        reductions[i] = reductionGain (reductions[i]);
}

// Expects linear gains, as reductionGainRun leaves them, not dB.
ORLANT_VECTOR_CLONES
void colourFactorsRun (float* __restrict linear, float* __restrict curve, const float* __restrict amounts, const float* __restrict gains, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        colourFactors (amounts[i], gains[i], linear[i], curve[i]);
}

ORLANT_VECTOR_CLONES
void colourRunWithFactors (float* __restrict out, const float* __restrict in, const float* __restrict amounts, const float* __restrict linear, const float* __restrict curve, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // At amount 1 and gain 1, linear is 5.2 and curve 0.144, so 0.5 reaches about 2.787 and is
        // bent to 0.9987.
        const auto coloured = softCeilingByReciprocal (in[i] * linear[i] * (1.0f + curve[i] * std::abs (in[i])));
        out[i] = amounts[i] > 0.0f ? coloured : in[i];
    }
}
} // namespace GlueCurves
