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
} // namespace GlueCurves
