/*
 * Holds the saturation curves to known figures, and the stage built on them to its latency,
 * silence, mode changes and ramps. The curve tests go straight to the SaturationModes table
 * through shape() and compare with measured gains, bounds or the library's functions in double
 * precision. The processor tests go through Stage instead: set() writes to a processor's parameter
 * tree, and prepare() and render() read that tree and hand the values to the stage. A Stage needs
 * prepare() before its first render(), and a set() reaches the stage only with the next of these
 * calls.
 */
#include "dsp/SaturationModes.h"
#include "dsp/SaturationProcessor.h"
#include "dsp/TessunEngine.h"
#include "tests/TestHelpers.h"

using namespace testing_helpers;

namespace
{
const int soft = SaturationModes::indexOf ("SOFT");
const int hard = SaturationModes::indexOf ("HARD");
const int warm = SaturationModes::indexOf ("WARM");
const int tube = SaturationModes::indexOf ("TUBE");
const int bloom = SaturationModes::indexOf ("BLOOM");

// h is the drive as a mode's drive() returns it, not the saturation setting itself; m is the
// odd/even blend.
float shape (int mode, float x, float h, float m)
{
    return SaturationModes::at (mode).curve (x, h, m);
}

float smallSignalGain (int mode, float saturation)
{
    // Small enough that the curve's bend is lost in the tolerance: even at HARD's slope of about
    // 43 the driven input is 0.0043, where a tanh or arctangent strays from its slope by about 6
    // parts in a million.
    const auto x = 1.0e-4f;
    return shape (mode, x, SaturationModes::at (mode).drive (saturation), 0.0f) / x;
}

// A saturation stage fed from a processor's parameter tree, as the engine feeds it.
struct Stage
{
    explicit Stage (double rate = 48000.0, int block = 512, int channels = 2)
    {
        spec = { rate, static_cast<juce::uint32> (block), static_cast<juce::uint32> (channels) };
    }

    void set (const juce::String& id, float value) { setParameter (processor.apvts, id, value); }

    void pickUpParameters()
    {
        const auto values = parameters.read();
        stage.setParameters ({ values.saturation, values.oddEvenMix, values.mode });
    }

    void prepare()
    {
        // The values go in before the stage is prepared, so that it is prepared with what was set
        // so far and not with an earlier setting.
        pickUpParameters();
        stage.prepare (spec);
    }

    void render (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        pickUpParameters();
        processRange (stage, buffer, start, length);
    }

    juce::dsp::ProcessSpec spec;
    VelmorSaturatorAudioProcessor processor;
    // Must stay below processor: members are initialised in the order of declaration, and this one
    // is built from processor.apvts.
    EngineParameters parameters { processor.apvts };
    SaturationProcessor stage;
};
} // namespace

TEST (SaturationCurves, SmallSignalGains)
{
    // With no blend SOFT is 0.95 times a tanh, so its slope at 0 is 0.95 times its gain: 8.55
    // stands for a gain of 9 at full saturation, 1.026 for 1.08 at none.
    const struct
    {
        int mode;
        float atZero, atOne;
    } rows[] {
        { soft, 1.026f, 8.55f },
        { hard, 6.11f, 42.78f },
        { warm, 1.62f, 8.1f },
        { tube, 1.429f, 8.44f },
        { bloom, 1.008f, 4.41f },
    };

    for (const auto& row : rows)
    {
        EXPECT_NEAR (smallSignalGain (row.mode, 0.0f), row.atZero, row.atZero * 0.002f) << "mode " << row.mode;
        EXPECT_NEAR (smallSignalGain (row.mode, 1.0f), row.atOne, row.atOne * 0.002f) << "mode " << row.mode;
    }
}

TEST (SaturationCurves, BoundsAndSymmetry)
{
    const struct
    {
        int mode;
        float bound;
        bool oddSymmetric;
    } rows[] {
        { soft, 0.95f, false },
        { hard, 0.632f, true },
        { warm, 0.9f, false },
        { tube, 0.474f, true },
        { bloom, 0.9f, true },
    };

    for (const auto& row : rows)
    {
        auto peak = 0.0f;

        // The bound is sought at full drive and no blend, since a blend can push SOFT past it.
        // Symmetry is checked at half drive with the blend in, where a lopsided curve would show.
        for (auto x = -100.0f; x <= 100.0f; x += 0.01f)
        {
            peak = juce::jmax (peak, std::abs (shape (row.mode, x, 1.0f, 0.0f)));

            if (row.oddSymmetric)
            {
                for (const auto m : { 0.3f, 1.0f })
                    ASSERT_FLOAT_EQ (shape (row.mode, -x, 0.5f, m), -shape (row.mode, x, 0.5f, m));
            }
        }

        EXPECT_LE (peak, row.bound) << "mode " << row.mode;

        if (row.mode != bloom) // the others approach their bound
        {
            EXPECT_GT (peak, row.bound * 0.99f) << "mode " << row.mode;
        }
    }

    // At full blend SOFT takes the tanh of its bias away from the shifted tanh, so the negative
    // side reaches beyond 0.95: 1.045 / 0.95 = 1.1, that is 1 plus a bias tanh of 0.1.
    EXPECT_NEAR (shape (soft, -50.0f, 1.0f, 1.0f), -1.045f, 0.001f);

    // Odd/even 0.5 (m = 0.25) at saturation 0.5 leans the soft and warm curves.
    const auto h = SaturationModes::at (soft).drive (0.5f);
    // 0.125 is 0.5 cubed, so half saturation gives a drive of only 0.2125.
    EXPECT_FLOAT_EQ (h, 0.9f * 0.125f + 0.1f);
    EXPECT_NEAR (shape (soft, 0.5f, h, 0.25f), 0.5619f, 1e-4f);
    EXPECT_NEAR (shape (soft, -0.5f, h, 0.25f), -0.5628f, 1e-4f);
    EXPECT_NEAR (shape (warm, 0.5f, h, 0.25f), 0.8002f, 1e-4f);
    EXPECT_NEAR (shape (warm, -0.5f, h, 0.25f), -0.7793f, 1e-4f);
}

TEST (SaturationCurves, VectorisedRunsMatchThePlainCurves)
{
    juce::Random random (99);
    // Three more than 4096, so that vector loops 4, 8 or 16 wide leave a remainder and the
    // leftover samples are checked too.
    constexpr int length = 4099;
    std::vector<float> x (length), h (length);

    for (int i = 0; i < length; ++i)
    {
        // Every third input spans -4 to 4 and the others -1 to 1, which mixes saturated and nearly
        // linear samples within one vector.
        x[i] = (random.nextFloat() * 2.0f - 1.0f) * (i % 3 == 0 ? 4.0f : 1.0f);
        h[i] = 0.1f + 0.9f * random.nextFloat();
    }

    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        // The run at the doubled rate, where a character has one, is the same curve.
        for (const auto* curveRun : { &SaturationModes::at (mode).run, SaturationModes::at (mode).doubled })
        {
            if (curveRun == nullptr)
                continue;

            for (const auto m : { 0.0f, 0.0625f, 0.49f, 1.0f })
            {
                // The run works in place, so it gets a copy; x stays whole for the comparison.
                auto run = x;
                curveRun->perSample (run.data(), h.data(), length, m);
                auto worst = 0.0f;

                for (int i = 0; i < length; ++i)
                    worst = juce::jmax (worst, std::abs (run[i] - shape (mode, x[i], h[i], m)));

                EXPECT_LT (worst, 1e-6f) << "mode " << mode << " m " << m << (curveRun == &SaturationModes::at (mode).run ? "" : ", doubled");
            }
        }
    }
}

// HARD's arctangent on [0, 1] against the library's in double precision, absolute and, towards 0
// where the remainders of large inputs take it, relative.
TEST (SaturationCurves, AtanOfUnitFollowsAtan)
{
    auto worst = 0.0, worstRelative = 0.0;

    for (auto x = 0.0; x <= 1.0; x += 1.0e-6)
    {
        // The reference takes x after rounding to float, so that only the function's own error
        // counts and not that of its argument.
        const auto error = std::abs (SaturationCurves::HardAntiderivative::atanOfUnit (static_cast<float> (x)) - std::atan (static_cast<double> (static_cast<float> (x))));
        worst = std::max (worst, error);

        if (x > 0.0)
            worstRelative = std::max (worstRelative, error / std::atan (x));
    }

    EXPECT_LT (worst, 2.5e-7);
    EXPECT_LT (worstRelative, 3.0e-7);
    EXPECT_EQ (SaturationCurves::HardAntiderivative::atanOfUnit (0.0f), 0.0f);
}

// The exponential and the logarithm of SOFT's and WARM's antiderivative against the library's in
// double precision, densely over their ranges: exp (-2 x) relative to its size (its rounding
// grows with x, while what it feeds needs it to 1e-7 absolute), and exactly 1 at 0, so that a
// silent input makes a curve of exactly 0; ln ((1 + e) / 2) absolute.
TEST (SaturationCurves, TanhAntiderivativeExponentialAndLogarithmFollowTheLibrary)
{
    auto worstDecay = 0.0, worstLog = 0.0;

    for (auto x = 0.0; x <= 20.0; x += 1.0e-6)
    {
        const auto xf = static_cast<float> (x);
        const auto exact = std::exp (-2.0 * static_cast<double> (xf));
        // Dividing by 1 + x widens the allowance with x: at x = 9 a relative error of 1.5e-6 still
        // passes.
        worstDecay = std::max (worstDecay, std::abs (SaturationCurves::TanhAntiderivative::decay (xf) - exact) / (exact * (1.0 + x)));
    }

    for (auto e = 0.0; e <= 1.0; e += 1.0e-7)
    {
        const auto ef = static_cast<float> (e);
        worstLog = std::max (worstLog, std::abs (SaturationCurves::TanhAntiderivative::halfOnePlusLog (ef) - std::log ((1.0 + static_cast<double> (ef)) / 2.0)));
    }

    EXPECT_LT (worstDecay, 1.5e-7);
    EXPECT_LT (worstLog, 1.5e-7);
    EXPECT_EQ (SaturationCurves::TanhAntiderivative::decay (0.0f), 1.0f);
}

// TUBE's table against the two functions it stands for, densely over its range and past it, both
// signs; what lies past it or is no number at all reads a finite value.
TEST (SaturationCurves, TubeTableFollowsItsFunctions)
{
    auto worst = 0.0;

    for (auto w = 0.0; w < 12.0; w += 1.0e-4)
    {
        for (const auto sign : { 1.0, -1.0 })
        {
            const auto exact = sign * 2.0 / juce::MathConstants<double>::pi * std::atan (1.2 * std::tanh (w));
            worst = std::max (worst, std::abs (SaturationCurves::TubeTable::of (static_cast<float> (sign * w)) - exact));
        }
    }

    EXPECT_LT (worst, 5.0e-7);
    EXPECT_EQ (SaturationCurves::TubeTable::of (0.0f), 0.0f);

    // The function levels off at 2 / pi * atan (1.2), about 0.558, so 0.6 leaves a little room. A
    // NaN result fails as well, because no comparison with NaN holds.
    for (const auto hostile : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0e30f })
        EXPECT_LT (std::abs (SaturationCurves::TubeTable::of (hostile)), 0.6f) << hostile;
}

TEST (SaturationProcessor, LatencyIsFourSamplesAtEveryRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        Stage s (rate, 512);
        s.prepare();
        EXPECT_EQ (s.stage.getLatencyInSamples(), 4) << rate;

        TessunEngine engine;
        EXPECT_EQ (engine.prepare (s.spec), 4) << rate;
        // The dry path has to wait exactly as long as the stage delays the wet one, or the two
        // would be out of step.
        EXPECT_EQ (engine.getDryDelaySamples(), 4) << rate;

        Host host (2, rate);
        host.prepare();
        EXPECT_EQ (host.processor.getLatencySamples(), 4) << rate;
    }
}

TEST (SaturationProcessor, SilenceStaysSilentInEveryMode)
{
    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        Stage s;
        s.set (Params::ID_SATURATION_MODE, static_cast<float> (mode));
        s.set (Params::ID_SATURATION, 1.0f);
        // Full blend brings in SOFT's bias, whose tanh has to cancel completely for silence to
        // give exactly 0.
        s.set (Params::ID_ODD_EVEN_MIX, 1.0f);
        s.prepare();

        juce::AudioBuffer<float> silence (2, 2048);
        silence.clear();
        s.render (silence, 0, 512);
        s.render (silence, 512, 512);
        EXPECT_EQ (silence.getMagnitude (0, 1024), 0.0f) << "mode " << mode;
    }
}

TEST (SaturationProcessor, ModeIsPickedUpAtTheNextBlock)
{
    Stage s;
    s.prepare();
    EXPECT_EQ (s.stage.getCurrentMode(), 0);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();

    // Starts away from the initial mode 0 and returns to it last, so that each step is a real
    // change.
    for (int mode : { 3, 1, 4, 2, 0 })
    {
        s.set (Params::ID_SATURATION_MODE, static_cast<float> (mode));
        s.render (buffer, 0, 64);
        EXPECT_EQ (s.stage.getCurrentMode(), mode);
    }
}

TEST (SaturationProcessor, DriveAndCompensationRampOverTwentyMilliseconds)
{
    // A tiny tone keeps every curve on its small-signal slope, so the ratio between a stage that
    // takes a jump and one that does not shows the ramp itself.
    constexpr double rate = 48000.0;
    constexpr int rampSteps = 960; // floor (0.02 * 48000)
    const auto input = makeSine (1, 4096, 997.0, rate, 1.0e-3f);

    const struct
    {
        const juce::String& id;
        float finalRatio;
        // Both ramps take 960 steps, but the drive makes four per host sample and so settles after
        // 240 samples, the compensation after 960.
        int settledBy; // host samples
    } jumps[] {
        { Params::ID_SATURATION, 8.44f / 1.429f, rampSteps / 4 }, // ramps at the oversampled rate
        { Params::ID_ODD_EVEN_MIX, 1.25f, rampSteps },            // compensation ramps at host rate
    };

    for (const auto& jump : jumps)
    {
        Stage moving (rate, 512, 1), still (rate, 512, 1);

        for (auto* s : { &moving, &still })
        {
            s->set (Params::ID_SATURATION_MODE, static_cast<float> (tube)); // the largest compensation
            s->prepare();
        }

        auto a = input, b = input;
        moving.render (a, 0, 512);
        still.render (b, 0, 512);
        // Set between two blocks, so the jump is taken up at sample 512.
        moving.set (jump.id, 1.0f);

        for (int start = 512; start < 4096; start += 512)
        {
            moving.render (a, start, 512);
            still.render (b, start, 512);
        }

        // The gain of a over b by least squares. The 48 samples are about one period of the 997 Hz
        // tone (48000 / 997 = 48.1), so the result hardly depends on the phase and den stays clear
        // of 0.
        const auto ratioAround = [&] (int centre)
        {
            double num = 0.0, den = 0.0;
            for (int i = centre - 24; i < centre + 24; ++i)
            {
                num += a.getSample (0, i) * b.getSample (0, i);
                den += b.getSample (0, i) * b.getSample (0, i);
            }
            return num / den;
        };

        EXPECT_NEAR (ratioAround (400), 1.0, 1e-3) << jump.id;
        // Halfway through, less than 70% of the change may have happened; a jump without a ramp
        // would fail here. For the drive that is a ratio below about 4.43 at sample 632, on the
        // way to 5.91.
        EXPECT_LT (ratioAround (512 + jump.settledBy / 2), 1.0 + 0.7 * (jump.finalRatio - 1.0)) << jump.id;
        // The window reaches 24 samples back from its centre, so 40 puts its start 16 samples past
        // the ramp's end, which also covers the latency of 4.
        EXPECT_NEAR (ratioAround (512 + jump.settledBy + 40), jump.finalRatio, 0.01 * jump.finalRatio) << jump.id;
        EXPECT_NEAR (ratioAround (3500), jump.finalRatio, 0.01 * jump.finalRatio) << jump.id;
    }
}
