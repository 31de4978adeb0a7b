#pragma once

// The glue stage's recurrences: the level detector with its attack, its two releases and its slow
// average, and the smoothing of the gain reduction. Both channels run side by side. Samples whose
// analog amount is zero or less leave every state as it is.
namespace GlueDetector
{
struct Coefficients
{
    float attack = 0.0f, slowRelease = 0.0f, fastRelease = 0.0f, average = 0.0f;
};

// The detector over a block: levels[c][i] becomes channel c's envelope after sample i, where
// amounts[i] > 0.
void track (const Coefficients& coefficients,
            float* envelope,
            float* averageEnvelope,
            const float* const* samples,
            int numChannels,
            const float* amounts,
            float* const* levels,
            int numSamples) noexcept;

// reductions[c][i] holds the target reduction in dB and becomes the smoothed reduction.
void smooth (float* gainReductionDb, const float* amounts, float* const* reductions, int numChannels, int numSamples) noexcept;
} // namespace GlueDetector
