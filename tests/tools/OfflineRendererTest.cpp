/*
 * Checks the offline renderer end to end: test signals are written as audio files into a temporary
 * folder, rendered through a processor, and read back from disk. The sound is judged against the
 * same processing run directly, against the input where the mix is dry, or by the group delay of
 * an impulse. Further tests cover clipping in fixed point, state files and what a failed render
 * may leave behind. Options go in through optionsFor and run, and the measured latency and peak
 * come back in a RenderReport. The state file test calls loadStateFile on its own, without
 * rendering.
 */
#include "tools/render/OfflineRenderer.h"
#include "dsp/InputFilterVariable.h"
#include "dsp/zelk/DCFilter.h"
#include "formats/presets/PresetFiles.h"
#include "tests/plugin/StateCases.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/render/Console.h"

#include <gtest/gtest.h>

#include <complex>
#include <unistd.h>

using namespace ToolTestSupport;

namespace
{
constexpr double rate = 48000.0;

// Group delay in samples of an impulse response at frequency, from its phase 10 Hz either side.
double groupDelay (const float* response, int numSamples, double frequency, double sampleRate)
{
    // The phase of a single Fourier component, summed straight from the samples, so f need not
    // fall on an FFT bin. Scaling the response by a positive factor leaves the phase alone.
    const auto phaseAt = [&] (double f)
    {
        std::complex<double> sum;

        for (int i = 0; i < numSamples; ++i)
            sum += static_cast<double> (response[i]) * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * i / sampleRate);

        return std::arg (sum);
    };

    constexpr double step = 10.0;
    // The two phases may lie on either side of the wrap at half a turn, so remainder brings their
    // difference back to the nearest equivalent. That holds while the response turns less than
    // half a turn over the 20 Hz between them: at 48000 Hz, for delays below 48000 / 40 = 1200
    // samples.
    const auto turn = std::remainder (phaseAt (frequency + step) - phaseAt (frequency - step), juce::MathConstants<double>::twoPi);
    // A pure delay of D samples turns the phase by -2 pi * 20 * D / sampleRate over the 20 Hz, and
    // this solves for D. With D = 64 at 48000 Hz the turn is about -0.1676, and dividing by
    // 0.002618 gives 64 back.
    return -turn / (juce::MathConstants<double>::twoPi * 2.0 * step / sampleRate);
}

struct RenderFixture : public TempFolderTest
{
    // Names are resolved inside the test's folder, but JUCE's getChildFile takes an absolute path
    // as it is, which the case with a missing output folder uses. What is not set here keeps the
    // renderer's own defaults.
    OrlantRender::Options optionsFor (const juce::String& in, const juce::String& out, std::vector<OrlantRender::ParameterSetting> settings = {})
    {
        OrlantRender::Options options;
        options.input = folder.getChildFile (in);
        options.output = folder.getChildFile (out);
        options.settings = std::move (settings);
        return options;
    }

    // A new processor for each render, so neither parameters nor filter and delay contents carry
    // over from one run to the next.
    juce::Result run (const OrlantRender::Options& options, OrlantRender::RenderReport& report, const std::atomic<bool>* cancel = nullptr)
    {
        VelmorSaturatorAudioProcessor processor;
        return OrlantRender::render (options, processor, report, {}, cancel);
    }
};
} // namespace

TEST_F (RenderFixture, OutputEqualsTheProcessorRunDirectlyWithTheLatencyRemoved)
{
    struct Case
    {
        int channels;
        int blockSize;
        FileKind kind;
        const char* name;
    };

    // Stereo and mono, float and 24-bit sources. 30000 frames do not divide by 512 (58 blocks make
    // 29696, leaving 304) but do divide by 100, so the input length is met both with and without a
    // remainder.
    const Case cases[] { { 2, 512, FileKind::wavFloat, "in.wav" },
                         { 1, 512, FileKind::aiff24, "in.aiff" },
                         { 2, 100, FileKind::wav24, "in24.wav" } };

    for (const auto& c : cases)
    {
        writeAudio (folder.getChildFile (c.name), makeSignal (c.channels, 30000, rate), rate, c.kind);
        // The input is read back from the file rather than taken from makeSignal: a 24-bit file
        // holds rounded samples, and the reference must start from the ones the renderer reads.
        const auto input = readAudio (folder.getChildFile (c.name)).buffer;

        auto options = optionsFor (c.name, "out.wav", busySettings());
        options.blockSize = c.blockSize;
        OrlantRender::RenderReport report;
        const auto result = run (options, report);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (report.latencySamples, 4);

        const auto output = readAudio (options.output);
        EXPECT_EQ (output.sampleRate, rate);
        // The options leave bitsPerSample alone, so the result is 32-bit float even where the
        // source was 24-bit.
        EXPECT_TRUE (output.floatingPoint);
        EXPECT_EQ (output.bitsPerSample, 32u);
        ASSERT_EQ (output.buffer.getNumChannels(), c.channels);
        ASSERT_EQ (output.buffer.getNumSamples(), input.getNumSamples());

        // The reference gets the same block size and settings, and the latency the renderer
        // reported. A wrong report would therefore show up as a shifted signal, besides failing
        // the check for 4 above.
        const auto reference = processDirectly (input, rate, c.blockSize, busySettings(), report.latencySamples);
        EXPECT_LE (maxDifference (output.buffer, reference, report.latencySamples), 1.0e-6f) << c.name;

        // The effect really acted: the output is far from the input.
        EXPECT_GT (maxDifference (output.buffer, input), 0.05f) << c.name;
    }
}

TEST_F (RenderFixture, HighQualityRendersAsTheEngineDoesWithItsOwnLatencyRemoved)
{
    const auto input = makeSignal (2, 20000, rate);
    writeAudio (folder.getChildFile ("in.wav"), input, rate);
    const auto highLatency = latencyIn (EngineQuality::high, rate);
    // Without a difference in latency between the qualities, the test could not tell whether the
    // renderer removed the right one.
    EXPECT_GT (highLatency, latencyIn (EngineQuality::standard, rate));

    // TUBE runs at 8x and HARD through its antiderivative in high quality: both paths, and a
    // block size that splits the oversampled chunks unevenly.
    for (const auto mode : { 3.0f, 1.0f })
    {
        auto settings = busySettings();
        settings.push_back ({ "saturationMode", mode });
        // The renderer is told the quality as a parameter, processDirectly as an argument, so the
        // quality setting goes into a separate list and the reference uses the one without it.
        auto inHigh = settings;
        inHigh.push_back ({ Params::ID_QUALITY, 1.0f });
        auto options = optionsFor ("in.wav", "out.wav", inHigh);
        // 60 blocks of 333 make 19980 of the 20000 input frames, so 20 are left over.
        options.blockSize = 333;
        OrlantRender::RenderReport report;
        const auto result = run (options, report);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (report.latencySamples, highLatency);

        const auto output = readAudio (options.output).buffer;
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
        const auto reference = processDirectly (input, rate, 333, settings, highLatency, EngineQuality::high);
        EXPECT_LE (maxDifference (output, reference, highLatency), 1.0e-6f) << "mode " << mode;

        // Not the standard chain by another name.
        const auto standard = processDirectly (input, rate, 333, settings, latencyIn (EngineQuality::standard, rate));
        // Each side has its own latency removed, so the difference is one of sound and not of a
        // plain offset. The bound is a thousand times the tolerance used against the high quality
        // reference.
        EXPECT_GT (maxDifference (output, standard, latencyIn (EngineQuality::standard, rate)), 1.0e-3f) << "mode " << mode;
    }
}

TEST_F (RenderFixture, AnImpulseLandsOnFrameZeroInEitherQuality)
{
    // Dry, an impulse on frame 0 comes back on frame 0 exactly. Wet and gentle, one on frame 64
    // comes back as the oversampling filters' response, skewed so that its peak comes a frame
    // late; its group delay through the band (here at 2 kHz), less that of the input filters and
    // the DC filter, whose delay moves with their settings and is nobody's latency, puts it
    // within half a frame of 64: the latency removed is the wet path's own, rounded.
    juce::AudioBuffer<float> impulses (2, 4000);
    impulses.clear();
    // One file serves both measurements: the dry case compares both channels, the wet case reads
    // only channel 1. The level is low because a group delay describes a linear response, and the
    // minus sign drops out since it turns both phases by the same half turn.
    impulses.setSample (0, 0, 0.01f);
    impulses.setSample (1, 64, -0.01f);
    writeAudio (folder.getChildFile ("impulse.wav"), impulses, rate);

    // The delay of these filters alone, measured with the same impulse method so that it can be
    // subtracted from that of the render. Here the impulse sits on frame 0, so no offset of 64 has
    // to be taken off.
    const auto filtersDelay = [&]
    {
        InputFilterVariable filters;
        zelk::DCFilter dcFilter;
        // One mono block of 4000 frames holds the whole measured response, so a single process
        // call per filter is enough.
        const juce::dsp::ProcessSpec spec { rate, 4000, 1 };
        filters.prepare (spec);
        dcFilter.prepare (spec);

        juce::AudioBuffer<float> response (1, 4000);
        response.clear();
        response.setSample (0, 0, 1.0f);
        juce::dsp::AudioBlock<float> block (response);
        filters.process (juce::dsp::ProcessContextReplacing<float> (block));
        dcFilter.process (juce::dsp::ProcessContextReplacing<float> (block));
        return groupDelay (response.getReadPointer (0), 4000, 2000.0, rate);
    }();

    for (const auto quality : { EngineQuality::standard, EngineQuality::high })
    {
        for (int mode = 0; mode < 5; ++mode)
        {
            for (const auto mix : { 0.0f, 1.0f })
            {
                auto options = optionsFor ("impulse.wav", "out.wav", { { "saturationMode", static_cast<float> (mode) }, { "saturation", 0.0f }, { "analog", 0.0f }, { "mix", mix }, { Params::ID_QUALITY, quality == EngineQuality::high ? 1.0f : 0.0f } });
                OrlantRender::RenderReport report;
                ASSERT_TRUE (run (options, report).wasOk());

                const auto output = readAudio (options.output).buffer;
                const auto where = "high " + juce::String ((int) (quality == EngineQuality::high)) + ", mode " + juce::String (mode) + ", mix " + juce::String (mix);

                if (mix == 0.0f)
                {
                    // 128 frames take in both impulses, on frames 0 and 64, and the silence around
                    // them. The comparison is exact: a dry path that was filtered or shifted by
                    // one frame would fail.
                    for (int channel = 0; channel < 2; ++channel)
                        for (int i = 0; i < 128; ++i)
                            ASSERT_EQ (output.getSample (channel, i), impulses.getSample (channel, i)) << where << ", channel " << channel << ", frame " << i;

                    continue;
                }

                // Only whole frames can be removed, so up to half a frame of the wet delay may
                // remain. If that delay were 4.3 frames and 4 were removed, this would read 64.3;
                // removing 3 would give 65.3 and fail.
                const auto delay = groupDelay (output.getReadPointer (1), output.getNumSamples(), 2000.0, rate) - filtersDelay;
                EXPECT_NEAR (delay, 64.0, 0.5) << where;
            }
        }
    }
}

TEST_F (RenderFixture, LatencyCompensationLinesTheDrySignalUpWithTheInput)
{
    const auto input = makeSignal (2, 5000, rate);
    writeAudio (folder.getChildFile ("in.wav"), input, rate);

    // With the mix fully dry the output is the delayed input: exact after compensation.
    const std::vector<OrlantRender::ParameterSetting> dry { { "mix", 0.0f }, { "analog", 0.0f }, { "saturation", 0.9f } };

    for (const auto compensate : { true, false })
    {
        auto options = optionsFor ("in.wav", "dry.wav", dry);
        options.compensateLatency = compensate;
        OrlantRender::RenderReport report;
        ASSERT_TRUE (run (options, report).wasOk());

        const auto output = readAudio (options.output).buffer;
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
        // Without compensation the output keeps the input's length but starts late. With a latency
        // of 4, frames 0 to 3 are silent, frame 4 holds input frame 0, and the last 4 input frames
        // are not in the file.
        const auto shift = compensate ? 0 : report.latencySamples;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (channel, i), i < shift ? 0.0f : input.getSample (channel, i - shift), 1.0e-6f)
                    << "compensate " << compensate << " channel " << channel << " sample " << i;
    }
}

TEST_F (RenderFixture, FixedPointOutputCountsClippedSamples)
{
    writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, 8000, rate), rate);
    const std::vector<OrlantRender::ParameterSetting> loud { { "output", 12.0f }, { "saturation", 0.5f } };

    struct Case
    {
        int bits;
        bool clips;
    };

    // 16 and 24 bits are written as fixed point and 32 as float, as the floatingPoint check below
    // confirms, so only the first two can clip.
    for (const auto c : { Case { 16, true }, Case { 24, true }, Case { 32, false } })
    {
        auto options = optionsFor ("in.wav", "loud.wav", loud);
        options.bitsPerSample = c.bits;
        OrlantRender::RenderReport report;
        ASSERT_TRUE (run (options, report).wasOk());

        const auto output = readAudio (options.output);
        EXPECT_EQ (output.bitsPerSample, static_cast<unsigned int> (c.bits));
        EXPECT_EQ (output.floatingPoint, c.bits == 32);
        // The peak must lie above full scale for the fixed-point files too, so it has to describe
        // the signal before it is limited to what the file can hold.
        EXPECT_GT (report.peak, 1.5f) << c.bits;
        EXPECT_EQ (report.clippedSamples > 0, c.clips) << c.bits;

        // Fixed point stops at full scale; float keeps the overs.
        const auto filePeak = output.buffer.getMagnitude (0, output.buffer.getNumSamples());
        if (c.clips)
            EXPECT_LE (filePeak, 1.0f);
        else
            EXPECT_NEAR (filePeak, report.peak, 1.0e-6f);
    }
}

TEST_F (RenderFixture, StateFileGivesTheSameRenderAsTheSameParameters)
{
    writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, 6000, rate), rate);

    {
        // The saving processor lives only in this block. The render below gets its settings
        // through the file alone.
        VelmorSaturatorAudioProcessor source;
        OrlantRender::applySettings (source, busySettings());
        juce::MemoryBlock state;
        source.getStateInformation (state);
        ASSERT_TRUE (folder.getChildFile ("saved.orlant").replaceWithData (state.getData(), state.getSize()));
    }

    auto fromState = optionsFor ("in.wav", "state.wav");
    fromState.stateFile = folder.getChildFile ("saved.orlant");
    OrlantRender::RenderReport report;
    ASSERT_TRUE (run (fromState, report).wasOk());
    ASSERT_TRUE (run (optionsFor ("in.wav", "params.wav", busySettings()), report).wasOk());

    const auto a = readAudio (folder.getChildFile ("state.wav")).buffer;
    const auto b = readAudio (folder.getChildFile ("params.wav")).buffer;
    // No tolerance: a parameter that came back from the state even slightly changed could alter
    // the samples.
    EXPECT_EQ (maxDifference (a, b), 0.0f);

    // Options given after --state win over the state's value.
    auto overridden = fromState;
    overridden.output = folder.getChildFile ("dry.wav");
    // These four settings undo what would still separate a dry render from its input. The other
    // values come from the state file, so getting the input back shows that the later settings
    // won.
    overridden.settings = { { "mix", 0.0f }, { "analog", 0.0f }, { "width", 1.0f }, { "output", 0.0f } };
    ASSERT_TRUE (run (overridden, report).wasOk());
    EXPECT_LE (maxDifference (readAudio (overridden.output).buffer, readAudio (fromState.input).buffer), 1.0e-6f);
}

// A state file, bare or in a VST3 preset, is taken when the loader takes the whole of it, and
// refused with the loader's reason after the file's name.
TEST_F (RenderFixture, StateFilesAreTakenAsTheLoaderTakesThem)
{
    const auto classId = PresetFiles::Vst3::componentClassId();

    for (const auto& c : StateCases::all())
    {
        // Each block is tried bare and wrapped as a VST3 preset, with the same outcome expected.
        // The two file names are reused for every case, hence the deletion first.
        for (const auto& [name, bytes] : { std::pair { juce::String ("case.orlant"), c.block }, std::pair { juce::String ("case.vstpreset"), PresetFiles::Vst3::write (c.block, classId) } })
        {
            const auto file = folder.getChildFile (name);
            // (replaceWithData deletes a file rather than write it empty)
            ASSERT_TRUE (file.deleteFile());
            ASSERT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));

            VelmorSaturatorAudioProcessor processor;
            auto* mix = processor.apvts.getParameter ("mix");
            // A starting value that differs from the 0.25 expected of accepted cases, so a load
            // that did nothing cannot pass for a success, and a refused one can be seen to have
            // left the parameter alone.
            mix->setValueNotifyingHost (0.6f);
            const auto before = mix->getValue();

            const auto loaded = OrlantRender::loadStateFile (file, processor);
            EXPECT_EQ (loaded.wasOk(), c.takenFromFiles) << c.name << " in " << name;

            if (c.takenFromFiles)
            {
                EXPECT_FLOAT_EQ (mix->convertFrom0to1 (mix->getValue()), 0.25f) << c.name << " in " << name;
            }
            else
            {
                EXPECT_EQ (mix->getValue(), before) << c.name << " in " << name;
                // The expected reason comes from the loader itself, given the bare block even when
                // the file was a VST3 preset. This call works on the same processor, so it has to
                // follow the check of mix above.
                const auto refusal = PluginState::loadState (c.block.getData(), c.block.getSize(), processor, PluginState::ShortBlocks::refuse).refusal;
                EXPECT_EQ (loaded.getErrorMessage(), OrlantRender::quoted (file) + " " + refusal) << c.name << " in " << name;
            }
        }
    }
}

TEST_F (RenderFixture, FailuresLeaveNothingBehindAndKeepAnExistingOutput)
{
    writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, 3000, rate), rate);
    writeAudio (folder.getChildFile ("six.wav"), makeSignal (6, 3000, rate), rate);
    writeAudio (folder.getChildFile ("three.wav"), makeSignal (3, 100, rate), rate, FileKind::wav24);
    folder.getChildFile ("noise.wav").replaceWithText ("this is not audio");
    folder.getChildFile ("junk.state").replaceWithText ("not a state");
    // Plain text rather than audio, so that any write to the file shows when its content is
    // compared.
    folder.getChildFile ("keep.wav").replaceWithText ("previous result");
    folder.getChildFile ("sub").createDirectory();
    juce::File::createSymbolicLink (folder.getChildFile ("link.wav"), folder.getChildFile ("in.wav").getFullPathName(), true);

    struct Case
    {
        juce::String input;
        juce::String output;
        juce::String state;
        juce::String message;
    };

    const auto missingFolder = folder.getChildFile ("nowhere/keep.wav").getFullPathName();

    // Three cases name the input as the output: directly, through a parent folder step and through
    // a symbolic link. Comparing path strings alone would miss the link and let a render replace
    // its own source. Messages are matched as substrings, so they may stop before details such as
    // the rest of the sentence.
    const Case cases[] {
        { "missing.wav", "keep.wav", "", "cannot read '" + folder.getChildFile ("missing.wav").getFullPathName() + "': no such file" },
        { "noise.wav", "keep.wav", "", "not an audio file that can be read (WAV, RF64, W64, AIFF, CAF, FLAC, Ogg Vorbis, Opus or MP3)" },
        { "sub", "keep.wav", "", "it is a folder" },
        { "six.wav", "keep.wav", "", "has 6 channels; only mono and stereo files can be rendered" },
        { "three.wav", "keep.wav", "", "has 3 channels" },
        { "in.wav", "in.wav", "", "is the input file" },
        { "in.wav", "sub/../in.wav", "", "is the input file" },
        { "in.wav", "link.wav", "", "is the input file" },
        { "in.wav", missingFolder, "", "output folder '" + folder.getChildFile ("nowhere").getFullPathName() + "' does not exist" },
        { "in.wav", "sub", "", "is a folder" },
        { "in.wav", "keep.wav", "junk.state", "is not a saved ORLANT state" },
        { "in.wav", "keep.wav", "nostate.bin", "no such file" },
    };

    // Taken once the set-up is complete, link and subfolder included, so any difference later was
    // caused by a render.
    const auto before = listFolder (folder);

    for (const auto& c : cases)
    {
        auto options = optionsFor (c.input, c.output);

        if (c.state.isNotEmpty())
            options.stateFile = folder.getChildFile (c.state);

        OrlantRender::RenderReport report;
        const auto result = run (options, report);
        EXPECT_TRUE (result.failed()) << c.input << " -> " << c.output;
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage();
        EXPECT_EQ (folder.getChildFile ("keep.wav").loadFileAsString(), "previous result");
        EXPECT_EQ (listFolder (folder), before) << c.input << " -> " << c.output;
    }

    // A render stopped half way (Ctrl-C) leaves the old file and no temporary file.
    std::atomic<bool> cancel { true };
    OrlantRender::RenderReport report;
    const auto stopped = run (optionsFor ("in.wav", "keep.wav"), report, &cancel);
    EXPECT_TRUE (stopped.getErrorMessage().contains ("interrupted"));
    EXPECT_EQ (folder.getChildFile ("keep.wav").loadFileAsString(), "previous result");
    EXPECT_EQ (listFolder (folder), before);

    // A successful render replaces it.
    ASSERT_TRUE (run (optionsFor ("in.wav", "keep.wav"), report).wasOk());
    EXPECT_EQ (readAudio (folder.getChildFile ("keep.wav")).buffer.getNumSamples(), 3000);
    // The output name existed already, so the listing is unchanged after a success as well, unless
    // a temporary file was left over.
    EXPECT_EQ (listFolder (folder), before);
}

TEST_F (RenderFixture, UnwritableFolderIsRefusedBeforeRendering)
{
    writeAudio (folder.getChildFile ("in.wav"), makeSignal (1, 1000, rate), rate);

    // Permission bits do not stop root; /proc refuses new files for everyone.
    auto locked = folder.getChildFile ("locked");
    locked.createDirectory();
    locked.setReadOnly (true, false);
    const auto target = geteuid() == 0 ? juce::File ("/proc/orlant-out.wav") : locked.getChildFile ("out.wav");

    auto options = optionsFor ("in.wav", "x.wav");
    // Set directly because the target for root lies outside the test's folder.
    options.output = target;
    OrlantRender::RenderReport report;
    const auto result = run (options, report);
    EXPECT_TRUE (result.failed());
    // Only the start of the message is compared; the reason after the colon can differ between the
    // two targets.
    EXPECT_TRUE (result.getErrorMessage().startsWith ("cannot write to folder '" + target.getParentDirectory().getFullPathName() + "': "))
        << result.getErrorMessage();
    EXPECT_FALSE (target.exists());
    // The checks above are EXPECTs, which do not leave the test, so the folder becomes writable
    // again even when one of them fails.
    locked.setReadOnly (false, false);
}
