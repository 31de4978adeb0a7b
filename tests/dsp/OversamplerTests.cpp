#include "dsp/HalfBandDoubler.h"
#include "dsp/HalfBandDownsampler.h"
#include "dsp/LinearPhaseUpsampler.h"
#include "dsp/PolyphaseOversampler.h"
#include "tests/TestHelpers.h"

#include <complex>
#include <cstring>
#include <functional>

using namespace testing_helpers;

namespace
{
using Reference = juce::dsp::Oversampling<float>;

Reference makeReference()
{
    return Reference (2, 2, Reference::filterHalfBandPolyphaseIIR, true, false);
}

constexpr int signalLength = 4096;

struct Signal
{
    const char* name;
    std::function<float (int channel, int i, double rate)> sample;
};

const std::vector<Signal>& signals()
{
    static const std::vector<Signal> all {
        { "noise", [] (int c, int i, double)
          { return juce::Random ((c + 1) * 100003 + i).nextFloat() * 2.0f - 1.0f; } },
        { "full-scale sine", [] (int c, int i, double rate)
          { return static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate + c)); } },
        { "sine near Nyquist", [] (int c, int i, double rate)
          { return 0.9f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 0.49 * rate * i / rate + c)); } },
        { "silence, then signal", [] (int c, int i, double rate)
          { return i < 1500 ? 0.0f : 0.7f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 3000.0 * i / rate + c)); } },
        { "signal, then silence", [] (int c, int i, double rate)
          { return i >= 300 ? 0.0f : 0.7f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 5000.0 * i / rate + c)); } },
        { "around the snapping threshold", [] (int c, int i, double)
          { return (juce::Random (i * 7 + c).nextFloat() - 0.5f) * (i % 3 == 0 ? 4.0e-8f : 3.0e-8f); } },
        { "denormal range", [] (int c, int i, double)
          { return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * static_cast<float> (1 + (i * 31 + c) % 5000); } },
        { "impulses", [] (int c, int i, double)
          { return i % 701 == c * 50 ? 1.0f : 0.0f; } },
        { "plus and minus 1e4", [] (int c, int i, double)
          { return (juce::Random (i + c * 17).nextBool() ? 1.0e4f : -1.0e4f); } },
    };
    return all;
}

juce::AudioBuffer<float> render (const Signal& signal, int numChannels, double rate)
{
    juce::AudioBuffer<float> buffer (numChannels, signalLength);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < signalLength; ++i)
            buffer.setSample (c, i, signal.sample (c, i, rate));

    return buffer;
}

std::vector<int> blockPattern (int kind)
{
    if (kind > 0)
        return { kind };

    // A host that changes its block size all the time.
    juce::Random random (42);
    std::vector<int> sizes;

    for (int total = 0; total < signalLength;)
        total += sizes.emplace_back (1 + random.nextInt (600));

    return sizes;
}

bool sameBits (const float* a, const float* b, size_t n)
{
    return std::memcmp (a, b, n * sizeof (float)) == 0;
}

// Runs the same signal through both, block by block, shaping the oversampled samples in between
// (the same way on both sides), and compares every oversampled and every output sample.
::testing::AssertionResult runsIdentically (PolyphaseOversampler::Kernel kernel, const juce::AudioBuffer<float>& input, const std::vector<int>& sizes, int maxBlock)
{
    auto reference = makeReference();
    PolyphaseOversampler ours (kernel);
    reference.initProcessing (static_cast<size_t> (maxBlock));
    ours.initProcessing (static_cast<size_t> (maxBlock));

    auto expected = input;
    auto actual = input;
    const auto numChannels = static_cast<size_t> (input.getNumChannels());
    size_t block = 0;
    auto wasReset = false;

    for (int start = 0, n = 0; start < input.getNumSamples(); start += n, ++block)
    {
        n = juce::jmin (sizes[block % sizes.size()], maxBlock, input.getNumSamples() - start);

        // Halfway through, both are reset.
        if (start >= input.getNumSamples() / 2 && ! std::exchange (wasReset, true))
        {
            reference.reset();
            ours.reset();
        }

        auto expectedBlock = juce::dsp::AudioBlock<float> (expected).getSubBlock ((size_t) start, (size_t) n);
        auto actualBlock = juce::dsp::AudioBlock<float> (actual).getSubBlock ((size_t) start, (size_t) n);
        auto expectedUp = reference.processSamplesUp (expectedBlock);
        auto actualUp = ours.processSamplesUp (actualBlock);

        if (actualUp.getNumChannels() != numChannels || actualUp.getNumSamples() != expectedUp.getNumSamples())
            return ::testing::AssertionFailure() << "oversampled block has the wrong shape at " << start;

        for (size_t c = 0; c < numChannels; ++c)
        {
            if (! sameBits (expectedUp.getChannelPointer (c), actualUp.getChannelPointer (c), expectedUp.getNumSamples()))
                return ::testing::AssertionFailure() << "oversampled channel " << c << " differs in the block at " << start << " (" << n << " samples)";

            for (size_t i = 0; i < expectedUp.getNumSamples(); ++i)
            {
                expectedUp.getChannelPointer (c)[i] = std::tanh (expectedUp.getChannelPointer (c)[i]);
                actualUp.getChannelPointer (c)[i] = std::tanh (actualUp.getChannelPointer (c)[i]);
            }
        }

        reference.processSamplesDown (expectedBlock);
        ours.processSamplesDown (actualBlock);

        for (size_t c = 0; c < numChannels; ++c)
            if (! sameBits (expectedBlock.getChannelPointer (c), actualBlock.getChannelPointer (c), (size_t) n))
                return ::testing::AssertionFailure() << "output channel " << c << " differs in the block at " << start << " (" << n << " samples)";
    }

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (PolyphaseOversampler, SameLatencyAndFactorAsTheReference)
{
    const auto reference = makeReference();
    const PolyphaseOversampler ours;
    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
    EXPECT_EQ (ours.getOversamplingFactor(), reference.getOversamplingFactor());
    EXPECT_EQ (juce::roundToInt (ours.getLatencyInSamples()), 4);
}

// Every signal, block pattern, rate and layout, both kernels, with and without flushing of
// denormals: the same bits as the reference, up and down.
TEST (PolyphaseOversampler, BitIdenticalToTheReference)
{
    for (const auto kernel : { PolyphaseOversampler::Kernel::vector, PolyphaseOversampler::Kernel::scalar })
    {
        for (const auto flushDenormals : { true, false })
        {
            std::optional<juce::ScopedNoDenormals> noDenormals;

            if (flushDenormals)
                noDenormals.emplace();

            for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            {
                for (const auto& signal : signals())
                {
                    for (const auto numChannels : { 1, 2 })
                    {
                        const auto input = render (signal, numChannels, rate);

                        for (const auto pattern : { 1, 7, 64, 512, 4096, 0 })
                        {
                            const auto sizes = blockPattern (pattern);
                            const auto maxBlock = *std::max_element (sizes.begin(), sizes.end());
                            EXPECT_TRUE (runsIdentically (kernel, input, sizes, maxBlock))
                                << signal.name << ", " << rate << " Hz, " << numChannels << " channel(s), blocks of "
                                << (pattern > 0 ? juce::String (pattern) : juce::String ("mixed sizes"))
                                << (kernel == PolyphaseOversampler::Kernel::vector ? ", vector" : ", scalar")
                                << (flushDenormals ? ", denormals flushed" : "");
                        }
                    }
                }
            }
        }
    }
}

namespace
{
// Runs the doubler over the input in blocks of the given sizes, shaping the rows of the doubled
// signal with shape (row, value): row 0 holds the new samples, row 1 the given ones.
juce::AudioBuffer<float> throughDoubler (juce::AudioBuffer<float> signal, const std::vector<int>& sizes, float (*shape) (int row, float))
{
    HalfBandDoubler doubler;
    doubler.prepare (static_cast<size_t> (*std::max_element (sizes.begin(), sizes.end())));

    for (int start = 0, n = 0, block = 0; start < signal.getNumSamples(); start += n, ++block)
    {
        n = juce::jmin (sizes[(size_t) block % sizes.size()], signal.getNumSamples() - start);
        auto range = juce::dsp::AudioBlock<float> (signal).getSubBlock ((size_t) start, (size_t) n);
        auto row = 0;
        doubler.process (range, [&] (float* samples, int numSamples)
                         {
                             for (int i = 0; i < numSamples; ++i)
                                 samples[i] = shape (row, samples[i]);

                             row = 1 - row; });
    }

    return signal;
}

float tanhShape (int, float x)
{
    return std::tanh (3.0f * x);
}

float identity (int, float x)
{
    return x;
}

} // namespace

// The phase delays of JUCE's own designs give the reference oversampler's latency, so delays
// worked out the same way (the glue's way down) are right too.
TEST (PolyphaseOversampler, StageDelaysAddUpToTheReferenceLatency)
{
    using Stage = PolyphaseOversampler::Stage;
    const auto stage1 = 0.5f * (Stage::design (0.05f, -90.0f).delayAtDc() + Stage::design (0.06f, -75.0f).delayAtDc());
    const auto stage2 = 0.25f * (Stage::design (0.10f, -80.0f).delayAtDc() + Stage::design (0.12f, -65.0f).delayAtDc());
    EXPECT_NEAR (stage1 + stage2, makeReference().getLatencyInSamples(), 1.0e-4f);
}

// Measured: a slow sine through the doubler comes out as late as it says.
TEST (HalfBandDoubler, DelaysAsItReports)
{
    const auto rate = 192000.0, frequency = 300.0;
    const auto sine = makeSine (1, 16384, frequency, rate, 0.5f);
    const auto output = throughDoubler (sine, { 512 }, identity);
    const auto phase = [&] (const juce::AudioBuffer<float>& b)
    {
        std::complex<double> sum;

        for (int i = 16384 - 7680; i < 16384; ++i) // twelve whole periods
            sum += static_cast<double> (b.getSample (0, i)) * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / rate);

        return std::arg (sum);
    };
    const auto delay = std::remainder (phase (sine) - phase (output), juce::MathConstants<double>::twoPi) / (juce::MathConstants<double>::twoPi * frequency / rate);
    EXPECT_NEAR (delay, HalfBandDoubler().getLatencyInSamples(), 0.01);
}

// Through the host band (to 24 kHz at 4x of 48 kHz) the round trip stays within 0.08 dB. The
// images the way up leaves, and what the way down lets fold back onto a tone, fall away with the
// tone's frequency: 45 dB down at the band's top, 100 dB at 5 kHz.
TEST (HalfBandDoubler, FlatBandAndImagesThatFallAwayBelowTheTop)
{
    const auto rate = 192000.0, doubled = 2.0 * rate;
    constexpr int length = 16384, measured = 7680; // a whole number of periods of every frequency here

    for (const auto& [frequency, rejection] : { std::pair { 5000.0, -100.0 }, { 12000.0, -68.0 }, { 20000.0, -50.0 }, { 24000.0, -45.0 } })
    {
        const auto sine = makeSine (1, length, frequency, rate, 0.5f);
        const auto passed = throughDoubler (sine, { 256 }, identity);
        EXPECT_NEAR (gainDb (toneAmplitude (passed.getReadPointer (0), length - measured, length, frequency, rate), 0.5), 0.0, 0.08) << frequency << " Hz";

        // The doubled signal as the curve sees it: its image of the tone at the doubled rate.
        HalfBandDoubler doubler;
        doubler.prepare (length);
        std::vector<float> rows[2], interleaved (2 * length);
        auto copy = sine;
        auto copyBlock = juce::dsp::AudioBlock<float> (copy);
        auto row = 0;
        doubler.process (copyBlock, [&] (float* samples, int numSamples)
                         { rows[row++].assign (samples, samples + numSamples); });

        for (int i = 0; i < length; ++i)
        {
            interleaved[2 * (size_t) i] = rows[0][(size_t) i];
            interleaved[2 * (size_t) i + 1] = rows[1][(size_t) i];
        }

        EXPECT_LT (gainDb (toneAmplitude (interleaved.data(), 2 * (length - measured), 2 * length, rate - frequency, doubled), 0.5), rejection) << frequency << " Hz, image";

        // A tone at the doubled rate that folds onto the tone's frequency on the way down.
        HalfBandDoubler folding;
        folding.prepare (length);
        auto silence = juce::AudioBuffer<float> (1, length);
        silence.clear();
        auto silenceBlock = juce::dsp::AudioBlock<float> (silence);
        row = 0;
        folding.process (silenceBlock, [&, folded = rate - frequency] (float* samples, int numSamples)
                         {
                             for (int i = 0; i < numSamples; ++i)
                                 samples[i] = 0.5f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * folded * (2 * i + row) / doubled));

                             ++row; });
        EXPECT_LT (gainDb (toneAmplitude (silence.getReadPointer (0), length - measured, length, frequency, rate), 0.5), rejection) << frequency << " Hz, folded back";
    }
}

// Block by block against the plain form over the whole signal, over signals, block patterns and
// layouts: the same sums in the same order, so the same output.
TEST (HalfBandDoubler, EqualsItsPlainForm)
{
    for (const auto& signal : signals())
    {
        for (const auto numChannels : { 1, 2 })
        {
            const auto input = render (signal, numChannels, 192000.0);

            for (const auto pattern : { 1, 31, 32, 33, 512, 0 })
            {
                const auto output = throughDoubler (input, blockPattern (pattern), tanhShape);

                for (int c = 0; c < numChannels; ++c)
                {
                    const auto expected = HalfBandDoubler::reference (std::vector<float> (input.getReadPointer (c), input.getReadPointer (c) + signalLength), [] (float x)
                                                                      { return tanhShape (0, x); });
                    EXPECT_TRUE (sameBits (expected.data(), output.getReadPointer (c), expected.size())) << signal.name << ", channel " << c << ", blocks " << pattern;
                }
            }
        }
    }
}

namespace
{
// Runs the signal through the linear-phase upsampler in blocks of the given sizes.
juce::AudioBuffer<float> upsampleLinearPhase (const juce::AudioBuffer<float>& input, const std::vector<int>& sizes)
{
    LinearPhaseUpsampler upsampler;
    upsampler.prepare (static_cast<size_t> (*std::max_element (sizes.begin(), sizes.end())));
    juce::AudioBuffer<float> output (input.getNumChannels(), 4 * input.getNumSamples());

    for (int start = 0, n = 0, block = 0; start < input.getNumSamples(); start += n, ++block)
    {
        n = juce::jmin (sizes[(size_t) block % sizes.size()], input.getNumSamples() - start);

        // Row p of the block holds its oversampled samples 4i + p.
        for (int c = 0; c < input.getNumChannels(); ++c)
        {
            const auto rows = upsampler.process (c, input.getReadPointer (c, start), n);

            for (int i = 0; i < n; ++i)
                for (int p = 0; p < 4; ++p)
                    output.setSample (c, 4 * (start + i) + p, rows[(size_t) p][i]);
        }
    }

    return output;
}

// The plain form: each stage puts a zero between the samples, doubles them and convolves with the
// whole half-band lowpass, in double precision.
std::vector<double> interpolateByConvolution (const std::vector<double>& x, HalfBandFir::Design design)
{
    const auto lowpass = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (design.transitionWidth, design.stopbandDb);
    const auto* h = lowpass->getRawCoefficients();
    const auto numTaps = static_cast<int> (lowpass->getFilterOrder()) + 1;
    std::vector<double> y (2 * x.size(), 0.0);

    for (size_t n = 0; n < y.size(); ++n)
        for (int m = 0; m < numTaps && m <= (int) n; ++m)
            if ((n - (size_t) m) % 2 == 0)
                y[n] += 2.0 * h[m] * x[(n - (size_t) m) / 2];

    return y;
}
} // namespace

// The interpolators against the whole convolution they stand for, over signals, block patterns and
// layouts: the same output sample for sample.
TEST (LinearPhaseUpsampler, EqualsTheConvolutionItStandsFor)
{
    for (const auto& signal : signals())
    {
        for (const auto numChannels : { 1, 2 })
        {
            const auto input = render (signal, numChannels, 48000.0);

            for (const auto pattern : { 1, 37, 512, 0 })
            {
                const auto output = upsampleLinearPhase (input, blockPattern (pattern));

                for (int c = 0; c < numChannels; ++c)
                {
                    std::vector<double> x (input.getReadPointer (c), input.getReadPointer (c) + signalLength);
                    const auto expected = interpolateByConvolution (interpolateByConvolution (x, LinearPhaseUpsampler::firstDesign), LinearPhaseUpsampler::secondDesign);
                    auto worst = 0.0, peak = 0.0;

                    for (size_t i = 0; i < expected.size(); ++i)
                    {
                        worst = std::max (worst, std::abs (output.getSample (c, (int) i) - expected[i]));
                        peak = std::max (peak, std::abs (expected[i]));
                    }

                    EXPECT_LE (worst, 2.0e-6 * std::max (1.0, peak)) << signal.name << ", channel " << c << ", blocks " << pattern;
                }
            }
        }
    }
}

// The rows, interleaved, against the plain interpolators one after the other over the whole
// signal: the same sums in the same order, so the same bits, over signals, block patterns and
// layouts.
TEST (LinearPhaseUpsampler, RowsEqualThePlainInterpolators)
{
    const LinearPhaseUpsampler stages;

    for (const auto& signal : signals())
    {
        for (const auto numChannels : { 1, 2 })
        {
            const auto input = render (signal, numChannels, 48000.0);

            for (const auto pattern : { 1, 31, 32, 33, 512, 0 })
            {
                const auto output = upsampleLinearPhase (input, blockPattern (pattern));

                for (int c = 0; c < numChannels; ++c)
                {
                    const std::vector<float> x (input.getReadPointer (c), input.getReadPointer (c) + signalLength);
                    const auto expected = LinearPhaseUpsampler::interpolate (stages.second, LinearPhaseUpsampler::interpolate (stages.first, x));
                    EXPECT_TRUE (sameBits (expected.data(), output.getReadPointer (c), expected.size())) << signal.name << ", channel " << c << ", blocks " << pattern;
                }
            }
        }
    }
}

// Every frequency of the band comes out equally late (the delay the latency states) and at the
// same level; the images above the band stay 78 dB down (the designs ask for 80).
TEST (LinearPhaseUpsampler, LinearPhaseFlatBandAndQuietImages)
{
    const auto rate = 48000.0, rate4 = 4.0 * rate;
    constexpr int length = 9600; // a whole number of periods of every frequency here
    const LinearPhaseUpsampler upsampler;

    for (const auto frequency : { 100.0, 1000.0, 5000.0, 12000.0, 17000.0, 20000.0 })
    {
        const auto sine = makeSine (1, length, frequency, rate, 0.5f);
        const auto output = upsampleLinearPhase (sine, { 480 });
        const auto start = 4 * length / 2, end = 4 * length;

        const auto phaseOf = [] (const float* samples, int from, int to, double f, double sampleRate)
        {
            std::complex<double> sum;

            for (int i = from; i < to; ++i)
                sum += static_cast<double> (samples[i]) * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * i / sampleRate);

            return std::arg (sum);
        };

        // The output's phase, against the input's at the same instants, as a delay in host samples.
        const auto turn = std::remainder (phaseOf (sine.getReadPointer (0), length / 2, length, frequency, rate) - phaseOf (output.getReadPointer (0), start, end, frequency, rate4), juce::MathConstants<double>::twoPi);
        const auto cycles = std::round ((upsampler.getLatencyInSamples() * frequency / rate) - turn / juce::MathConstants<double>::twoPi);
        const auto delay = (turn / juce::MathConstants<double>::twoPi + cycles) * rate / frequency;
        EXPECT_NEAR (delay, upsampler.getLatencyInSamples(), 1.0e-3) << frequency << " Hz";

        EXPECT_NEAR (gainDb (toneAmplitude (output.getReadPointer (0), start, end, frequency, rate4), 0.5), 0.0, 0.002) << frequency << " Hz";

        for (const auto image : { rate - frequency, rate + frequency, 2.0 * rate - frequency })
            EXPECT_LT (gainDb (toneAmplitude (output.getReadPointer (0), start, end, image, rate4), 0.5), -78.0) << frequency << " Hz, image at " << image;
    }
}

namespace
{
// Runs a 4x signal through the glue's way down in blocks of the given sizes, its rows cut from it.
juce::AudioBuffer<float> downsampleRows (const juce::AudioBuffer<float>& input4, const std::vector<int>& sizes, HalfBandDownsampler::Kernel kernel)
{
    HalfBandDownsampler downsampler (kernel);
    downsampler.prepare (static_cast<size_t> (*std::max_element (sizes.begin(), sizes.end())));
    const auto numChannels = input4.getNumChannels();
    juce::AudioBuffer<float> output (numChannels, input4.getNumSamples() / 4);

    for (int start = 0, n = 0, block = 0; start < output.getNumSamples(); start += n, ++block)
    {
        n = juce::jmin (sizes[(size_t) block % sizes.size()], output.getNumSamples() - start);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto rows = downsampler.getRows (c, n);

            for (int i = 0; i < n; ++i)
                for (int p = 0; p < 4; ++p)
                    rows[(size_t) p][i] = input4.getSample (c, 4 * (start + i) + p);
        }

        float* out[2] { output.getWritePointer (0, start), output.getWritePointer (numChannels - 1, start) };
        downsampler.process (out, numChannels, n);
    }

    return output;
}
} // namespace

// The four-lane kernel against the plain per-channel kernel: the same arithmetic but for the
// grouping of two steps, so equal to rounding, over signals, block patterns and layouts.
TEST (HalfBandDownsampler, LanesMatchThePlainKernel)
{
    for (const auto& signal : signals())
    {
        for (const auto numChannels : { 1, 2 })
        {
            const auto input = render (signal, numChannels, 192000.0);

            for (const auto pattern : { 1, 3, 4, 5, 256, 0 })
            {
                const auto sizes = blockPattern (pattern);
                const auto lanes = downsampleRows (input, sizes, HalfBandDownsampler::Kernel::vector);
                const auto plain = downsampleRows (input, sizes, HalfBandDownsampler::Kernel::scalar);
                auto worst = 0.0f, peak = 0.0f;

                for (int c = 0; c < numChannels; ++c)
                {
                    for (int i = 0; i < plain.getNumSamples(); ++i)
                    {
                        worst = juce::jmax (worst, std::abs (lanes.getSample (c, i) - plain.getSample (c, i)));
                        peak = juce::jmax (peak, std::abs (plain.getSample (c, i)));
                    }
                }

                EXPECT_LE (worst, 1.0e-6f * juce::jmax (1.0f, peak)) << signal.name << ", " << numChannels << " channel(s), blocks " << pattern;
            }
        }
    }
}

// Through the band (to 20 kHz at a 48 kHz host) flat to 0.001 dB and as late as it says; what
// lies above the host rate's Nyquist frequency and would fold onto the band, from 28 kHz on,
// stays 60 dB down.
TEST (HalfBandDownsampler, FlatBandAsLateAsItSaysAndNoFoldBack)
{
    const auto rate = 48000.0, rate4 = 4.0 * rate;
    constexpr int length = 9600, measured = 4800; // whole numbers of periods of every frequency here
    const HalfBandDownsampler downsampler;

    for (const auto frequency : { 100.0, 1000.0, 5000.0, 12000.0, 20000.0 })
    {
        const auto sine = makeSine (1, 4 * length, frequency, rate4, 0.5f);
        const auto output = downsampleRows (sine, { 480 }, HalfBandDownsampler::Kernel::vector);
        EXPECT_NEAR (gainDb (toneAmplitude (output.getReadPointer (0), length - measured, length, frequency, rate), 0.5), 0.0, 0.001) << frequency << " Hz";

        std::complex<double> in, out;

        for (int i = length - measured; i < length; ++i)
        {
            const auto rotor = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / rate);
            in += static_cast<double> (sine.getSample (0, 4 * i)) * rotor;
            out += static_cast<double> (output.getSample (0, i)) * rotor;
        }

        // Low tones only: their phase pins the delay down to well within a cycle.
        if (frequency <= 1000.0)
        {
            EXPECT_NEAR (std::remainder (std::arg (in) - std::arg (out), juce::MathConstants<double>::twoPi) / (juce::MathConstants<double>::twoPi * frequency / rate), downsampler.getLatencyInSamples(), 0.01) << frequency << " Hz";
        }
    }

    for (const auto above : { 28000.0, 36000.0, 47000.0, 60000.0, 80000.0, 95000.0 })
    {
        const auto sine = makeSine (1, 4 * length, above, rate4, 0.5f);
        const auto output = downsampleRows (sine, { 480 }, HalfBandDownsampler::Kernel::vector);
        const auto folded = std::abs (std::remainder (above, rate));
        EXPECT_LT (gainDb (toneAmplitude (output.getReadPointer (0), length - measured, length, folded, rate), 0.5), -60.0) << above << " Hz";
    }
}
