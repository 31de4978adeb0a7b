/*
 * Pins down the small building blocks in isolation: a linear ramp, a DC-blocking filter, a filter
 * that must match JUCE's bit for bit, a whole-sample delay and a waveshaper. Audio goes through
 * them in place, in several tests cut into uneven pieces, so that state carried between calls is
 * tested along with the arithmetic. Expected values come from closed formulas, from impulses whose
 * landing place is known, or from JUCE's own filters run on the same input.
 */
#include "dsp/zelk/DCFilter.h"
#include "dsp/zelk/DelaySimple.h"
#include "dsp/zelk/IIRFilterPair.h"
#include "dsp/zelk/RamperLinear.h"
#include "dsp/zelk/SaturatorVelmor.h"
#include "tests/TestHelpers.h"

using namespace testing_helpers;

namespace
{
juce::dsp::ProcessSpec specFor (double rate, int channels, int block = 4096)
{
    return { rate, static_cast<juce::uint32> (block), static_cast<juce::uint32> (channels) };
}
} // namespace

TEST (RamperLinear, StepsLandExactlyOnTheTarget)
{
    const struct
    {
        float step, start, target;
        std::vector<float> expected;
    } cases[] {
        { 0.1f, 0.0f, 0.25f, { 0.1f, 0.2f, 0.25f, 0.25f } },
        { 0.1f, 0.0f, 0.05f, { 0.05f, 0.05f } },
        { 0.5f, 2.0f, 1.0f, { 1.5f, 1.0f, 1.0f } },
        { 0.1f, 0.3f, 0.3f, { 0.3f, 0.3f } },
    };

    for (const auto& c : cases)
    {
        zelk::RamperLinear ramper (c.step);
        // The start value goes in before the target, because setTarget works out the direction
        // from where the ramper stands. In the first case 0.2 + 0.1 would pass 0.25, so the third
        // step stops at the target and the fourth stays there.
        ramper.current = c.start;
        ramper.setTarget (c.target);

        for (const auto expected : c.expected)
            EXPECT_FLOAT_EQ (ramper.getNext(), expected);
    }

    // Ten float additions of 0.1f come to 1.0000001, so the exact comparison holds only if the
    // last step is cut to the target.
    zelk::RamperLinear toOne (0.1f);
    toOne.setTarget (1.0f);
    for (int i = 0; i < 9; ++i)
        toOne.getNext();
    EXPECT_EQ (toOne.getNext(), 1.0f);
}

TEST (RamperLinear, NewTargetMidRampRecomputesDirection)
{
    zelk::RamperLinear ramper (0.1f);
    ramper.setTarget (1.0f);
    ramper.getNext();
    ramper.getNext();
    ramper.getNext();
    // Three steps have brought the value to 0.3. The ramp turns from there without a jump: down to
    // 0.2, then up again to 0.3 for the target 0.5.
    ramper.setTarget (0.0f);
    EXPECT_EQ (ramper.direction, -1.0f);
    EXPECT_NEAR (ramper.getNext(), 0.2f, 1e-6f);
    ramper.setTarget (0.5f);
    EXPECT_EQ (ramper.direction, 1.0f);
    EXPECT_NEAR (ramper.getNext(), 0.3f, 1e-6f);
}

TEST (DCFilter, RemovesDcAndPassesAudio)
{
    zelk::DCFilter filter;
    filter.prepare (specFor (48000.0, 2));

    // A step: the first output is 1 / (n + 1), then it decays towards zero.
    juce::AudioBuffer<float> step (2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (step.getWritePointer (c), 1.0f, step.getNumSamples());
    processRange (filter, step, 0, 48000);

    // The corner is 20 Hz: 62.831856 is pi * 20, and the tangent is the usual prewarping of the
    // bilinear transform. At 48 kHz n is about 0.00131, which makes the first output 0.9987.
    const auto n = std::tan (62.831856f / 48000.0f);
    EXPECT_FLOAT_EQ (step.getSample (0, 0), 1.0f / (n + 1.0f));
    // Single precision leaves a dead band of about 1e-5 (-99 dBFS) under a constant input.
    EXPECT_LT (std::abs (step.getSample (0, 47999)), 2e-5f);
    EXPECT_LT (std::abs (step.getSample (1, 47999)), 2e-5f);

    // A first-order high-pass has the gain r / sqrt (1 + r * r) with r = frequency / 20. For 5 Hz
    // r is 0.25, the gain 0.2425 and the level -12.3 dB; at 1000 Hz the loss is 0.0017 dB, just
    // inside the tolerance.
    const struct
    {
        double frequency, expectedDb, toleranceDb;
    } tones[] { { 1000.0, 0.0, 0.002 }, { 20.0, -3.01, 0.05 }, { 5.0, -12.3, 0.2 } };

    for (const auto& tone : tones)
    {
        filter.reset();
        const auto length = 48000 * 4;
        auto sine = makeSine (1, length, tone.frequency, 48000.0, 0.5f);
        processRange (filter, sine, 0, length);
        const auto level = toneAmplitude (sine.getReadPointer (0), length / 2, length, tone.frequency, 48000.0);
        EXPECT_NEAR (gainDb (level, 0.5), tone.expectedDb, tone.toleranceDb) << tone.frequency << " Hz";
    }

    // After a reset, silence in is exact silence out.
    filter.reset();
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    processRange (filter, silence, 0, 256);
    EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f);
}

TEST (DCFilter, ChannelsKeepIndependentState)
{
    zelk::DCFilter filter;
    filter.prepare (specFor (44100.0, 2));
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    processRange (filter, buffer, 0, 64);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);
    const auto n = 0.00142476f;
    EXPECT_NEAR (buffer.getSample (0, 0), 1.0f / (1.0f + n), 1e-6f);
    // Second sample of the impulse response: the first, 1 / (1 + n), times the pole (1 - n) / (1 +
    // n) less 1. That comes to -2n / (1 + n)^2, here about -0.00284.
    EXPECT_NEAR (buffer.getSample (0, 1), -2.0f * n / ((1.0f + n) * (1.0f + n)), 1e-6f);
}

// The pair against JUCE's own duplicated filters: the DC filter's first order and the tone shelf's
// biquad, with coefficients rewritten between blocks, mono and stereo, odd block sizes, a stretch
// of near-silence that the block-end snapping must treat alike, and a bypassed block.
TEST (IIRFilterPair, BitIdenticalToJuceFilters)
{
    using Duplicator = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    for (const auto numChannels : { 1, 2 })
    {
        for (const auto order : { 1, 2 })
        {
            Duplicator reference;
            zelk::IIRFilterPair pair;
            // A new design for each block: the high-pass corner climbs 1 Hz per block from 20 Hz,
            // while the shelf's gain runs from 0.25 to 3.15 and starts over after 30 blocks.
            const auto design = [&] (int block)
            {
                if (order == 1)
                    return juce::dsp::IIR::Coefficients<float> (juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderHighPass (48000.0, 20.0f + (float) block));

                return juce::dsp::IIR::Coefficients<float> (juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (48000.0, 2000.0f, 0.7f, 0.25f + 0.1f * (float) (block % 30)));
            };

            *reference.state = design (0);
            *pair.state = design (0);
            reference.prepare (specFor (48000.0, numChannels, 300));
            pair.prepare (specFor (48000.0, numChannels, 300));

            auto input = makeNoise (numChannels, 20000, 0.8f, 5);
            input.applyGainRamp (12000, 8000, 1.0f, 0.0f);
            input.applyGain (15000, 5000, 1.0e-7f);
            auto expected = input, actual = input;

            for (int start = 0, block = 0, n = 1; start < input.getNumSamples(); start += n, ++block)
            {
                // Lengths run 1, 38, 75, 112 and so on, within the prepared maximum of 300; the
                // last block is cut to what is left.
                n = juce::jmin (1 + (block * 37) % 300, input.getNumSamples() - start);
                *reference.state = design (block);
                *pair.state = design (block);
                juce::dsp::AudioBlock<float> e (expected), a (actual);
                auto eBlock = e.getSubBlock ((size_t) start, (size_t) n);
                auto aBlock = a.getSubBlock ((size_t) start, (size_t) n);
                juce::dsp::ProcessContextReplacing<float> eContext (eBlock), aContext (aBlock);
                // Block 5 holds the 186 samples from 375 on. The blocks after it also show whether
                // the bypass left the same state behind in both.
                eContext.isBypassed = aContext.isBypassed = block == 5;
                reference.process (eContext);
                pair.process (aContext);
            }

            // Comparing bytes is stricter than comparing values: it tells -0 from +0 as well.
            for (int c = 0; c < numChannels; ++c)
                EXPECT_EQ (std::memcmp (expected.getReadPointer (c), actual.getReadPointer (c), sizeof (float) * 20000), 0)
                    << "order " << order << ", channel " << c << " of " << numChannels;
        }
    }
}

TEST (DelaySimple, DelaysByWholeSamplesAcrossBlocksAndTheRing)
{
    // 999 is the largest whole delay a ring of 1000 samples can tell from none: the impulse at 10
    // comes out at 1009. The one at 998 comes out at 1001, after the ring has wrapped.
    const struct
    {
        int delay, impulseAt, length, blockSize;
    } cases[] {
        { 0, 5, 64, 64 },    // a wire
        { 3, 0, 64, 64 },    // first samples after prepare are silent
        { 4, 62, 128, 64 },  // crosses a block boundary
        { 3, 998, 1100, 7 }, // wraps the 1000-sample ring
        { 999, 10, 1200, 512 },
    };

    for (const auto& c : cases)
    {
        zelk::DelaySimple delay;
        delay.delaySamples = c.delay;
        delay.prepare (specFor (48000.0, 2));

        juce::AudioBuffer<float> buffer (2, c.length);
        buffer.clear();
        buffer.setSample (0, c.impulseAt, 1.0f);
        buffer.setSample (1, c.impulseAt, -0.5f);

        for (int start = 0; start < c.length; start += c.blockSize)
            processRange (delay, buffer, start, juce::jmin (c.blockSize, c.length - start));

        for (int i = 0; i < c.length; ++i)
        {
            const auto expected = i == c.impulseAt + c.delay ? 1.0f : 0.0f;
            ASSERT_EQ (buffer.getSample (0, i), expected) << "delay " << c.delay << " sample " << i;
            ASSERT_EQ (buffer.getSample (1, i), -0.5f * expected);
        }
    }
}

TEST (SaturatorVelmor, CurveShape)
{
    zelk::SaturatorVelmor shaper;

    shaper.setParameters (0.0f, 0.0f);
    EXPECT_FLOAT_EQ (shaper.exponent, 1.0f);
    for (const auto x : { -1.0f, -0.3f, 0.0f, 0.42f, 1.0f })
        EXPECT_FLOAT_EQ (shaper.shapeSample (x), x);
    EXPECT_FLOAT_EQ (shaper.shapeSample (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (shaper.shapeSample (-7.0f), -1.0f);

    // The exponents 1, 16 and 81 for drives 0, 0.5 and 1 equal (1 + 2 * drive)^4. With no blend
    // the curve is 1 - (1 - |x|)^exponent with the sign of x put back, so 0.1 gives 1 - 0.9^16 =
    // 0.8147.
    shaper.setParameters (0.0f, 0.5f);
    EXPECT_FLOAT_EQ (shaper.exponent, 16.0f);
    EXPECT_NEAR (shaper.shapeSample (0.1f), 0.8147f, 1e-4f);
    EXPECT_NEAR (shaper.shapeSample (-0.1f), -0.8147f, 1e-4f);

    shaper.setParameters (0.0f, 1.0f);
    EXPECT_FLOAT_EQ (shaper.exponent, 81.0f);
    EXPECT_NEAR (shaper.shapeSample (0.1f), 0.9998f, 1e-4f);
    EXPECT_EQ (shaper.shapeSample (2.0f), shaper.shapeSample (1.0f));

    // Full blend turns the negative half up, so -1 comes out as 1 and the whole sweep stays at or
    // above 0.
    shaper.setParameters (1.0f, 0.3f);
    EXPECT_FLOAT_EQ (shaper.shapeSample (-1.0f), 1.0f);
    for (auto x = -1.0f; x <= 1.0f; x += 0.05f)
        EXPECT_GE (shaper.shapeSample (x), 0.0f) << x;

    for (const auto blend : { 0.0f, 0.4f, 1.0f })
        for (const auto drive : { 0.0f, 0.5f, 1.0f })
        {
            shaper.setParameters (blend, drive);
            EXPECT_EQ (shaper.shapeSample (0.0f), 0.0f);
        }
}

TEST (SaturatorVelmor, ProcessRampsAndResetSnaps)
{
    zelk::SaturatorVelmor shaper;
    shaper.prepare (specFor (48000.0, 1));
    shaper.setParameters (0.0f, 1.0f); // exponent 1 -> 81 at 0.1 per sample

    juce::AudioBuffer<float> buffer (1, 1000);
    for (int i = 0; i < 1000; ++i)
        buffer.setSample (0, i, 0.1f);

    processRange (shaper, buffer, 0, 1000);
    // The ramper starts from 0; the exponent after k samples is 0.1 k until it reaches 81.
    EXPECT_NEAR (buffer.getSample (0, 99), zelk::SaturatorVelmor::curve (0.1f, 10.0f, 0.0f), 1e-4f);
    EXPECT_NEAR (shaper.exponent, 81.0f, 1e-6f);
    // At 0.1 per sample the ramp needs 810 samples to reach 81, so the last of the 1000 outputs
    // uses the full exponent.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 999), zelk::SaturatorVelmor::curve (0.1f, 81.0f, 0.0f));

    shaper.setParameters (0.5f, 0.0f);
    // reset has to jump to the parameters just set: with the ramp still running, the first sample
    // would be shaped with an exponent near 80.9 instead of 1.
    shaper.reset();
    juce::AudioBuffer<float> next (1, 1);
    next.setSample (0, 0, 0.6f);
    processRange (shaper, next, 0, 1);
    EXPECT_FLOAT_EQ (next.getSample (0, 0), zelk::SaturatorVelmor::curve (0.6f, 1.0f, 0.5f));
}
