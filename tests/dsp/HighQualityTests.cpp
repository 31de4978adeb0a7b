// The high-quality engine: its aliasing against the goals, its character against the standard
// chain, HARD's antiderivative against a plain 64x reference and at nearly equal inputs (SOFT's
// and WARM's are tested in TanhAntiderivativeTests.cpp), the glue's oversampled colouring, its
// latency, and its behaviour on hostile input.

#include "dsp/GlueCurves.h"
#include "dsp/SaturationModes.h"
#include "dsp/TessunEngine.h"
#include "tests/TestHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <optional>

using namespace testing_helpers;

namespace
{
constexpr double rate = 48000.0;

using Settings = std::vector<std::pair<juce::String, float>>;

const int hard = SaturationModes::indexOf ("HARD");

std::string nameOfMode (int mode)
{
    return std::string (SaturationModes::at (mode).name);
}

const char* nameOf (EngineQuality quality)
{
    return quality == EngineQuality::high ? "high" : "standard";
}

// A fresh mono processor in the given quality with the given settings (defaults otherwise),
// prepared, fed a sine; returns the output.
juce::AudioBuffer<float> renderSine (EngineQuality quality, const Settings& settings, double frequency, float amplitude, int numSamples)
{
    Host host (1, rate, 512);
    setQuality (host.processor, quality);

    for (const auto& [id, value] : settings)
        host.set (id, value);

    host.prepare();
    auto buffer = makeSine (1, numSamples, frequency, rate, amplitude);
    host.render (buffer);
    return buffer;
}

double blackmanHarris (int i, int n)
{
    const auto phase = juce::MathConstants<double>::twoPi * i / n;
    return 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase) - 0.01168 * std::cos (3.0 * phase);
}

// Energy that is not a harmonic of f0, relative to the fundamental, in dB: a Blackman-Harris
// window over 2^18 samples (5.5 s at 48 kHz, bins of 0.18 Hz, so the window's main lobe stays
// inside the 1 Hz left out around every harmonic, DC included).
constexpr int analysedSamples = 1 << 18;

double nonHarmonicDb (const float* samples, double f0)
{
    constexpr int order = 18;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * analysedSamples, 0.0f);

    for (int i = 0; i < analysedSamples; ++i)
        data[(size_t) i] = static_cast<float> (samples[i] * blackmanHarris (i, analysedSamples));

    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    const auto binWidth = rate / analysedSamples;
    double fundamental = 0.0, rest = 0.0;

    for (int k = 0; k <= analysedSamples / 2; ++k)
    {
        const auto f = k * binWidth;
        const auto power = static_cast<double> (data[(size_t) k]) * data[(size_t) k];
        const auto harmonic = std::round (f / f0);

        if (std::abs (f - harmonic * f0) > 1.0)
            rest += power;
        else if (harmonic == 1.0)
            fundamental += power;
    }

    return 10.0 * std::log10 (rest / fundamental);
}

// The measurement of the goals: a sine at -3 dBFS, default settings but the mode and saturation,
// one second to settle.
double aliasingDb (EngineQuality quality, int mode, float saturation, double frequency)
{
    const auto settle = static_cast<int> (rate);
    const auto output = renderSine (quality, { { Params::ID_SATURATION_MODE, static_cast<float> (mode) }, { Params::ID_SATURATION, saturation } }, frequency, juce::Decibels::decibelsToGain (-3.0f), settle + analysedSamples);
    return nonHarmonicDb (output.getReadPointer (0) + settle, frequency);
}

// Windowed (Blackman-Harris) amplitude of the component at frequency, over samples [0, n).
double windowedAmplitude (const float* samples, int n, double frequency, double sampleRate)
{
    std::complex<double> sum, weight;
    const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    std::complex<double> rotor (1.0, 0.0);

    for (int i = 0; i < n; ++i)
    {
        const auto window = blackmanHarris (i, n);
        sum += samples[i] * window * rotor;
        weight += window;
        rotor *= step;

        if (i % 4096 == 4095)
            rotor /= std::abs (rotor);
    }

    return 2.0 * std::abs (sum) / std::abs (weight);
}

// HARD's shape in double precision: the reference for the antiderivative.
double hardKneeExact (double u)
{
    const auto a = 2.0 / juce::MathConstants<double>::pi * std::atan (std::abs (u));
    return std::copysign (a > 0.7 ? 0.7 + 0.3 * (a - 0.7) : a, u);
}

double hardAntiderivativeExact (double u)
{
    const auto knee = std::tan (0.35 * juce::MathConstants<double>::pi);
    const auto twoOverPi = 2.0 / juce::MathConstants<double>::pi;
    const auto piece = [] (double t)
    { return t * std::atan (t) - 0.5 * std::log1p (t * t); };
    const auto t = std::abs (u);

    if (t <= knee)
        return twoOverPi * piece (t);

    return twoOverPi * piece (knee) + 0.49 * (t - knee) + 0.3 * twoOverPi * (piece (t) - piece (knee));
}

// The mean of HARD's shape over [u0, u1], exactly (to double precision).
double hardMeanExact (double u0, double u1)
{
    if (u0 == u1)
        return hardKneeExact (u0);

    return (hardAntiderivativeExact (u1) - hardAntiderivativeExact (u0)) / (u1 - u0);
}

// Runs HARD's antiderivative path over x (in runs of the given length, so the history carries
// across them) at drive h and blend m.
std::vector<float> hardAntialiased (std::vector<float> x, float h, float m, int runLength)
{
    SaturationCurves::AntiderivativeHistory history;
    std::vector<float> scratch (2 * (size_t) runLength + 2);

    for (size_t start = 0; start < x.size(); start += (size_t) runLength)
        SaturationCurves::hardRunAntialiasedAtDrive (x.data() + start, h, static_cast<int> (juce::jmin ((size_t) runLength, x.size() - start)), m, history, scratch.data());

    return x;
}
} // namespace

// The goals at 48 kHz: every cell at -40 dBc or below, and HARD at 7001 Hz at -45. The closest
// to its goal is TUBE at 12001 Hz and saturation 1 (-42.5); SOFT and WARM there, through their
// antiderivatives, measure -45.7 and -47.6. Everywhere high is at least 10 dB cleaner than
// standard.
TEST (HighQuality, AliasingTable)
{
    std::printf ("mode   frequency  saturation   standard   high (dBc)\n");

    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        for (const auto frequency : { 7001.0, 12001.0 })
        {
            for (const auto saturation : { 0.5f, 1.0f })
            {
                const auto standard = aliasingDb (EngineQuality::standard, mode, saturation, frequency);
                const auto high = aliasingDb (EngineQuality::high, mode, saturation, frequency);
                const auto limit = frequency < 10000.0 && mode == hard ? -45.0 : -40.0;
                std::printf ("%-6s %9.0f %11.1f %10.1f %7.1f\n", nameOfMode (mode).c_str(), frequency, saturation, standard, high);

                EXPECT_LE (high, limit) << nameOfMode (mode) << " at " << frequency << " Hz, saturation " << saturation;
                EXPECT_LE (high, standard - 10.0) << nameOfMode (mode) << " at " << frequency << " Hz, saturation " << saturation;
            }
        }
    }
}

// A 1 kHz sine at -12 dBFS, default settings but mode, saturation and blend: the second to fifth
// harmonics within 0.5 dB of the standard chain's wherever they are above -60 dBc, the output
// level within 0.2 dB. The sine is at 1001 Hz: at exactly 1 kHz every alias of the standard chain
// would land on a harmonic of 48 kHz / 48 and count as character.
TEST (HighQuality, KeepsTheCharacter)
{
    constexpr double frequency = 1001.0;
    const auto settle = static_cast<int> (rate);
    const auto length = static_cast<int> (rate); // a whole number of periods of every component

    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        for (const auto saturation : { 0.5f, 1.0f })
        {
            for (const auto oddEven : { 0.0f, 1.0f })
            {
                const Settings settings { { Params::ID_SATURATION_MODE, static_cast<float> (mode) }, { Params::ID_SATURATION, saturation }, { Params::ID_ODD_EVEN_MIX, oddEven } };
                const auto where = juce::String (nameOfMode (mode)) + ", saturation " + juce::String (saturation) + ", odd/even " + juce::String (oddEven);
                double fundamental[2] {}, level[2] {}, harmonics[2][6] {};

                for (const auto quality : { EngineQuality::standard, EngineQuality::high })
                {
                    const auto q = quality == EngineQuality::high ? 1 : 0;
                    const auto output = renderSine (quality, settings, frequency, juce::Decibels::decibelsToGain (-12.0f), settle + length);
                    const auto* samples = output.getReadPointer (0);

                    for (int k = 1; k <= 5; ++k)
                        harmonics[q][k] = toneAmplitude (samples, settle, settle + length, frequency * k, rate);

                    fundamental[q] = harmonics[q][1];
                    level[q] = output.getRMSLevel (0, settle, length);
                }

                EXPECT_NEAR (gainDb (level[1], level[0]), 0.0, 0.2) << where;

                for (int k = 2; k <= 5; ++k)
                {
                    if (gainDb (harmonics[0][k], fundamental[0]) > -60.0)
                    {
                        EXPECT_NEAR (gainDb (harmonics[1][k], harmonics[0][k]), 0.0, 0.5) << where << ", H" << k;
                    }
                }
            }
        }
    }
}

// HARD through its antiderivative at 4x against the plain curve at 64x, on a few signals. Below
// 16 kHz every component above -50 dBc lies within 0.3 dB of the reference's (the mean over one
// step is a gentle low-pass, -0.1 dB at 16 kHz at this rate), every one down to -70 dBc within
// 1 dB (there what aliasing the 4x path keeps starts to count), and between the components
// nothing is above -45 dBc.
TEST (HardAntiderivative, MatchesAPlain64xReference)
{
    const auto rate4 = 4.0 * rate, rate64 = 64.0 * rate;
    constexpr int length4 = 1 << 16;

    struct Case
    {
        double f1, f2;
        float saturation, m;
    };

    const Case cases[] { { 997.0, 0.0, 0.5f, 0.0f }, { 997.0, 0.0, 1.0f, 1.0f }, { 3001.0, 0.0, 1.0f, 0.0f }, { 2003.0, 3001.0, 0.7f, 0.0f } };

    for (const auto& c : cases)
    {
        const auto h = 0.9f * c.saturation * c.saturation * c.saturation + 0.1f;
        const auto amplitude = c.f2 > 0.0 ? 0.25 : 0.5;
        const auto signalAt = [&] (double sampleRate, int i)
        {
            const auto t = i / sampleRate;
            return static_cast<float> (amplitude * (std::sin (juce::MathConstants<double>::twoPi * c.f1 * t) + (c.f2 > 0.0 ? std::sin (juce::MathConstants<double>::twoPi * c.f2 * t + 1.0) : 0.0)));
        };

        std::vector<float> x4 (length4), y64 (16 * (size_t) length4);

        for (int i = 0; i < length4; ++i)
            x4[(size_t) i] = signalAt (rate4, i);

        for (size_t i = 0; i < y64.size(); ++i)
            y64[i] = SaturationCurves::hardCurve (signalAt (rate64, (int) i), h, c.m);

        const auto y4 = hardAntialiased (x4, h, c.m, 2048);

        // The components: odd orders of the two tones (the curve is odd) below 16 kHz.
        std::vector<double> components;

        for (int a = -15; a <= 15; ++a)
            for (int b = (c.f2 > 0.0 ? -15 : 0); b <= (c.f2 > 0.0 ? 15 : 0); ++b)
                if (const auto f = a * c.f1 + b * c.f2; f > 0.0 && f < 16000.0 && (std::abs (a) + std::abs (b)) % 2 == 1 && std::abs (a) + std::abs (b) <= 15)
                    if (std::find (components.begin(), components.end(), f) == components.end())
                        components.push_back (f);

        const auto reference1 = windowedAmplitude (y64.data(), (int) y64.size(), c.f1, rate64);
        const auto actual1 = windowedAmplitude (y4.data(), length4, c.f1, rate4);
        const auto where = juce::String (c.f1) + (c.f2 > 0.0 ? " + " + juce::String (c.f2) : juce::String()) + " Hz, saturation " + juce::String (c.saturation) + ", m " + juce::String (c.m);

        for (const auto f : components)
        {
            const auto reference = gainDb (windowedAmplitude (y64.data(), (int) y64.size(), f, rate64), reference1);

            if (reference > -70.0)
            {
                EXPECT_NEAR (gainDb (windowedAmplitude (y4.data(), length4, f, rate4), actual1), reference, reference > -50.0 ? 0.3 : 1.0) << where << ", at " << f << " Hz";
            }
        }

        // Between the components: a few frequencies where only aliasing can be.
        for (const auto f : { 1234.5, 4321.0, 7777.7, 11111.1, 15432.1 })
            EXPECT_LT (gainDb (windowedAmplitude (y4.data(), length4, f, rate4), actual1), -45.0) << where << ", at " << f << " Hz";
    }
}

// Every output is the mean of the curve between its two inputs, to within 5e-5 of the exact
// figure, over steps from far below the nearly-equal threshold to far above it and inputs up to
// 1e4: the conditioning the antiderivative's split promises, in the vector code that runs.
TEST (HardAntiderivative, EveryOutputIsTheMeanOfTheCurveOverItsStep)
{
    juce::Random random (2024);

    for (const auto scale : { 0.1f, 3.0f, 100.0f, 10000.0f })
    {
        for (const auto step : { 1.0e-6f, 1.0e-3f, 0.02f, 0.04f, 0.3f, 5.0f })
        {
            // A walk around +-scale in steps of about step, crossing zero now and then.
            std::vector<float> x (4096);
            auto u = scale * (2.0f * random.nextFloat() - 1.0f);

            for (auto& sample : x)
            {
                u += step * (2.0f * random.nextFloat() - 1.0f) + (random.nextInt (200) == 0 ? -u : 0.0f);
                sample = u / SaturationCurves::hardGain (1.0f, 0.0f);
            }

            const auto y = hardAntialiased (x, 1.0f, 0.0f, 512);
            auto previous = 0.0;
            auto worst = 0.0;

            for (size_t i = 0; i < x.size(); ++i)
            {
                const auto current = static_cast<double> (x[i] * SaturationCurves::hardGain (1.0f, 0.0f));
                ASSERT_TRUE (std::isfinite (y[i]));
                worst = std::max (worst, std::abs (y[i] - 0.8 * hardMeanExact (previous, current)));
                previous = current;
            }

            EXPECT_LE (worst, 5.0e-5) << "inputs up to " << scale << ", steps of " << step;
        }
    }
}

// Where successive inputs are equal or nearly so the output is the plain curve at their
// midpoint: on a constant, a slow ramp and a step.
TEST (HardAntiderivative, NearlyEqualInputsTakeTheCurveAtTheirMidpoint)
{
    const auto h = 0.55f, m = 0.3f;

    // A constant: every output after the first is the plain curve.
    {
        const auto y = hardAntialiased (std::vector<float> (600, 0.0123f), h, m, 128);

        for (size_t i = 1; i < y.size(); ++i)
            ASSERT_NEAR (y[i], SaturationCurves::hardCurve (0.0123f, h, m), 1.0e-7f) << i;
    }

    // A slow ramp through the steep middle of the curve: far closer steps than the threshold.
    {
        std::vector<float> x (2000);

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = -0.02f + 4.0e-5f * static_cast<float> (i);

        const auto y = hardAntialiased (x, h, m, 300);

        for (size_t i = 1; i < y.size(); ++i)
            ASSERT_NEAR (y[i], SaturationCurves::hardCurve (0.5f * (x[i - 1] + x[i]), h, m), 2.0e-5f) << i;
    }

    // A step: before it silence, at it the mean over the jump, after it the curve at the new
    // value.
    {
        std::vector<float> x (400, 0.0f);
        std::fill (x.begin() + 150, x.end(), 0.3f);
        const auto y = hardAntialiased (x, h, m, 100);
        const auto u1 = static_cast<double> (0.3f * SaturationCurves::hardGain (h, m));

        for (size_t i = 0; i < 150; ++i)
            ASSERT_EQ (y[i], 0.0f) << i;

        EXPECT_NEAR (y[150], 0.8 * hardMeanExact (0.0, u1), 5.0e-5);

        for (size_t i = 151; i < y.size(); ++i)
            ASSERT_NEAR (y[i], SaturationCurves::hardCurve (0.3f, h, m), 1.0e-7f) << i;
    }
}

// The colouring at 4x is the host-rate colouring applied to every oversampled sample, each with
// its host sample's amount and reduction; where the amount is zero nothing changes.
TEST (HighQuality, OversampledColouringIsTheColouringAtEverySample)
{
    constexpr int numHost = 300;
    juce::Random random (5);
    std::vector<float> amounts (numHost), reductions (numHost);
    std::vector<std::vector<float>> rows (4, std::vector<float> (numHost));

    for (int i = 0; i < numHost; ++i)
    {
        amounts[(size_t) i] = i % 7 == 0 ? 0.0f : random.nextFloat();
        reductions[(size_t) i] = 20.0f * random.nextFloat() - 0.05f;
    }

    for (auto& row : rows)
        for (auto& s : row)
            s = 2.0f * random.nextFloat() - 1.0f;

    auto gains = reductions;
    GlueCurves::reductionGainRun (gains.data(), numHost);
    std::vector<float> linear (numHost), curve (numHost);
    GlueCurves::colourFactorsRun (linear.data(), curve.data(), amounts.data(), gains.data(), numHost);

    for (const auto& row : rows)
    {
        std::vector<float> coloured (numHost);
        GlueCurves::colourRunWithFactors (coloured.data(), row.data(), amounts.data(), linear.data(), curve.data(), numHost);

        for (size_t i = 0; i < (size_t) numHost; ++i)
        {
            if (amounts[i] > 0.0f)
                ASSERT_NEAR (coloured[i], GlueCurves::colour (row[i], amounts[i], reductions[i]), 2.0e-6f) << i;
            else
                ASSERT_EQ (coloured[i], row[i]) << i;
        }
    }
}

// The latency is the wet path's real delay in whole samples, at every rate and for every mode
// (the mean over a step of SOFT, HARD and WARM and TUBE's doubler add less than half a sample),
// and the dry copy waits as long; standard stays at 4.
TEST (HighQuality, LatencyIsTheWetPathsOwnInWholeSamples)
{
    std::optional<int> highLatency;

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto quality : { EngineQuality::standard, EngineQuality::high })
        {
            VelmorSaturatorAudioProcessor processor;
            setQuality (processor, quality);
            processor.prepareToPlay (sampleRate, 256);
            const auto latency = processor.getLatencySamples();

            TessunEngine engine (quality);
            EXPECT_EQ (engine.prepare ({ sampleRate, 256, 2 }), latency);
            EXPECT_EQ (engine.getDryDelaySamples(), latency);

            for (int mode = 0; mode < SaturationModes::count; ++mode)
                EXPECT_NEAR (engine.getExactWetLatency (mode), latency, 0.5) << nameOf (quality) << ", " << nameOfMode (mode) << ", " << sampleRate;

            if (quality == EngineQuality::standard)
                EXPECT_EQ (latency, 4) << sampleRate;
            else
                EXPECT_EQ (latency, highLatency.value_or (latency)) << sampleRate;

            if (quality == EngineQuality::high)
                highLatency = latency;
        }
    }

    EXPECT_GT (highLatency.value_or (0), 4);
}

// Standard is the default, and a processor that ran in high and was prepared again in standard
// sounds exactly as one that never left it.
// The glue is off here, since its detector is the one state that prepare leaves as it was.
TEST (HighQuality, StandardIsTheDefaultAndComesBackBitForBit)
{
    const Settings settings { { Params::ID_SATURATION_MODE, 1.0f }, { Params::ID_SATURATION, 0.8f }, { Params::ID_ANALOG, 0.0f }, { Params::ID_TONE, 3.0f }, { Params::ID_MIX, 0.7f } };
    const auto input = makeNoise (2, 8192, 0.6f, 77);
    Host fresh, switched;
    EXPECT_EQ (fresh.processor.getEngineQuality(), EngineQuality::standard);

    for (const auto& [id, value] : settings)
    {
        fresh.set (id, value);
        switched.set (id, value);
    }

    setQuality (switched.processor, EngineQuality::high);
    switched.prepare();
    auto inHigh = input;
    switched.render (inHigh);

    const auto highLatency = switched.processor.getLatencySamples();
    setQuality (switched.processor, EngineQuality::standard);
    switched.prepare();
    EXPECT_EQ (switched.processor.getLatencySamples(), 4);

    fresh.prepare();
    auto a = input, b = input;
    fresh.render (a);
    switched.render (b);
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);

    // And high was not standard: the two differ well beyond rounding, latencies aside.
    EXPECT_GT (maxAbsDifference (inHigh, a, highLatency, 4), 1.0e-3f);
}

// The standard chain's soft ceiling keeps its output below full scale. In high the ceiling does
// the same at 4x, but the band-limited result of a bent waveform peaks higher: at default settings
// and saturation 1, a -3 dBFS sine stays below 1.4 and dense noise below 2.2.
TEST (HighQuality, PeaksAfterTheOversampledCeilingStayBounded)
{
    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        for (const auto quality : { EngineQuality::standard, EngineQuality::high })
        {
            Host host (1, rate, 512);
            setQuality (host.processor, quality);
            host.set (Params::ID_SATURATION_MODE, static_cast<float> (mode));
            host.set (Params::ID_SATURATION, 1.0f);
            host.prepare();

            auto sines = makeSine (1, 24000, 7001.0, rate, juce::Decibels::decibelsToGain (-3.0f));
            auto noise = makeNoise (1, 24000, juce::Decibels::decibelsToGain (-3.0f));
            host.render (sines);
            host.render (noise);
            const auto high = quality == EngineQuality::high;
            EXPECT_LT (sines.getMagnitude (0, 0, 24000), high ? 1.4f : 1.0f) << nameOfMode (mode) << ", " << nameOf (quality);
            EXPECT_LT (noise.getMagnitude (0, 0, 24000), high ? 2.2f : 1.0f) << nameOfMode (mode) << ", " << nameOf (quality);
        }
    }
}

// The hostile samples of the processor's fuzz target, in every mode, mono and stereo: the output
// stays finite, and clean audio after them sounds again.
TEST (HighQuality, HostileInputsGiveFiniteOutput)
{
    for (const auto channels : { 1, 2 })
    {
        for (int mode = 0; mode < SaturationModes::count; ++mode)
        {
            Host host (channels, rate, 128);
            setQuality (host.processor, EngineQuality::high);
            host.set (Params::ID_SATURATION_MODE, static_cast<float> (mode));
            host.set (Params::ID_SATURATION, 1.0f);
            host.set (Params::ID_ANALOG, 1.0f);
            host.prepare();

            for (const auto hostile : hostileSamples)
            {
                auto buffer = makeSine (channels, 512, 440.0, rate, 0.5f);
                buffer.setSample (0, 200, hostile);
                host.render (buffer);
                EXPECT_TRUE (allFinite (buffer)) << nameOfMode (mode) << ", " << hostile << ", " << channels << " channel(s)";

                auto clean = makeSine (channels, 4096, 440.0, rate, 0.5f);
                host.render (clean);
                EXPECT_TRUE (allFinite (clean));
                EXPECT_GT (clean.getMagnitude (0, 2048, 2048), 0.1f) << nameOfMode (mode) << ", after " << hostile;
            }
        }
    }
}

// A state restored in the other quality is a new start, not a switch while playing: the host hears
// the new latency as the state arrives, before any block, and the next block plays the restored
// quality without a crossfade, exactly as a processor that ran in it all along and got the same
// state.
TEST (HighQuality, AStateRestoredInTheOtherQualityTakesItAtOnce)
{
    Host source;
    source.set (Params::ID_SATURATION, 0.9f);
    source.set (Params::ID_SATURATION_MODE, 3.0f);
    setQuality (source.processor, EngineQuality::high);
    juce::MemoryBlock state;
    source.processor.getStateInformation (state);

    Host fromStandard, inHigh;
    setQuality (inHigh.processor, EngineQuality::high);
    fromStandard.prepare();
    inHigh.prepare();
    const auto highLatency = inHigh.processor.getLatencySamples();
    ASSERT_EQ (fromStandard.processor.getLatencySamples(), 4);

    for (auto* host : { &fromStandard, &inHigh })
        host->processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_EQ (fromStandard.processor.getLatencySamples(), highLatency);
    EXPECT_EQ (fromStandard.processor.getEngineQuality(), EngineQuality::high);

    auto a = makeNoise (2, 4096, 0.5f, 3), b = a;
    fromStandard.render (a);
    inHigh.render (b);
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
}
