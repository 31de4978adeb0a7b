#pragma once

#include <cmath>

// The glue stage's per-sample maths, apart from its detector recurrences. m is the analog amount
// (0 to 1). As with the saturation curves, the run routines evaluate these very functions over
// whole blocks in a translation unit built for vector maths; internal linkage keeps each unit's
// own copy.
namespace GlueCurves
{
static inline float softCeiling (float z) noexcept
{
    const auto magnitude = std::abs (z);

    if (magnitude <= 0.95f)
        return z;

    const auto excess = magnitude - 0.95f;
    return std::copysign (0.95f + excess / (excess / 0.05f + 1.0f), z);
}

// Gain reduction the detector asks for, in dB: 3 dB soft knee around -12 dB, ratio 3 + 5m.
static inline float targetReduction (float envelope, float m) noexcept
{
    if (! (envelope > 0.0f))
        return 0.0f;

    const auto slope = 1.0f - 1.0f / (3.0f + 5.0f * m);
    const auto level = std::fmax (20.0f * std::log10 (envelope), -100.0f);
    const auto over = level + 12.0f;

    if (over > 1.5f)
        return over * slope;

    if (over > -1.5f)
    {
        const auto knee = (over + 1.5f) / 3.0f;
        return knee * knee * over * slope;
    }

    return 0.0f;
}

// The gain that applies a reduction given in dB.
static inline float reductionGain (float reductionDb) noexcept
{
    return reductionDb < 100.0f ? std::pow (10.0f, -reductionDb / 20.0f) : 0.0f;
}

// The colouring term rides under the gain reduction g, which is undone right after it.
static inline float colourAtGain (float sample, float m, float g) noexcept
{
    const auto x = sample * (1.0f + 3.0f * m);
    const auto k = 0.12f * m;
    const auto makeup = 1.0f + 0.29999995f * m;
    const auto y = x * g;
    const auto h = (y >= 0.0f ? k : -k) * y * y * 0.3f;
    // 10^(r/20) is the reciprocal of g: one power of ten serves both (within an ulp). The
    // reduction never goes below -0.05 dB (the knee's dip), so its -100 dB floor needs no test.
    const auto u = g > 0.0f ? 1.0f / g : 0.0f;
    return softCeiling ((y + h) * (u * makeup));
}

static inline float colour (float sample, float m, float reductionDb) noexcept
{
    return colourAtGain (sample, m, reductionGain (reductionDb));
}

// envelopes[i] becomes the target reduction for envelopes[i] and amounts[i].
void targetRun (float* envelopes, const float* amounts, int numSamples) noexcept;

// samples[i] becomes its coloured value wherever amounts[i] > 0 and stays as it is elsewhere.
void colourRun (float* samples, const float* amounts, const float* reductions, int numSamples) noexcept;

// reductions[i] (dB) becomes the gain that applies it.
void reductionGainRun (float* reductions, int numSamples) noexcept;

// colourRun on a signal at four times the rate, given the reductions as gains: samples 4i to
// 4i + 3 take amounts[i] and gains[i], which move far too slowly for the hold to be heard.
void colourRunOversampled (float* samples, const float* amounts, const float* gains, int numHostSamples) noexcept;
} // namespace GlueCurves
