// Built with fast maths (see dsp/CMakeLists.txt) for vector log10 and pow. Nothing here tests for NaN.
#include "dsp/GlueCurves.h"
#include "dsp/VectorClones.h"

namespace GlueCurves
{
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
        samples[i] = amounts[i] > 0.0f ? coloured : samples[i];
    }
}

ORLANT_VECTOR_CLONES
void reductionGainRun (float* __restrict reductions, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        reductions[i] = reductionGain (reductions[i]);
}

ORLANT_VECTOR_CLONES
void colourRunOversampled (float* __restrict samples, const float* __restrict amounts, const float* __restrict gains, int numHostSamples) noexcept
{
    for (int i = 0; i < numHostSamples; ++i)
    {
        const auto m = amounts[i];
        const auto g = gains[i];
        auto* frame = samples + 4 * i;

        for (int j = 0; j < 4; ++j)
        {
            const auto coloured = colourAtGain (frame[j], m, g);
            frame[j] = m > 0.0f ? coloured : frame[j];
        }
    }
}
} // namespace GlueCurves
