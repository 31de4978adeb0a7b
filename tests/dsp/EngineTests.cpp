/*
 * Checks the tone shelf and glue stages of the engine directly, then the sound of the whole
 * processor. For single stages, settings go into a processor's parameter tree, are read from there
 * and handed to an engine that the test owns, so its coefficients and glue pass can be reached.
 * Whole-chain tests render the same input through fresh processors and compare the results sample
 * by sample or by tone level. In both, settings made before prepare are the starting state, and
 * later ones count as changes during playback.
 */
#include "dsp/TessunEngine.h"
#include "tests/TestHelpers.h"

using namespace testing_helpers;

namespace
{
// An engine fed from a real parameter tree. The processor here never plays audio; it only owns the
// tree that set() writes and `parameters` reads.
struct Engine
{
    explicit Engine (double rate = 48000.0, int block = 512, int channels = 2)
        : spec { rate, static_cast<juce::uint32> (block), static_cast<juce::uint32> (channels) }
    {
    }

    void set (const juce::String& id, float value) { setParameter (processor.apvts, id, value); }

    // Reads the parameters before preparing, so the engine starts at the values set so far. A
    // set() after this call is a jump from those values, which JumpMovesInBlockSteps relies on.
    void prepare()
    {
        engine.setParameters (parameters.read());
        engine.prepare (spec);
    }

    // The glue pass alone, in blocks no longer than the prepared size.
    void glue (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> whole (buffer);

        // The last block may be shorter than the rest. Parameters are not read again here, so the
        // whole buffer gets the glue amount handed over in prepare().
        for (size_t start = 0; start < whole.getNumSamples(); start += spec.maximumBlockSize)
        {
            auto block = whole.getSubBlock (start, juce::jmin (static_cast<size_t> (spec.maximumBlockSize), whole.getNumSamples() - start));
            engine.applyGlue (block);
        }
    }

    void process (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        // Reads the tree on each call, so a set() between two calls reaches the engine with the
        // next block.
        engine.setParameters (parameters.read());
        processRange (engine, buffer, start, length);
    }

    juce::dsp::ProcessSpec spec;
    VelmorSaturatorAudioProcessor processor;
    // Must stay below `processor`: members are built in order of declaration, and this one takes
    // the processor's tree.
    EngineParameters parameters { processor.apvts };
    TessunEngine engine;
};

// Renders the same input through a fresh processor with the given settings.
juce::AudioBuffer<float> renderWith (const juce::AudioBuffer<float>& input,
                                     std::initializer_list<std::pair<juce::String, float>> settings,
                                     double rate = 48000.0,
                                     int blockSize = 512)
{
    Host host (input.getNumChannels(), rate, blockSize);

    // Settings go in before prepare, so the render starts at them and does not ramp there from the
    // defaults.
    for (const auto& [id, value] : settings)
        host.set (id, value);

    host.prepare();
    auto output = input;
    host.render (output);
    return output;
}

// The array behind this list lives as long as the list itself because it is initialised from
// braces at namespace scope. Assigning a braced list to it later would leave it pointing at a dead
// array.
const std::initializer_list<std::pair<juce::String, float>> busySettings {
    { Params::ID_SATURATION, 0.7f },
    { Params::ID_SATURATION_MODE, 2.0f },
    { Params::ID_ODD_EVEN_MIX, 0.5f },
    { Params::ID_TONE, 3.0f },
    { Params::ID_ANALOG, 0.5f },
    { Params::ID_WIDTH, 1.3f },
    { Params::ID_HI_PASS_FREQ, 80.0f },
    { Params::ID_LOW_PASS_FREQ, 12000.0f },
    { Params::ID_MIX, 0.8f },
};
} // namespace

TEST (ToneShelf, CoefficientsMatchTheReferenceDesign)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto tone : { -12.0f, -3.5f, 0.0f, 7.25f, 12.0f })
        {
            Engine e (rate);
            e.prepare();
            // Sets the filter directly, without a ramp or audio, so the coefficients can be
            // compared at once.
            e.engine.updateToneFilter (tone);

            const auto reference = juce::dsp::IIR::Coefficients<float>::makeHighShelf (rate, 2000.0f, 0.7f, juce::Decibels::decibelsToGain (tone));
            const auto& actual = e.engine.getToneCoefficients();
            ASSERT_EQ (actual.coefficients.size(), reference->coefficients.size());

            for (int i = 0; i < actual.coefficients.size(); ++i)
                EXPECT_EQ (actual.coefficients[i], reference->coefficients[i]) << rate << " Hz, " << tone << " dB, #" << i;
        }
    }
}

TEST (ToneShelf, GainsOfTheShelf)
{
    Engine e;
    e.prepare();

    e.engine.updateToneFilter (0.0f);
    for (const auto frequency : { 30.0, 2000.0, 15000.0 })
        EXPECT_NEAR (e.engine.getToneCoefficients().getMagnitudeForFrequency (frequency, 48000.0), 1.0, 1e-6);

    e.engine.updateToneFilter (12.0f);
    const auto db = [&] (double f)
    { return juce::Decibels::gainToDecibels (e.engine.getToneCoefficients().getMagnitudeForFrequency (f, 48000.0)); };
    EXPECT_NEAR (db (50.0), 0.0, 0.05);
    // At its corner a shelf reaches half its gain in decibels, 6 of 12. Well below it the gain is
    // still 0 dB, and near the top of the band it is almost the full 12.
    EXPECT_NEAR (db (2000.0), 6.0, 0.1);
    EXPECT_NEAR (db (18000.0), 12.0, 0.3);
}

TEST (ToneShelf, JumpMovesInBlockSteps)
{
    Engine e (48000.0, 64);
    e.set (Params::ID_TONE, -12.0f);
    e.prepare();
    e.set (Params::ID_TONE, 12.0f);

    const auto finalSet = juce::dsp::IIR::Coefficients<float>::makeHighShelf (48000.0, 2000.0f, 0.7f, juce::Decibels::decibelsToGain (12.0f));
    juce::AudioBuffer<float> buffer (2, 64 * 16);
    // Silence will do, since only the coefficients are looked at.
    buffer.clear();

    for (int block = 0; block < 16; ++block)
    {
        e.process (buffer, block * 64, 64);
        const auto reached = e.engine.getToneCoefficients().coefficients[0] == finalSet->coefficients[0];
        // Blocks count from zero, so index 14 is the fifteenth: 15 * 64 / 48000 is 20 ms. After
        // index 13, at 896 samples, the target must not be reached yet, and one block later the
        // ramp must land on it exactly, not just come close.
        EXPECT_EQ (reached, block >= 14) << "after block " << block + 1; // 960 samples = 15 blocks
    }
}

TEST (Glue, AnalogZeroIsBitExact)
{
    Engine e;
    e.set (Params::ID_ANALOG, 0.0f);
    e.prepare();

    auto buffer = makeNoise (2, 512, 0.9f);
    const auto before = buffer;
    e.glue (buffer);
    // The difference must be exactly zero, so an amount of 0 has to bypass the stage; multiplying
    // by gains that round close to 1 would not do.
    EXPECT_EQ (maxAbsDifference (buffer, before), 0.0f);
}

TEST (Glue, FullAnalogGainAndCeiling)
{
    Engine e;
    e.set (Params::ID_ANALOG, 1.0f);
    e.prepare();

    // Net level change: drive 4 times make-up 1.3.
    const auto length = 48000;
    auto sine = makeSine (1, length, 1000.0, 48000.0, 0.1f);
    e.glue (sine);
    // Measures the second half, once the envelopes have settled. Its 24000 samples hold 500 whole
    // cycles of 1 kHz, so the correlation picks up no leakage from a cut cycle.
    const auto level = toneAmplitude (sine.getReadPointer (0), length / 2, length, 1000.0, 48000.0);
    // The peak comes to 0.1 * 4 * 1.3 = 0.52, below the ceiling's 0.95, so the ceiling does not
    // disturb the measured gain.
    EXPECT_NEAR (level / 0.1, 5.2, 5.2 * 0.01);

    // The colouring term, y |y|, adds odd harmonics only.
    EXPECT_GT (toneAmplitude (sine.getReadPointer (0), length / 2, length, 3000.0, 48000.0), 5e-4);
    EXPECT_LT (toneAmplitude (sine.getReadPointer (0), length / 2, length, 2000.0, 48000.0), 1e-5);

    // Whatever the input, nothing leaves above 1.
    Engine loud;
    loud.set (Params::ID_ANALOG, 1.0f);
    loud.prepare();
    // Peaks may reach 4 * 4 * 1.3 = 20.8 even before colouring. The ceiling turns that into 0.95 +
    // 19.85 / 398, about 0.99987.
    auto hot = makeNoise (2, 4096, 4.0f);
    loud.glue (hot);
    EXPECT_LT (hot.getMagnitude (0, 0, 4096), 1.0f);
    EXPECT_LT (hot.getMagnitude (1, 0, 4096), 1.0f);
}

namespace
{
// The glue stage written out plainly, one sample at a time, to hold the block-wise version to.
struct PlainGlue
{
    explicit PlainGlue (double rate)
        : attack (std::exp (-1.0 / (0.01 * rate))), fastRelease (std::exp (-1.0 / (0.06 * rate))), slowRelease (std::exp (-1.0 / (0.5 * rate))), average (std::exp (-1.0 / (0.1 * rate)))
    {
    }

    float process (int c, float sample, float m)
    {
        if (m <= 0.0f)
            return sample;

        const auto drive = 1.0f + 3.0f * m;
        const auto k = 0.12f * m;
        const auto slope = 1.0f - 1.0f / (3.0f + 5.0f * m);
        const auto makeup = 1.0f + 0.29999995f * m;
        const auto x = sample * drive;
        const auto a = std::abs (x);
        // Rises with the attack and falls with one of two releases: slow after sustained loudness,
        // fast after a short peak. The choice uses the average from the previous sample, so it has
        // to come before both updates below.
        const auto p = a > envelope[c] ? attack : (averageEnvelope[c] > 0.5f ? slowRelease : fastRelease);
        envelope[c] = envelope[c] * p + (1.0f - p) * a;
        averageEnvelope[c] = averageEnvelope[c] * average + (1.0f - average) * envelope[c];

        auto t = 0.0f;
        // An envelope of zero has no logarithm, so it leaves the target reduction at 0 dB.
        if (envelope[c] > 0.0f)
        {
            // Level above a threshold of -12 dB. An envelope of 0.5 gives -6.02 + 12 = 5.98, and
            // at full amount, with slope 0.875, a target of about 5.2 dB.
            const auto over = std::max (20.0f * std::log10 (envelope[c]), -100.0f) + 12.0f;
            if (over > 1.5f)
                t = over * slope;
            else if (over > -1.5f)
                t = ((over + 1.5f) / 3.0f) * ((over + 1.5f) / 3.0f) * over * slope;
        }

        // Smooths the reduction over about 2000 samples. Unlike the envelope factors, this one is
        // fixed per sample and does not follow the rate.
        reduction[c] = reduction[c] * 0.9995f + t * 0.00050002337f;
        const auto g = reduction[c] < 100.0f ? std::pow (10.0f, -reduction[c] / 20.0f) : 0.0f;
        const auto y = x * g;
        const auto h = (y >= 0.0f ? k : -k) * y * y * 0.3f;
        // The inverse of `g`, so the level reduction cancels out in `z`. What remains of it is a
        // weaker colouring term, which was formed from the reduced signal.
        const auto u = reduction[c] > -100.0f ? std::pow (10.0f, reduction[c] / 20.0f) : 0.0f;
        auto z = (y + h) * (u * makeup);

        if (std::abs (z) > 0.95f)
        {
            const auto e = std::abs (z) - 0.95f;
            // Leaves 0.95 with slope 1 and nears 1 without reaching it: 1.05 has an excess of 0.1,
            // which becomes 0.1 / 3, giving about 0.983.
            z = std::copysign (0.95f + e / (e / 0.05f + 1.0f), z);
        }

        return z;
    }

    float attack, fastRelease, slowRelease, average;
    float envelope[2] {}, averageEnvelope[2] {}, reduction[2] {};
};
} // namespace

TEST (Glue, BlockwiseMatchesThePlainStage)
{
    // A signal that swells from -34 dBFS to near full scale, so the detector crosses the knee
    // both ways, attacks and releases.
    auto input = makeNoise (2, 256 * 64, 1.0f, 3);
    // The gain moves between 0.02 and 0.92, with a dip every 7854 samples or so, which gives about
    // two swells over the buffer.
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, input.getSample (c, i) * (0.02f + 0.9f * std::abs (std::sin (i * 0.0004f))));

    for (const auto analog : { 0.01f, 0.15f, 0.5f, 1.0f })
    {
        Engine e (48000.0, 256);
        e.set (Params::ID_ANALOG, analog);
        e.prepare();
        PlainGlue plain (48000.0);

        auto blockwise = input;
        e.glue (blockwise);
        auto worst = 0.0f;

        for (int i = 0; i < input.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                worst = juce::jmax (worst, std::abs (blockwise.getSample (c, i) - plain.process (c, input.getSample (c, i), analog)));

        EXPECT_LT (worst, 1e-6f) << "analog " << analog;
    }
}

TEST (Glue, SoftCeiling)
{
    for (const auto z : { 0.0f, 0.3f, -0.6f, 0.95f, -0.95f })
        EXPECT_EQ (TessunEngine::softCeiling (z), z);

    auto previous = 0.95f;
    // Growth must be strict, so the range ends where floats can still tell neighbouring results
    // apart; far higher up they would round to the same value.
    for (auto z = 0.951f; z < 100.0f; z *= 1.1f)
    {
        const auto y = TessunEngine::softCeiling (z);
        EXPECT_GT (y, previous);
        EXPECT_LT (y, 1.0f);
        EXPECT_EQ (TessunEngine::softCeiling (-z), -y);
        previous = y;
    }
}

TEST (Glue, SilenceLetsTheDetectorDecay)
{
    Engine e;
    e.set (Params::ID_ANALOG, 1.0f);
    e.prepare();

    auto burst = makeSine (2, 4800, 200.0, 48000.0, 0.8f);
    e.glue (burst);

    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    e.glue (silence);
    // The burst leaves the envelopes charged, yet zero input must give exactly zero: the glue's
    // gain may linger, but no signal may.
    EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f);
}

TEST (Chain, DefaultsGiveTheExpectedLevel)
{
    const auto input = makeSine (2, 48000, 1000.0, 48000.0, 0.1f);
    const auto output = renderWith (input, {});
    // SOFT at saturation 0 (1.026, a touch of tanh), glue at 0.15 (1.515).
    const auto level = toneAmplitude (output.getReadPointer (0), 24000, 48000, 1000.0, 48000.0);
    // 1.026 * 1.515 is about 1.554, or 3.83 dB, and the tanh takes off a little. The glue's share
    // is its drive of 1.45 times a make-up of 1.045.
    EXPECT_NEAR (gainDb (level, 0.1), 3.80, 0.1);

    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    const auto quiet = renderWith (silence, {});
    EXPECT_EQ (quiet.getMagnitude (0, 4096), 0.0f);
}

TEST (Chain, DryOnlyIsTheInputFourSamplesLate)
{
    const auto input = makeNoise (2, 4096, 0.8f);
    // Saturation and glue are at full, so any wet signal leaking into a fully dry mix would show.
    const auto output = renderWith (input, { { Params::ID_MIX, 0.0f }, { Params::ID_SATURATION, 1.0f }, { Params::ID_ANALOG, 1.0f } });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (output.getSample (c, i), 0.0f);

    EXPECT_LT (maxAbsDifference (output, input, 4, 0), 1e-6f);
}

TEST (Chain, MixWidthAndOutputNullTests)
{
    const auto input = makeNoise (2, 8192, 0.5f, 77);
    const auto wet = renderWith (input, { { Params::ID_SATURATION, 0.5f } });
    const auto dry = renderWith (input, { { Params::ID_SATURATION, 0.5f }, { Params::ID_MIX, 0.0f } });
    const auto half = renderWith (input, { { Params::ID_SATURATION, 0.5f }, { Params::ID_MIX, 0.5f } });

    auto worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            worst = juce::jmax (worst, std::abs (half.getSample (c, i) - 0.5f * (wet.getSample (c, i) + dry.getSample (c, i))));
    EXPECT_LT (worst, 1e-6f);

    const auto mono = renderWith (input, { { Params::ID_SATURATION, 0.5f }, { Params::ID_WIDTH, 0.0f } });
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (mono.getSample (0, i), mono.getSample (1, i)) << i;

    const auto wide = renderWith (input, { { Params::ID_SATURATION, 0.5f }, { Params::ID_WIDTH, 2.0f } });
    worst = 0.0f;
    for (int i = 0; i < 8192; ++i)
    {
        const auto side = wet.getSample (0, i) - wet.getSample (1, i);
        // Width 2 doubles the difference between the channels; the next check wants their sum
        // unchanged.
        worst = juce::jmax (worst, std::abs ((wide.getSample (0, i) - wide.getSample (1, i)) - 2.0f * side));
        worst = juce::jmax (worst, std::abs ((wide.getSample (0, i) + wide.getSample (1, i)) - (wet.getSample (0, i) + wet.getSample (1, i))));
    }
    EXPECT_LT (worst, 1e-6f);

    const auto trimmed = renderWith (input, { { Params::ID_SATURATION, 0.5f }, { Params::ID_OUTPUT, -24.0f } });
    worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            worst = juce::jmax (worst, std::abs (trimmed.getSample (c, i) - 0.0630957f * wet.getSample (c, i)));
    EXPECT_LT (worst, 1e-6f);

    // On a mono block width changes nothing.
    juce::AudioBuffer<float> monoInput (1, 4096);
    monoInput.copyFrom (0, 0, input, 0, 0, 4096);
    EXPECT_EQ (maxAbsDifference (renderWith (monoInput, { { Params::ID_WIDTH, 0.0f } }), renderWith (monoInput, {})), 0.0f);
}

TEST (Chain, MoreControlChangesNothing)
{
    const auto input = makeNoise (2, 4096, 0.7f);
    Host host;
    for (const auto& [id, value] : busySettings)
        host.set (id, value);
    host.prepare();

    auto toggled = input;
    for (int start = 0; start < 4096; start += 512)
    {
        host.set (Params::ID_MORE_CONTROL, (start / 512) % 2 == 0 ? 0.0f : 1.0f);
        juce::AudioBuffer<float> view (toggled.getArrayOfWritePointers(), 2, start, 512);
        juce::MidiBuffer midi;
        // Calls the processor directly because the parameter has to change between blocks. The
        // 512-sample blocks match those of renderWith, so the comparison can ask for equality.
        host.processor.processBlock (view, midi);
    }

    EXPECT_EQ (maxAbsDifference (toggled, renderWith (input, busySettings)), 0.0f);
}

TEST (Chain, BlockSizeDoesNotChangeTheSound)
{
    const auto input = makeNoise (2, 16384, 0.6f, 5);
    const auto reference = renderWith (input, busySettings, 48000.0, 4096);

    // The settings stand still throughout: a moving tone advances once per block, so a ramp would
    // depend on the block size. A size of 7 also leaves a short last block of 4 samples.
    for (const auto blockSize : { 1, 7, 64, 512 })
        EXPECT_LT (maxAbsDifference (renderWith (input, busySettings, 48000.0, blockSize), reference), 1e-5f) << blockSize;
}

TEST (Chain, FiniteAtEveryRateModeAndLayout)
{
    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto channels : { 1, 2 })
            for (int mode = 0; mode < 5; ++mode)
            {
                auto input = makeNoise (channels, 4096, 1.0f, mode + 10 * channels);
                const auto output = renderWith (input, { { Params::ID_SATURATION, 1.0f }, { Params::ID_ODD_EVEN_MIX, 1.0f }, { Params::ID_SATURATION_MODE, static_cast<float> (mode) }, { Params::ID_ANALOG, 1.0f }, { Params::ID_TONE, 12.0f }, { Params::ID_OUTPUT, 24.0f }, { Params::ID_WIDTH, 2.0f } }, rate, 256);
                ASSERT_TRUE (allFinite (output)) << rate << " Hz, " << channels << " ch, mode " << mode;
                // Finite output is not enough, since a block that the processor silences is finite
                // too. This makes sure that something still sounds.
                EXPECT_GT (output.getMagnitude (0, 4096), 0.01f);
            }
}

TEST (Chain, RecoversFromNonFiniteInput)
{
    for (const auto poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        Host host;
        for (const auto& [id, value] : busySettings)
            host.set (id, value);
        host.prepare();

        auto buffer = makeNoise (2, 512 * 6, 0.5f);
        // Sample 700 lies in the second block, 512 to 1023, and only the left channel is hit.
        buffer.setSample (0, 700, poison);
        host.render (buffer);

        EXPECT_TRUE (allFinite (buffer));
        // The poisoned block is silenced; everything from the next block on sounds again.
        EXPECT_EQ (buffer.getMagnitude (512, 512), 0.0f);
        // Looks at the fourth block. A filter or envelope that kept the bad value would carry it
        // on into here, so sound at this point shows that the state was cleared.
        EXPECT_GT (buffer.getMagnitude (1536, 512), 0.05f);
    }
}
