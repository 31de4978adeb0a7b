#include "dsp/PolyphaseOversampler.h"
#include "tests/TestHelpers.h"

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
