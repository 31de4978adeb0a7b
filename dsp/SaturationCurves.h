#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// The saturation characters, one sample at a time. x is the input, h the effective drive
// (0.1 to 1) and m the squared odd/even blend. These definitions are the sound; the run of each
// (below) evaluates the very same function over a whole run so the compiler can vectorise it.
// The functions have internal linkage on purpose: each translation unit keeps the copy its own
// compiler flags made.
namespace SaturationCurves
{
constexpr float twoOverPi = 0.636619747f;
constexpr float pi = 3.14159274f;

static inline float softGain (float h) noexcept
{
    return 1.0f + 8.0f * (h * h);
}

// The bias of SOFT's lopsided half: its tanh runs shifted by it.
static inline float softBias (float h, float m) noexcept
{
    return 0.1f * m * h;
}

static inline float softCurve (float x, float h, float m) noexcept
{
    const auto u = x * softGain (h);
    const auto b = softBias (h, m);
    return 0.95f * ((1.0f - m) * std::tanh (u) + m * (std::tanh (u + b) - std::tanh (b)));
}

static inline float hardGain (float h, float m) noexcept
{
    return (1.0f + 20.0f * h) * (4.0f + 2.0f * m);
}

// HARD's shape before its output scale: the arctangent, bent to a third of its slope past 0.7.
static inline float hardKnee (float u) noexcept
{
    auto a = twoOverPi * std::atan (u);
    const auto magnitude = std::abs (a);

    if (magnitude > 0.7f)
        a = std::copysign (0.7f + 0.3f * (magnitude - 0.7f), a);

    return a;
}

static inline float hardCurve (float x, float h, float m) noexcept
{
    return 0.8f * hardKnee (x * hardGain (h, m));
}

static inline float warmGain (float h) noexcept
{
    return 1.0f + 8.0f * h;
}

// WARM's slopes: the positive half-wave hotter than the negative one as m rises.
static inline float warmPositiveSlope (float m) noexcept
{
    return 1.0f + 0.2f * m;
}

static inline float warmNegativeSlope (float m) noexcept
{
    return 1.0f - 0.1f * m;
}

static inline float warmCurve (float x, float h, float m) noexcept
{
    const auto u = x * warmGain (h);
    const auto s = u > 0.0f ? warmPositiveSlope (m) : warmNegativeSlope (m);
    return 0.9f * std::tanh (s * u);
}

// TUBE's shape up to its last two steps.
static inline float tubeDrive (float x, float h, float m) noexcept
{
    const auto u = x * (1.0f + 12.0f * h);
    const auto v = u / (1.0f + 0.3f * std::abs (u));
    return v + 0.15f * m * v * std::abs (v);
}

static inline float tubeCurve (float x, float h, float m) noexcept
{
    return 0.85f * twoOverPi * std::atan (1.2f * std::tanh (tubeDrive (x, h, m)));
}

// TUBE's last two steps, twoOverPi atan (1.2 tanh (w)), read from a table by linear interpolation:
// what high quality uses at twice the oversampled rate, where the two functions one after the
// other would cost the most. Within 5e-7 of them (tests/dsp/SaturationTests.cpp). The table runs
// to 9, where tanh reaches 1 in single precision (the curve's own w stays below 5: |v| is below
// 1 / 0.3 and w = v + 0.15 m v |v|); anything past it, or no number at all, reads its last entry.
namespace TubeTable
{
    constexpr int perUnit = 512;
    constexpr int size = 9 * perUnit + 2;
    constexpr std::uint32_t endBits = 0x41100000; // 9.0f
    extern const std::array<float, size> values;

    static inline float of (float w) noexcept
    {
        // |w| is held to the table's end through its bits, which order the non-negative floats,
        // with infinity and NaN above them all: no input reads past the table, and no float
        // comparison has to know about NaN.
        std::uint32_t bits;
        std::memcpy (&bits, &w, sizeof (bits));
        bits = std::min (bits & 0x7fffffffu, endBits);
        float magnitude;
        std::memcpy (&magnitude, &bits, sizeof (magnitude));

        const auto position = magnitude * static_cast<float> (perUnit);
        const auto k = static_cast<int> (position);
        const auto fraction = position - static_cast<float> (k);
        const auto below = values[(size_t) k], above = values[(size_t) k + 1];
        return std::copysign (below + fraction * (above - below), w);
    }
} // namespace TubeTable

// TUBE as high quality runs it at twice the oversampled rate, within 5e-7 of tubeCurve.
static inline float tubeCurveDoubled (float x, float h, float m) noexcept
{
    return 0.85f * TubeTable::of (tubeDrive (x, h, m));
}

static inline float bloomCurve (float x, float h, float m) noexcept
{
    const auto u = x * (1.0f + 6.0f * h);
    const auto w = u * (1.0f + 0.5f * u * u);
    const auto a = (1.0f - m) * twoOverPi * std::atan (w) + m * std::tanh (0.8f * w);
    return 0.9f * std::tanh (1.1f * (a + 0.15f * m * std::abs (u) * std::sin ((pi * a) * 2.0f)));
}

// HARD without most of its aliasing: first-order antiderivative anti-aliasing. Each output is 0.8
// times the mean of hardKnee between the previous input u0 and this one u1, that is
// (F (u1) - F (u0)) / (u1 - u0) with F the antiderivative of hardKnee. Per arctangent piece F is
// built from u atan (u) - ln (1 + u^2) / 2.
//
// Kept well-conditioned in single precision: F grows like 0.79 |u|, so a plain difference of two
// large, close values would lose most of its digits. F is split into that linear growth past the
// knee, 0.79 (max (|u|, knee) - knee), and a remainder that stays within -1.6..1.2 for |u| below
// 1e6. The growth's difference is formed from max (|u|, knee) directly: with both inputs past the
// knee on one side it is exactly +-0.79 (u1 - u0), so its mean is +-0.79 to rounding. Past 1 the
// remainder is written with atan (1 / |u|), so no large terms cancel inside it either. Inputs
// closer than 1/32 take the curve at their midpoint instead (on each side of the knee if they
// straddle it): there the quotient's rounding (about 1e-6 / |u1 - u0|) would outgrow the
// midpoint's own error (at most 0.42 (u1 - u0)^2 / 24); at 1/32 both stay below 5e-5.
namespace HardAntiderivative
{
    constexpr float knee = 1.96261050551f;              // tan (0.35 pi), where twoOverPi atan (u) reaches 0.7
    constexpr float outerSlope = 0.79f;                 // hardKnee's limit, 0.7 + 0.3 (1 - 0.7)
    constexpr float remainderPastKnee = 1.19855461064f; // F (knee) + 0.3 twoOverPi (knee atan (1 / knee) + ln (1 + knee^2) / 2)
    constexpr float closest = 1.0f / 32.0f;
    constexpr float halfPi = 1.57079637f;

    // atan (x) for x in [0, 1] as plain arithmetic: x P (x^2), P of degree 7 from Chebyshev
    // interpolation, in Estrin's order, whose chain of dependent steps is half as long as Horner's.
    // Within 2.5e-7 of atan, absolute and relative near 0 (tests/dsp/SaturationTests.cpp); the
    // remainders need one at every oversampled sample, where the library's, which first reduces
    // any argument to this range, costs a fifth more time.
    static inline float atanOfUnit (float x) noexcept
    {
        const auto s = x * x;
        const auto s2 = s * s;
        const auto low = (9.999998820e-1f + s * -3.333181266e-1f) + s2 * (1.996696183e-1f + s * -1.400329018e-1f);
        const auto high = (9.868865458e-2f + s * -5.882975314e-2f) + s2 * (2.378051860e-2f + s * -4.559791986e-3f);
        return x * (low + (s2 * s2) * high);
    }

    // F (u) less its linear growth past the knee; even in u. One arctangent per input: of |u| up
    // to 1 and of 1 / |u| beyond.
    static inline float remainder (float u) noexcept
    {
        const auto t = std::abs (u);
        const auto a = atanOfUnit (std::fmin (t, 1.0f / t));
        const auto halfLog = 0.5f * std::log (1.0f + t * t);
        const auto atanOfT = t > 1.0f ? halfPi - a : a;
        return t > knee ? remainderPastKnee - 0.3f * twoOverPi * (t * a + halfLog)
                        : twoOverPi * (t * atanOfT - halfLog);
    }

    static inline bool nearlyEqual (float u0, float u1) noexcept
    {
        return std::abs (u1 - u0) < closest;
    }

    // (F (u1) - F (u0)) / (u1 - u0) from the remainders r0 and r1 of the two ends; meaningful
    // where the inputs are not nearly equal.
    static inline float quotient (float u0, float u1, float r0, float r1) noexcept
    {
        const auto span = nearlyEqual (u0, u1) ? 1.0f : u1 - u0;
        const auto growth = outerSlope * (std::fmax (std::abs (u1), knee) - std::fmax (std::abs (u0), knee));
        return (growth + (r1 - r0)) / span;
    }

    // The mean of hardKnee over a short step by the midpoint rule. A step across the knee takes
    // the rule on each side of it: the bend there would otherwise cost the rule its second order.
    static inline float midpointMean (float u0, float u1) noexcept
    {
        const auto edge = std::copysign (knee, u0 + u1);
        const auto crosses = (std::abs (u0) - knee) * (std::abs (u1) - knee) < 0.0f;
        const auto before = (edge - u0) / (crosses ? u1 - u0 : 1.0f);
        const auto split = before * hardKnee (0.5f * (u0 + edge)) + (1.0f - before) * hardKnee (0.5f * (edge + u1));
        return crosses ? split : hardKnee (0.5f * (u0 + u1));
    }

    // The mean of hardKnee over [u0, u1].
    static inline float mean (float u0, float u1, float r0, float r1) noexcept
    {
        return nearlyEqual (u0, u1) ? midpointMean (u0, u1) : quotient (u0, u1, r0, r1);
    }
} // namespace HardAntiderivative

// SOFT and WARM without most of their aliasing, the same way: each output is a scale times the
// mean of tanh (s u) between the previous input u0 and this one u1, with one slope s above zero
// and another at and below it (WARM's; SOFT's two tanh have both slopes 1, and no bend at zero).
// Its antiderivative is F (u) = ln cosh (s u) / s = |u| + R (u): the growth |u| on both sides, and
// the remainder R (u) = ln ((1 + e) / 2) / s with e = exp (-2 s |u|), within -ln 2 / s..0. One
// exponential per input makes it, and with it the curve's own magnitude tanh (s |u|) =
// (1 - e) / (1 + e); s |u| is held to 20, past which R is -ln 2 / s in single precision.
//
// Kept well-conditioned in single precision, and free of branches so that the whole run
// vectorises:
// - Steps of 1/32 or more take (|u1| - |u0| + R (u1) - R (u0)) / (u1 - u0). The growths'
//   difference is exact, so the rounding is the remainders' (about 3e-7 / |u1 - u0|, below 1e-5).
// - Shorter steps take the mean of the curve's Taylor series at u0 to the third order in
//   y = s (u1 - u0): t + (1 - t^2) y (1/2 - y t / 3 + y^2 (t^2 - 1/3) / 4) with t = tanh (s u0),
//   within 1e-7 (the fourth order's term is below 4.1 y^4 / 120). At u1 = u0 that is the curve.
// - Where the curve bends at zero, shorter steps across it (both ends within 1/32 of zero) add
//   to that series, which follows the first end's side, what the other side's slope changes
//   beyond zero: the difference of the two sides' F there, from F's Taylor series
//   s u1^2 (1/2 - (s u1)^2 / 12), over the step, within 1e-8.
namespace TanhAntiderivative
{
    constexpr float closest = 1.0f / 32.0f;

    struct Slopes
    {
        float positive, negative, positiveInverse, negativeInverse;
        float centre, halfSpread; // s |u| = centre |u| + halfSpread u on both sides
        float cubeSpread;         // (positive^3 - negative^3) / 12

        static Slopes of (float positiveSlope, float negativeSlope) noexcept
        {
            return { positiveSlope,
                     negativeSlope,
                     1.0f / positiveSlope,
                     1.0f / negativeSlope,
                     0.5f * (positiveSlope + negativeSlope),
                     0.5f * (positiveSlope - negativeSlope),
                     (positiveSlope * positiveSlope * positiveSlope - negativeSlope * negativeSlope * negativeSlope) / 12.0f };
        }
    };

    // ln ((1 + e) / 2) for e in [0, 1]: a polynomial of degree 8 from Chebyshev interpolation,
    // in Estrin's order, within 1.5e-7; the library's logarithm costs twice the time.
    static inline float halfOnePlusLog (float e) noexcept
    {
        const auto e2 = e * e;
        const auto e4 = e2 * e2;
        const auto low = (-6.931471415e-1f + e * 9.999936303e-1f) + e2 * (-4.998254986e-1f + e * 3.314466522e-1f);
        const auto high = (-2.394333708e-1f + e * 1.649981299e-1f) + e2 * (-9.229041745e-2f + e * 3.426460000e-2f);
        return low + e4 * (high + e4 * -6.006605062e-3f);
    }

    // exp (-2 x) for x in [0, 20] as 2^k 2^f, with k = -2 x log2 (e) rounded towards zero and 2^f
    // for f in (-1, 0] a polynomial of degree 6 from Chebyshev interpolation, in Estrin's order,
    // that is 1 at 0: within 1.5e-7 (1 + x) relative and 1.2e-7 absolute, and exactly 1 at x = 0
    // (tests/dsp/SaturationTests.cpp). The library's exponential costs twice the time.
    static inline float decay (float x) noexcept
    {
        const auto v = x * -2.88539008f;
        const auto k = static_cast<std::int32_t> (v);
        const auto f = v - static_cast<float> (k);
        const auto f2 = f * f;
        const auto low = (1.0f + f * 6.931471748e-1f) + f2 * (2.402260914e-1f + f * 5.549922959e-2f);
        const auto high = (9.597035189e-3f + f * 1.291636880e-3f) + f2 * 1.149199502e-4f;
        const auto bits = static_cast<std::uint32_t> (k + 127) << 23;
        float scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        return (low + (f2 * f2) * high) * scale;
    }

    // exp (-2 s |u|). The slope meets |u| without a choice, so that the compiler does not make the
    // exponential once for each side.
    static inline float decayAt (const Slopes& slopes, float u) noexcept
    {
        return decay (std::fmin (slopes.centre * std::abs (u) + slopes.halfSpread * u, 20.0f));
    }

    // tanh (s |u|) from exp (-2 s |u|).
    static inline float magnitudeOf (float e) noexcept
    {
        return (1.0f - e) / (1.0f + e);
    }

    // What each input brings to the two steps it ends and starts: the curve's magnitude there and
    // the remainder.
    static inline void ends (const Slopes& slopes, float u, float& magnitude, float& remainder) noexcept
    {
        const auto e = decayAt (slopes, u);
        magnitude = magnitudeOf (e);
        remainder = halfOnePlusLog (e) * (u > 0.0f ? slopes.positiveInverse : slopes.negativeInverse);
    }

    // The mean of tanh (s u) over [u0, u1], from the curve's magnitude a0 at the first end and the
    // remainders of both. bends: the slopes differ. The growth's mean is formed apart from the
    // remainders' and is exactly +-1 on one side of zero, so that fast maths cannot regroup the
    // large growths with the small remainders and lose the difference's digits.
    template <bool bends>
    static inline float mean (const Slopes& slopes, float u0, float u1, float a0, float r0, float r1) noexcept
    {
        const auto step = u1 - u0;
        const auto above0 = u0 > 0.0f, above1 = u1 > 0.0f;
        const auto s0 = above0 ? slopes.positive : slopes.negative;
        const auto shortStep = std::abs (step) < closest;
        const auto across = bends && above0 != above1;

        const auto t = above0 ? a0 : -a0;
        const auto y = s0 * step;
        const auto series = t + (1.0f - t * t) * y * (0.5f + y * (t * (-1.0f / 3.0f) + y * (0.25f * (t * t) - 1.0f / 12.0f)));

        const auto perStep = 1.0f / (shortStep && ! across ? 1.0f : step);
        const auto beyondZero = u1 * std::abs (u1) * (slopes.halfSpread - slopes.cubeSpread * (u1 * u1)) * perStep;
        const auto growthMean = above0 == above1 ? (above0 ? 1.0f : -1.0f) : (std::abs (u1) - std::abs (u0)) * perStep;
        const auto quotient = growthMean + (r1 - r0) * perStep;
        return shortStep ? series + (across ? beyondZero : 0.0f) : quotient;
    }
} // namespace TanhAntiderivative

// What a curve through its antiderivative remembers between runs: the last input of its shape;
// HARD's remainder there, which no setting changes; for SOFT that input shifted by SOFT's bias,
// the input of its lopsided half. SOFT's and WARM's remainders are taken afresh at the start of
// each run, from the curve as it is then (WARM's slopes follow the blend).
struct AntiderivativeHistory
{
    float input = 0.0f, remainder = 0.0f, shiftedInput = 0.0f;
};

// A curve's vectorised form: shapes numSamples samples in place, sample i with drive h[i] or
// with one drive for the whole run. Built with fast maths, once for any x86-64 and once for AVX2.
struct Run
{
    void (*perSample) (float* samples, const float* h, int numSamples, float m) noexcept;
    void (*atDrive) (float* samples, float h, int numSamples, float m) noexcept;
};

void softPerSample (float* samples, const float* h, int numSamples, float m) noexcept;
void softAtDrive (float* samples, float h, int numSamples, float m) noexcept;
void hardPerSample (float* samples, const float* h, int numSamples, float m) noexcept;
void hardAtDrive (float* samples, float h, int numSamples, float m) noexcept;
void warmPerSample (float* samples, const float* h, int numSamples, float m) noexcept;
void warmAtDrive (float* samples, float h, int numSamples, float m) noexcept;
void tubePerSample (float* samples, const float* h, int numSamples, float m) noexcept;
void tubeAtDrive (float* samples, float h, int numSamples, float m) noexcept;
void bloomPerSample (float* samples, const float* h, int numSamples, float m) noexcept;
void bloomAtDrive (float* samples, float h, int numSamples, float m) noexcept;
void tubeDoubledPerSample (float* samples, const float* h, int numSamples, float m) noexcept;
void tubeDoubledAtDrive (float* samples, float h, int numSamples, float m) noexcept;

static constexpr Run softRun { softPerSample, softAtDrive };
static constexpr Run hardRun { hardPerSample, hardAtDrive };
static constexpr Run warmRun { warmPerSample, warmAtDrive };
static constexpr Run tubeRun { tubePerSample, tubeAtDrive };
static constexpr Run bloomRun { bloomPerSample, bloomAtDrive };
static constexpr Run tubeDoubledRun { tubeDoubledPerSample, tubeDoubledAtDrive };

// A curve through its antiderivative, with a drive per sample or one for the run. scratch holds
// antiderivativeScratchSize (numSamples) floats. startAt gives the history of a run that starts
// afresh at input x: its first output is the plain curve's.
struct AntiderivativeRun
{
    void (*perSample) (float* samples, const float* h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept;
    void (*atDrive) (float* samples, float h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept;
    AntiderivativeHistory (*startAt) (float x, float h, float m) noexcept;
};

constexpr std::size_t antiderivativeScratchSize (std::size_t numSamples) noexcept
{
    return 3 * (numSamples + 1);
}

void softRunAntialiased (float* samples, const float* h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept;
void softRunAntialiasedAtDrive (float* samples, float h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept;
void hardRunAntialiased (float* samples, const float* h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept;
void hardRunAntialiasedAtDrive (float* samples, float h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept;
void warmRunAntialiased (float* samples, const float* h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept;
void warmRunAntialiasedAtDrive (float* samples, float h, int numSamples, float m, AntiderivativeHistory& history, float* scratch) noexcept;

static inline AntiderivativeHistory softStartAt (float x, float h, float m) noexcept
{
    const auto u = x * softGain (h);
    return { u, 0.0f, u + softBias (h, m) };
}

static inline AntiderivativeHistory hardStartAt (float x, float h, float m) noexcept
{
    const auto u = x * hardGain (h, m);
    return { u, HardAntiderivative::remainder (u), u };
}

static inline AntiderivativeHistory warmStartAt (float x, float h, float) noexcept
{
    const auto u = x * warmGain (h);
    return { u, 0.0f, u };
}

static constexpr AntiderivativeRun softAntiderivativeRun { softRunAntialiased, softRunAntialiasedAtDrive, softStartAt };
static constexpr AntiderivativeRun hardAntiderivativeRun { hardRunAntialiased, hardRunAntialiasedAtDrive, hardStartAt };
static constexpr AntiderivativeRun warmAntiderivativeRun { warmRunAntialiased, warmRunAntialiasedAtDrive, warmStartAt };
} // namespace SaturationCurves
