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

// colourAtGain regrouped for an oversampled signal, whose every host sample's amount m and gain g
// serve several samples: colourAtGain (x, m, g) = softCeiling (x linear (1 + curve |x|)) to
// rounding, with linear = (1 + 3m) makeup and curve = 0.036 m (1 + 3m) g (the gain divides out of
// all but the colouring term). A zero gain silences, as there.
static inline void colourFactors (float m, float g, float& linear, float& curve) noexcept
{
    const auto drive = 1.0f + 3.0f * m;
    linear = g > 0.0f ? drive * (1.0f + 0.29999995f * m) : 0.0f;
    curve = 0.036f * m * drive * g;
}

// softCeiling to rounding, with one reciprocal: past 0.95 it is 1 - 0.05 / (20 |z| - 18).
static inline float softCeilingByReciprocal (float z) noexcept
{
    const auto magnitude = std::abs (z);
    const auto bent = 1.0f - 0.05f / std::fmax (20.0f * magnitude - 18.0f, 1.0f);
    return magnitude <= 0.95f ? z : std::copysign (bent, z);
}

// linear[i] and curve[i] become the factors for amounts[i] and gains[i].
void colourFactorsRun (float* linear, float* curve, const float* amounts, const float* gains, int numSamples) noexcept;

// out[i] becomes in[i] coloured with the factors at i wherever amounts[i] > 0, and in[i]
// elsewhere. Run along each row of an oversampled signal (row p holding the samples 4i + p),
// every sample takes its host sample's amount and gain, which move far too slowly for the hold
// to be heard.
void colourRunWithFactors (float* out, const float* in, const float* amounts, const float* linear, const float* curve, int numSamples) noexcept;
} // namespace GlueCurves
