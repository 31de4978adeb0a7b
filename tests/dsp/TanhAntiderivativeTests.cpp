// SOFT and WARM through their antiderivatives, as high quality runs them: every output against the
// mean of the curve over its step by numerical integration, for many inputs, steps, drives and
// blends, with the drive moving per sample and the blend changing between runs; silence stays
// silent.

#include "dsp/SaturationModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using SaturationCurves::AntiderivativeHistory;
using SaturationCurves::AntiderivativeRun;

const int soft = SaturationModes::indexOf ("SOFT");
const int warm = SaturationModes::indexOf ("WARM");

// Every output within this of the exact mean: the quotient's rounding on the shortest steps it
// takes (about 3e-7 over 1/32) sets it. Steps shorter than that, taken by series, come closer.
constexpr double tolerance = 1.0e-5, shortStepTolerance = 5.0e-7;

// The mean of f over [u0, u1] by 8-point Gauss-Legendre quadrature on panels at most 1/8 wide
// where |u| < 48, one panel beyond (there tanh is flat to double precision), apart on each side
// of zero, where WARM bends; f (u0) where the ends are equal.
template <typename Shape>
double meanByQuadrature (Shape f, double u0, double u1)
{
    static constexpr double nodes[] { 0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363 };
    static constexpr double weights[] { 0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763 };

    if (u0 == u1)
        return f (u0);

    const auto low = std::min (u0, u1), high = std::max (u0, u1);
    std::vector<double> cuts { low };

    for (const auto cut : { -48.0, 0.0, 48.0 })
        if (cut > low && cut < high)
            cuts.push_back (cut);

    cuts.push_back (high);
    auto integral = 0.0;

    for (size_t k = 0; k + 1 < cuts.size(); ++k)
    {
        const auto inside = std::abs (0.5 * (cuts[k] + cuts[k + 1])) < 48.0;
        const auto panels = inside ? std::max (1, static_cast<int> (std::ceil ((cuts[k + 1] - cuts[k]) * 8.0))) : 1;
        const auto width = (cuts[k + 1] - cuts[k]) / panels;

        for (int p = 0; p < panels; ++p)
        {
            const auto centre = cuts[k] + (p + 0.5) * width;

            for (int n = 0; n < 4; ++n)
                integral += 0.5 * width * weights[n] * (f (centre - 0.5 * width * nodes[n]) + f (centre + 0.5 * width * nodes[n]));
        }
    }

    return integral / (high - low);
}

// What the curves' antiderivatives see of an input x at drive h and blend m: SOFT's input of its
// tanh and of its shifted tanh, WARM's input (twice).
struct Inputs
{
    double u, shifted;
};

Inputs inputsOf (int mode, float x, float h, float m)
{
    if (mode == soft)
    {
        const auto u = static_cast<double> (x * SaturationCurves::softGain (h));
        return { u, u + SaturationCurves::softBias (h, m) };
    }

    const auto u = static_cast<double> (x * SaturationCurves::warmGain (h));
    return { u, u };
}

// The exact output for the step from previous to current, both seen at their own drive and blend,
// with the curve of the current blend m and drive h.
double exactMean (int mode, Inputs previous, Inputs current, float h, float m)
{
    if (mode == soft)
    {
        const auto tanh = [] (double u)
        { return std::tanh (u); };
        return 0.95 * ((1.0 - m) * meanByQuadrature (tanh, previous.u, current.u) + m * (meanByQuadrature (tanh, previous.shifted, current.shifted) - std::tanh (static_cast<double> (SaturationCurves::softBias (h, m)))));
    }

    const auto positive = static_cast<double> (SaturationCurves::warmPositiveSlope (m));
    const auto negative = static_cast<double> (SaturationCurves::warmNegativeSlope (m));
    return 0.9 * meanByQuadrature ([&] (double u)
                                   { return std::tanh ((u > 0.0 ? positive : negative) * u); },
                                   previous.u,
                                   current.u);
}

// The worst error over the short steps and over the others.
struct Worst
{
    double shortSteps = 0.0, others = 0.0;

    void add (double error, Inputs from, Inputs to)
    {
        auto& worst = std::max (std::abs (to.u - from.u), std::abs (to.shifted - from.shifted)) < 1.0 / 32.0 ? shortSteps : others;
        worst = std::max (worst, error);
    }
};

const AntiderivativeRun& runOf (int mode)
{
    return *SaturationModes::at (mode).antiderivative;
}

const char* nameOf (int mode)
{
    return mode == soft ? "SOFT" : "WARM";
}
} // namespace

TEST (TanhAntiderivatives, AreTheTreatmentOfSoftAndWarm)
{
    EXPECT_EQ (SaturationModes::at (soft).highQuality, SaturationModes::Treatment::antiderivative);
    EXPECT_EQ (SaturationModes::at (warm).highQuality, SaturationModes::Treatment::antiderivative);
    EXPECT_EQ (SaturationModes::at (soft).antiderivative, &SaturationCurves::softAntiderivativeRun);
    EXPECT_EQ (SaturationModes::at (warm).antiderivative, &SaturationCurves::warmAntiderivativeRun);
}

// Walks of inputs around +-scale (in the curve's own units) in steps of about step, now and then
// back to zero, at one drive and blend, in runs of 512 started afresh at the first input: the
// first output is the plain curve, every one after it the curve's mean over its step. The steps
// run from none at all through the short ones (below 1/32, taken by series) to large jumps, the
// inputs up to 1e4, where a plain difference of antiderivatives would keep no digits.
TEST (TanhAntiderivatives, EveryOutputIsTheMeanOfTheCurveOverItsStep)
{
    std::mt19937 random (2027);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    constexpr int length = 2048, runLength = 512;
    std::vector<float> scratch (SaturationCurves::antiderivativeScratchSize (runLength));

    for (const auto mode : { soft, warm })
    {
        for (const auto h : { 0.1f, 0.4f, 1.0f })
        {
            for (const auto m : { 0.0f, 0.01f, 0.3f, 0.7f, 1.0f })
            {
                for (const auto scale : { 0.01f, 0.3f, 3.0f, 100.0f, 10000.0f })
                {
                    for (const auto step : { 0.0f, 1.0e-6f, 1.0e-3f, 0.02f, 0.04f, 0.3f, 5.0f })
                    {
                        const auto gain = mode == soft ? SaturationCurves::softGain (h) : SaturationCurves::warmGain (h);
                        std::vector<float> x (length);
                        auto u = scale * unit (random);

                        for (auto& sample : x)
                        {
                            u += step * unit (random) + (random() % 200 == 0 ? -u : 0.0f);
                            sample = u / gain;
                        }

                        auto y = x;
                        auto history = runOf (mode).startAt (x[0], h, m);

                        for (int start = 0; start < length; start += runLength)
                            runOf (mode).atDrive (y.data() + start, h, runLength, m, history, scratch.data());

                        const auto where = std::string (nameOf (mode)) + ", h " + std::to_string (h) + ", m " + std::to_string (m) + ", inputs up to " + std::to_string (scale) + ", steps of " + std::to_string (step);
                        ASSERT_NEAR (y[0], SaturationModes::at (mode).curve (x[0], h, m), 1.0e-6f) << where;
                        Worst worst;

                        for (size_t i = 1; i < x.size(); ++i)
                        {
                            ASSERT_TRUE (std::isfinite (y[i])) << where;
                            const auto from = inputsOf (mode, x[i - 1], h, m), to = inputsOf (mode, x[i], h, m);
                            worst.add (std::abs (y[i] - exactMean (mode, from, to, h, m)), from, to);
                        }

                        EXPECT_LE (worst.shortSteps, shortStepTolerance) << where;
                        EXPECT_LE (worst.others, tolerance) << where;
                    }
                }
            }
        }
    }
}

// The drive moves per sample (settled, ramping as the saturation smoother ramps it, or jumping)
// and the blend changes between runs of any length: each output is the mean of the curve in use
// over the step from the last input, as that input was shaped. Settled runs take the entry point
// for one drive, the others the one for a drive per sample.
TEST (TanhAntiderivatives, FollowTheDriveAndTheBlendAcrossRuns)
{
    std::mt19937 random (31);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    constexpr int maxRun = 700;
    std::vector<float> scratch (SaturationCurves::antiderivativeScratchSize (maxRun));

    for (const auto mode : { soft, warm })
    {
        AntiderivativeHistory history;
        Inputs previous { 0.0, 0.0 };
        auto x = 0.0f, h = 0.5f;
        Worst worst;

        for (int runIndex = 0; runIndex < 400; ++runIndex)
        {
            const float blends[] { 0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f };
            const auto m = blends[random() % 5];
            const auto length = 1 + static_cast<int> (random() % maxRun);
            const auto kind = random() % 3; // settled, ramping, jumping
            const auto target = 0.1f + 0.9f * unit (random);
            const auto stepSize = std::pow (10.0f, -4.0f + 4.0f * unit (random)); // 1e-4 to 1 per sample, before the gain

            std::vector<float> input (static_cast<size_t> (length)), drive (static_cast<size_t> (length));

            for (int i = 0; i < length; ++i)
            {
                x = std::clamp (x + stepSize * (2.0f * unit (random) - 1.0f), -1.5f, 1.5f);
                h = kind == 0 ? h : (kind == 1 ? h + std::clamp (target - h, -0.003f, 0.003f) : 0.1f + 0.9f * unit (random));
                input[(size_t) i] = x;
                drive[(size_t) i] = h;
            }

            auto output = input;

            if (kind == 0)
                runOf (mode).atDrive (output.data(), h, length, m, history, scratch.data());
            else
                runOf (mode).perSample (output.data(), drive.data(), length, m, history, scratch.data());

            for (int i = 0; i < length; ++i)
            {
                const auto current = inputsOf (mode, input[(size_t) i], drive[(size_t) i], m);
                ASSERT_TRUE (std::isfinite (output[(size_t) i]));
                worst.add (std::abs (output[(size_t) i] - exactMean (mode, previous, current, drive[(size_t) i], m)), previous, current);
                previous = current;
            }
        }

        EXPECT_LE (worst.shortSteps, shortStepTolerance) << nameOf (mode);
        EXPECT_LE (worst.others, tolerance) << nameOf (mode);
    }
}

// Silence in, silence out, for every drive and blend: exactly where the curve is one tanh, and
// below -140 dBFS for SOFT's lopsided half, whose bias tanh is taken apart from its shifted tanh
// and rounds apart from it (vector and plain division differ in the last bits).
TEST (TanhAntiderivatives, SilenceStaysSilent)
{
    std::vector<float> scratch (SaturationCurves::antiderivativeScratchSize (256));

    for (const auto mode : { soft, warm })
    {
        for (const auto h : { 0.1f, 0.37f, 1.0f })
        {
            for (const auto m : { 0.0f, 0.25f, 1.0f })
            {
                std::vector<float> silence (256, 0.0f), drive (256, h);
                auto history = runOf (mode).startAt (0.0f, h, m);
                runOf (mode).atDrive (silence.data(), h, 256, m, history, scratch.data());
                runOf (mode).perSample (silence.data(), drive.data(), 256, m, history, scratch.data());
                const auto bound = mode == soft && m > 0.0f ? 1.0e-7f : 0.0f;

                for (const auto sample : silence)
                    ASSERT_LE (std::abs (sample), bound) << nameOf (mode) << ", h " << h << ", m " << m;
            }
        }
    }
}
