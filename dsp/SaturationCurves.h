#pragma once

#include <cmath>

// The five saturation characters, one sample at a time. x is the input, h the effective drive
// (0.1 to 1) and m the squared odd/even blend. These definitions are the sound; the block
// routine below evaluates the very same functions over whole runs so the compiler can vectorise
// them. The functions have internal linkage on purpose: each translation unit keeps the copy
// its own compiler flags made.
namespace SaturationCurves
{
enum Mode
{
    soft = 0,
    hard,
    warm,
    tube,
    bloom,
    numModes
};

constexpr float twoOverPi = 0.636619747f;
constexpr float pi = 3.14159274f;

static inline float softCurve (float x, float h, float m) noexcept
{
    const auto u = x * (1.0f + 8.0f * (h * h));
    const auto b = 0.1f * m * h;
    return 0.95f * ((1.0f - m) * std::tanh (u) + m * (std::tanh (u + b) - std::tanh (b)));
}

static inline float hardCurve (float x, float h, float m) noexcept
{
    const auto u = x * ((1.0f + 20.0f * h) * (4.0f + 2.0f * m));
    auto a = twoOverPi * std::atan (u);
    const auto magnitude = std::abs (a);

    if (magnitude > 0.7f)
        a = std::copysign (0.7f + 0.3f * (magnitude - 0.7f), a);

    return 0.8f * a;
}

static inline float warmCurve (float x, float h, float m) noexcept
{
    const auto u = x * (1.0f + 8.0f * h);
    const auto s = u > 0.0f ? 1.0f + 0.2f * m : 1.0f - 0.1f * m;
    return 0.9f * std::tanh (s * u);
}

static inline float tubeCurve (float x, float h, float m) noexcept
{
    const auto u = x * (1.0f + 12.0f * h);
    const auto v = u / (1.0f + 0.3f * std::abs (u));
    return 0.85f * twoOverPi * std::atan (1.2f * std::tanh (v + 0.15f * m * v * std::abs (v)));
}

static inline float bloomCurve (float x, float h, float m) noexcept
{
    const auto u = x * (1.0f + 6.0f * h);
    const auto w = u * (1.0f + 0.5f * u * u);
    const auto a = (1.0f - m) * twoOverPi * std::atan (w) + m * std::tanh (0.8f * w);
    return 0.9f * std::tanh (1.1f * (a + 0.15f * m * std::abs (u) * std::sin ((pi * a) * 2.0f)));
}

static inline float shape (int mode, float x, float h, float m) noexcept
{
    switch (mode)
    {
        case hard:
            return SaturationCurves::hardCurve (x, h, m);
        case warm:
            return SaturationCurves::warmCurve (x, h, m);
        case tube:
            return SaturationCurves::tubeCurve (x, h, m);
        case bloom:
            return SaturationCurves::bloomCurve (x, h, m);
        default:
            return SaturationCurves::softCurve (x, h, m);
    }
}

// Shapes numSamples samples in place, sample i with drive h[i]; the mode is chosen once per run.
void processRun (int mode, float* samples, const float* h, int numSamples, float m) noexcept;

// The same with one drive for every sample of the run.
void processRunAtDrive (int mode, float* samples, float h, int numSamples, float m) noexcept;
} // namespace SaturationCurves
