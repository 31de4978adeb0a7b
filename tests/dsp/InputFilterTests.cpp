/*
 * Checks the high-pass and low-pass pair on its own, with no audio passing through the plugin
 * processor, which only supplies the parameter tree. A test writes parameters, the fixture reads
 * them back and hands the cutoffs to the filters before each run, and the filtered buffer is then
 * measured for tone level, peak or exact bits. Filter memory carries over from run to run until a
 * reset, so a long signal can be fed in consecutive blocks. Preparation has to come before the
 * first run, and no run may exceed the block size given there.
 */
#include "dsp/InputFilterVariable.h"
#include "tests/TestHelpers.h"

using namespace testing_helpers;

namespace
{
struct Filters
{
    explicit Filters (double rate = 48000.0)
        : sampleRate (rate) {}

    // The cutoffs as the engine hands them over: read from the parameters once per block.
    void pickUpCutoffs()
    {
        const auto values = parameters.read();
        filters.setCutoffs (values.lowPassHz, values.hiPassHz);
    }

    void prepare()
    {
        pickUpCutoffs();
        filters.prepare ({ sampleRate, 4096, 2 });
    }

    // Each call counts as one block: a parameter changed between two calls takes effect from the
    // first sample of the second.
    void run (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        pickUpCutoffs();
        processRange (filters, buffer, start, length);
    }

    // Steady-state gain at one frequency. The reset keeps the previous measurement's ringing out,
    // and only the second half second is measured, after the filters have settled. The 0.5 is the
    // sine's own amplitude, so an unchanged tone reads 0 dB.
    double gainDbAt (double frequency)
    {
        filters.reset();
        const auto length = static_cast<int> (sampleRate); // one second
        auto sine = makeSine (2, length, frequency, sampleRate, 0.5f);

        for (int start = 0; start < length; start += 4096)
            run (sine, start, juce::jmin (4096, length - start));

        return gainDb (toneAmplitude (sine.getReadPointer (0), length / 2, length, frequency, sampleRate), 0.5);
    }

    double sampleRate;
    VelmorSaturatorAudioProcessor processor;
    // Must stay declared after the processor: members are built in declaration order, and this one
    // is constructed from the processor's parameter tree.
    EngineParameters parameters { processor.apvts };
    InputFilterVariable filters;
};
} // namespace

TEST (InputFilters, DefaultsActAtTheEdgesOfTheBand)
{
    Filters f;
    f.prepare();
    EXPECT_NEAR (f.gainDbAt (1000.0), 0.0, 0.001);
    // -3.01 dB is half power, the level of a Butterworth second-order filter at its own cutoff.
    EXPECT_NEAR (f.gainDbAt (20.0), -3.01, 0.05);
    EXPECT_NEAR (f.gainDbAt (20000.0), -3.01, 0.05);
}

TEST (InputFilters, CrossedCutoffsAttenuateEverything)
{
    Filters f;
    setParameter (f.processor.apvts, Params::ID_HI_PASS_FREQ, 1000.0f);
    setParameter (f.processor.apvts, Params::ID_LOW_PASS_FREQ, 500.0f);
    f.prepare();

    // The loudest point is the geometric mean of the cutoffs, about 707 Hz. Each filter passes 1 /
    // (1 + 4) of the power there, about -7 dB, so the pair gives about -14 dB and clears the limit
    // by 2 dB.
    for (const auto frequency : { 100.0, 500.0, 707.0, 1000.0, 5000.0 })
        EXPECT_LT (f.gainDbAt (frequency), -12.0) << frequency;
}

TEST (InputFilters, KnobChangesReachTheFiltersAtTheNextBlock)
{
    Filters f;
    f.prepare();
    auto buffer = makeSine (2, 8192, 3000.0, 48000.0, 0.5f);
    f.run (buffer, 0, 4096);

    // The block already processed is untouched and the next one is filtered at 300 Hz.
    setParameter (f.processor.apvts, Params::ID_LOW_PASS_FREQ, 300.0f);
    f.run (buffer, 4096, 4096);

    EXPECT_NEAR (gainDb (toneAmplitude (buffer.getReadPointer (0), 2048, 4096, 3000.0, 48000.0), 0.5), 0.0, 0.01);
    // Skips the first 2048 samples after the change, where the filter is still settling. A tone
    // ten times above a second-order cutoff falls by about 40 dB, which leaves 5 dB of margin.
    EXPECT_LT (gainDb (toneAmplitude (buffer.getReadPointer (0), 6144, 8192, 3000.0, 48000.0), 0.5), -35.0);
}

// JUCE's own chain of two TPT filters is the reference, bit for bit: mono and stereo, at several
// rates and block sizes, with the cutoffs moving between blocks and a near-silent tail that the
// block-end snapping must treat alike.
TEST (InputFilters, SameNumbersAsRunningTheChain)
{
    for (const auto channels : { 1, 2 })
    {
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const auto blockSize : { 1, 37, 512 })
            {
                Filters f (rate);
                setParameter (f.processor.apvts, Params::ID_HI_PASS_FREQ, 150.0f);
                setParameter (f.processor.apvts, Params::ID_LOW_PASS_FREQ, 6000.0f);
                f.pickUpCutoffs();
                f.filters.prepare ({ rate, 512, static_cast<juce::uint32> (channels) });

                juce::dsp::ProcessorChain<juce::dsp::StateVariableTPTFilter<float>, juce::dsp::StateVariableTPTFilter<float>> chain;
                for (auto* filter : { &chain.get<0>(), &chain.get<1>() })
                    filter->setResonance (0.70710677f);
                chain.get<0>().setType (juce::dsp::StateVariableTPTFilterType::highpass);
                chain.get<1>().setType (juce::dsp::StateVariableTPTFilterType::lowpass);
                chain.prepare ({ rate, 512, static_cast<juce::uint32> (channels) });

                const auto length = 512 * 12;
                auto ours = makeNoise (channels, length, 0.8f);
                ours.applyGain (length - 2048, 2048, 1.0e-7f);
                auto reference = ours;

                for (int start = 0, block = 0; start < length; start += blockSize, ++block)
                {
                    // The divisors differ so that the two cutoffs mostly move at different blocks.
                    // Over the 6144 samples the high-pass climbs from 20 to 316 Hz and falls back,
                    // while the low-pass descends from 20000 to 8000 Hz.
                    const auto highPass = 20.0f + 37.0f * static_cast<float> ((start / 512) % 9);
                    const auto lowPass = 20000.0f - 1500.0f * static_cast<float> ((start / 700) % 11);
                    setParameter (f.processor.apvts, Params::ID_HI_PASS_FREQ, highPass);
                    setParameter (f.processor.apvts, Params::ID_LOW_PASS_FREQ, lowPass);
                    // Read back from the parameter, so any rounding in its range reaches both
                    // sides alike.
                    chain.get<0>().setCutoffFrequency (getParameter (f.processor.apvts, Params::ID_HI_PASS_FREQ));
                    chain.get<1>().setCutoffFrequency (getParameter (f.processor.apvts, Params::ID_LOW_PASS_FREQ));

                    const auto n = juce::jmin (blockSize, length - start);
                    f.run (ours, start, n);
                    processRange (chain, reference, start, n);
                }

                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ (std::memcmp (ours.getReadPointer (c), reference.getReadPointer (c), sizeof (float) * (size_t) length), 0)
                        << channels << " channel(s), " << rate << " Hz, blocks of " << blockSize;
            }
        }
    }
}

TEST (InputFilters, ResetSilencesTheMemories)
{
    Filters f;
    f.prepare();
    auto loud = makeNoise (2, 1024, 1.0f);
    f.run (loud, 0, 1024);
    f.filters.reset();

    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    f.run (silence, 0, 256);
    EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f);
}

TEST (InputFilters, CutoffsNearHalfTheRateStayStable)
{
    // Half of these rates is 11025, 16000 and 20000 Hz, so a 20 kHz cutoff lies at or beyond the
    // limit, where the filter's tangent term breaks down.
    for (const auto rate : { 22050.0, 32000.0, 40000.0 })
    {
        Filters f (rate);
        setParameter (f.processor.apvts, Params::ID_HI_PASS_FREQ, 20000.0f);
        f.prepare();

        auto noise = makeNoise (2, 4096 * 4, 1.0f);
        for (int start = 0; start < noise.getNumSamples(); start += 4096)
            f.run (noise, start, 4096);

        EXPECT_TRUE (allFinite (noise)) << rate;
        EXPECT_LT (noise.getMagnitude (0, noise.getNumSamples()), 4.0f) << rate;
    }

    // Nothing changes at 44.1 kHz and above.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        EXPECT_EQ (InputFilterVariable::safeCutoff (20000.0f, rate), 20000.0f);
    EXPECT_LT (InputFilterVariable::safeCutoff (20000.0f, 32000.0), 16000.0f);
}
