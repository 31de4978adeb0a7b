/*
 * Checks the processor through the calls a host makes: its fixed properties, the bus layouts it
 * takes, its latency, and how it treats MIDI, empty blocks and blocks longer than prepared. The
 * audio tests run two hosts with equal settings on copies of one input and ask for a difference of
 * exactly zero, so they also rely on processing being repeatable. The last test works on the
 * parameter tree and its undo manager instead, without any audio.
 */
#include "formats/PluginFactory.h"
#include "tests/TestHelpers.h"

using namespace testing_helpers;

TEST (Processor, FixedAnswersToTheHost)
{
    // The processor as every format makes it.
    const std::unique_ptr<juce::AudioProcessor> product (createPluginFilter());
    // Held as the base class, so only what a host can reach through juce::AudioProcessor is used.
    auto& processor = *product;
    EXPECT_EQ (processor.getName(), "ORLANT");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    // Mono and stereo are accepted only with the same set on both sides; equal sets of three or
    // four channels are still refused.
    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    VelmorSaturatorAudioProcessor processor;

    for (const auto& c : cases)
    {
        // One input bus and one output bus, the arrangement the processor itself has.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, ReportsTheRealLatencyAtEveryRate)
{
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        Host host (2, rate, 256);
        host.prepare();
        // The count is in samples and does not scale with the rate: 4 samples last about 0.18 ms
        // at 22050 Hz and about 0.02 ms at 192000 Hz.
        EXPECT_EQ (host.processor.getLatencySamples(), 4) << rate;
    }
}

TEST (Processor, MidiIsIgnoredAndEmptyBlocksPass)
{
    Host host;
    host.set (Params::ID_SATURATION, 0.6f);
    host.prepare();

    auto withMidi = makeSine (2, 512, 440.0, 48000.0, 0.3f);
    // Copied before processing, because processBlock overwrites its buffer in place.
    auto withoutMidi = withMidi;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 100);
    const auto midiBefore = midi;

    host.processor.processBlock (withMidi, midi);
    EXPECT_EQ (midi.getNumEvents(), midiBefore.getNumEvents());
    // Given both end iterators, std::equal also fails when the lengths differ, so added or removed
    // bytes show too.
    EXPECT_TRUE (std::equal (midi.data.begin(), midi.data.end(), midiBefore.data.begin(), midiBefore.data.end()));

    // A second host with the same setting but no MIDI. It has to be a fresh one, as the first has
    // already processed a block and may carry filter or smoothing state.
    Host reference;
    reference.set (Params::ID_SATURATION, 0.6f);
    reference.prepare();
    juce::MidiBuffer none;
    reference.processor.processBlock (withoutMidi, none);
    EXPECT_EQ (maxAbsDifference (withMidi, withoutMidi), 0.0f);

    // Two channels but no samples, sent to a host that has already run; the call has to return and
    // leave the length at 0.
    juce::AudioBuffer<float> empty (2, 0);
    host.processor.processBlock (empty, none);
    EXPECT_EQ (empty.getNumSamples(), 0);
}

TEST (Processor, OversizeBlocksAreProcessedInPreparedChunks)
{
    const auto input = makeNoise (2, 3000, 0.5f);

    Host chunked (2, 48000.0, 64);
    chunked.set (Params::ID_SATURATION, 0.8f);
    chunked.prepare();
    auto whole = input;
    // 3000 samples make blocks of 960, 960, 960 and 120. As 960 is 15 * 64, cutting them into 64s
    // puts the boundaries where the reference has them, and both runs end with a piece of 56.
    chunked.render (whole, 960); // every block longer than the prepared 64

    Host reference (2, 48000.0, 64);
    reference.set (Params::ID_SATURATION, 0.8f);
    reference.prepare();
    auto inSteps = input;
    reference.render (inSteps, 64);

    EXPECT_TRUE (allFinite (whole));
    // Exact equality: a chunk skipped, repeated or handled with other state would show as a
    // difference.
    EXPECT_EQ (maxAbsDifference (whole, inSteps), 0.0f);
}

TEST (Processor, AutomationLeavesABoundedUndoHistory)
{
    // A host's automation writes into the tree through the undo manager without ever beginning
    // a transaction; hours of it must not pile up in memory.
    VelmorSaturatorAudioProcessor processor;
    auto saturation = processor.apvts.getParameterAsValue (Params::ID_SATURATION);
    auto mix = processor.apvts.getParameterAsValue (Params::ID_MIX);
    // The fixed seed makes each run write the same sequence.
    juce::Random random (5);
    std::vector<int> units;

    // 40 rounds of 250 pairs of writes are the 20000 changes named below.
    for (int round = 0; round < 40; ++round)
    {
        for (int i = 0; i < 250; ++i)
        {
            // Two parameters in turn, so consecutive changes never merge into one action.
            saturation = random.nextFloat();
            mix = random.nextFloat();
        }

        // Lets the message loop run for a few milliseconds, so that work waiting for the message
        // thread gets its turn before the history is measured.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        units.push_back (processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands());
    }

    // 20000 actions went in; what is kept stops growing.
    EXPECT_LT (units.back(), 250000) << "units kept after 20000 changes";
    // The final size is held against the peak of the first 20 rounds plus a margin of 20000 units,
    // so growth that goes on through the second half fails. The range needs at least 20 rounds.
    EXPECT_LE (units.back(), *std::max_element (units.begin(), units.begin() + 20) + 20000);
}
