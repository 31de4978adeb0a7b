/*
 * Checks the batch renderer, which renders a list of files into one folder on several threads:
 * that outputs do not depend on the thread count, how they are named, that one file's failure
 * leaves the others alone, and what the summary says. The fixture writes inputs to a temporary
 * folder, batchOptions turns them into options, and run creates the output folder, renders, and
 * returns each item's final state. The tests then look at the files on disk and at the items'
 * failure texts. A last test covers the text helpers without rendering anything.
 */
#include "tests/tools/ToolTestSupport.h"
#include "tools/render/BatchRenderer.h"
#include "tools/render/Console.h"

#include <gtest/gtest.h>
#include <sndfile.h>

using namespace ToolTestSupport;
using OrlantRender::BatchItem;

namespace
{
constexpr double rate = 48000.0;

// The factory each BatchRenderer is given instead of a processor. Every call returns a new
// instance that the caller owns.
std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    return std::make_unique<VelmorSaturatorAudioProcessor>();
}

struct BatchFixture : public TempFolderTest
{
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Files of several formats and lengths, so that the threads finish out of order.
    juce::Array<juce::File> makeInputs()
    {
        struct Input
        {
            const char* name;
            int format;
            int channels;
            int frames;
        };

        // The order matters: tests address the batch's items by index, and the expected states are
        // listed in this order. At 48 kHz the lengths run from about 0.15 s to 1.25 s. The AIFF is
        // the one whose output takes another format than its input.
        const Input inputs[] {
            { "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 60000 },
            { "short.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 7000 },
            { "middle.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 30000 },
            { "mono.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 20000 },
        };

        juce::Array<juce::File> files;

        for (const auto& input : inputs)
        {
            EXPECT_TRUE (writeSoundFile (file (input.name), makeSignal (input.channels, input.frames, rate), rate, input.format));
            files.add (file (input.name));
        }

        return files;
    }

    // Sets only what every batch here needs. Tests change the returned copy before they build a
    // renderer from it.
    OrlantRender::Options batchOptions (const juce::Array<juce::File>& inputs, const juce::String& outputFolder)
    {
        OrlantRender::Options options;
        options.inputs = inputs;
        options.outputFolder = file (outputFolder);
        options.settings = busySettings();
        return options;
    }

    // Renders the batch on the given threads; returns the items' states in input order.
    std::vector<BatchItem::State> run (OrlantRender::BatchRenderer& batch, int threads, const std::atomic<bool>* cancel = nullptr)
    {
        // The folder is made before the threads start, as a separate step whose failure shows here
        // rather than as a failure of every item.
        EXPECT_TRUE (batch.makeOutputFolder().wasOk());
        batch.run (threads, cancel);
        std::vector<BatchItem::State> states;

        // The states are atomic because worker threads set them. They are read here after run has
        // returned.
        for (const auto& item : batch.getItems())
            states.push_back (item->state.load());

        return states;
    }
};

constexpr auto rendered = BatchItem::State::rendered;
constexpr auto failed = BatchItem::State::failed;
} // namespace

TEST_F (BatchFixture, OutputsAreTheSameOnOneThreadOnTwoAndFromOneFileRuns)
{
    const auto inputs = makeInputs();

    // The same inputs go to two folders, so the second batch neither finds nor replaces outputs of
    // the first.
    OrlantRender::BatchRenderer serial (batchOptions (inputs, "serial"), makeProcessor);
    OrlantRender::BatchRenderer parallel (batchOptions (inputs, "parallel"), makeProcessor);
    EXPECT_EQ (run (serial, 1), std::vector<BatchItem::State> (4, rendered));
    EXPECT_EQ (run (parallel, 2), std::vector<BatchItem::State> (4, rendered));

    for (const auto& input : inputs)
    {
        // AIFF is read, not written: its output is WAV.
        const auto name = input.getFileNameWithoutExtension();
        const auto extension = input.getFileExtension() == ".aiff" ? juce::String (".wav") : input.getFileExtension();
        const auto one = file (name + "-one" + extension);
        // A third copy comes from the single-file renderer with the same settings, which ties the
        // batch's output to that of a plain run.
        ASSERT_TRUE (renderFile (input, one, [] (auto& options)
                                 { options.settings = busySettings(); })
                         .wasOk());

        // Ogg streams get a random serial number each; everything else is the same to the byte.
        const auto fromSerial = file ("serial").getChildFile (name + extension);
        const auto fromParallel = file ("parallel").getChildFile (name + extension);
        const auto a = readSoundFile (fromSerial).buffer;
        // Without this, two files that both failed to read would give two empty buffers and could
        // pass as equal.
        ASSERT_GT (a.getNumSamples(), 0) << name;
        // Decoded samples are compared, which works for Ogg too: the streams' bytes differ, but
        // the sound must not.
        EXPECT_EQ (maxDifference (a, readSoundFile (fromParallel).buffer), 0.0f) << name;

        if (extension != ".ogg")
        {
            EXPECT_TRUE (fromSerial.hasIdenticalContentTo (fromParallel)) << name;
            EXPECT_TRUE (fromSerial.hasIdenticalContentTo (one)) << name;
        }
    }
}

TEST_F (BatchFixture, OutputsAreNamedAfterTheirInputsInTheirOwnFormat)
{
    auto inputs = makeInputs();
    ASSERT_TRUE (writeSoundFile (file ("voice.opus"), makeSignal (1, 9600, rate), rate, SF_FORMAT_OGG | SF_FORMAT_OPUS));
    ASSERT_TRUE (writeSoundFile (file ("talk.mp3"), makeSignal (1, 9600, rate), rate, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    inputs.add (file ("voice.opus"));
    inputs.add (file ("talk.mp3"));

    // Neither "out" nor "out/new" exists yet, so makeOutputFolder has to create both levels.
    auto options = batchOptions (inputs, "out/new");
    options.suffix = " (sat)";
    OrlantRender::BatchRenderer batch (options, makeProcessor);
    EXPECT_EQ (run (batch, 2), std::vector<BatchItem::State> (6, rendered));

    // AIFF and MP3 are read, not written: their outputs are WAV.
    const std::pair<const char*, int> expected[] {
        { "long (sat).wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
        { "short (sat).flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "middle (sat).ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "mono (sat).wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
        { "voice (sat).opus", SF_FORMAT_OGG | SF_FORMAT_OPUS },
        { "talk (sat).wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
    };

    juce::StringArray names;

    for (const auto& [name, format] : expected)
    {
        names.add (name);
        // The format value joins container and encoding, so this also fixes the default precision:
        // float for WAV, 24 bits for FLAC.
        EXPECT_EQ (readSoundFile (file ("out/new").getChildFile (name)).format, format) << name;
    }

    names.sort (false);
    // The folder must hold these six names and nothing else, so a leftover temporary file would
    // fail the test.
    EXPECT_EQ (listFolder (file ("out/new")), names);

    // --format and --bits for every output.
    options = batchOptions (inputs, "flac");
    // The options were built anew, so the suffix from above is gone and "long.wav" becomes
    // "long.flac". The lossy inputs are included: a set format applies whatever the input was.
    options.format = OrlantRender::OutputFormat::flac;
    options.bitsPerSample = 16;
    OrlantRender::BatchRenderer allFlac (options, makeProcessor);
    EXPECT_EQ (run (allFlac, 2), std::vector<BatchItem::State> (6, rendered));

    for (const auto& input : inputs)
        EXPECT_EQ (readSoundFile (file ("flac").getChildFile (input.getFileNameWithoutExtension() + ".flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

TEST_F (BatchFixture, ClashesExistingOutputsAndBadFilesFailAloneWithTheirReason)
{
    auto inputs = makeInputs();
    file ("other").createDirectory();
    ASSERT_TRUE (writeSoundFile (file ("other/long.wav"), makeSignal (2, 1000, rate), rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    size_t dataStart = 0;
    const auto whole = HandMadeFile().write (makeSignal (2, 2000, rate), &dataStart);
    // A 16-bit stereo frame is 4 bytes. 1500 whole frames and 3 bytes of the next are kept, which
    // the refusal must count as 1500 of 2000.
    file ("cut.wav").replaceWithData (whole.getData(), dataStart + 1500 * 4 + 3);
    inputs.add (file ("other/long.wav"));
    inputs.add (file ("cut.wav"));
    inputs.add (file ("missing.wav"));

    // A file from before is kept. --bits 32 fits the WAV outputs, not the FLAC or Ogg ones.
    file ("out").createDirectory();
    // The name that mono.aiff's output would take, so that item meets an existing file.
    file ("out/mono.wav").replaceWithText ("previous result");

    auto options = batchOptions (inputs, "out");
    options.bitsPerSample = 32;
    OrlantRender::BatchRenderer batch (options, makeProcessor);
    // In input order: long.wav renders; short.flac and middle.ogg fail on the bit depth; mono.aiff
    // on the existing output; other/long.wav on the clash with the first item; cut.wav and
    // missing.wav on the inputs themselves. The clash is settled by input order, not by which
    // thread comes first.
    EXPECT_EQ (run (batch, 2), (std::vector<BatchItem::State> { rendered, failed, failed, failed, failed, failed, failed }));
    EXPECT_EQ (file ("out/mono.wav").loadFileAsString(), "previous result");
    // Failed items leave nothing behind: the folder holds the one rendered file and the one that
    // was there before.
    EXPECT_EQ (listFolder (file ("out")), (juce::StringArray { "long.wav", "mono.wav" }));

    const auto& items = batch.getItems();
    const auto reason = [&items] (size_t index)
    { return items[index]->failure; };

    EXPECT_EQ (reason (1), "FLAC output holds 16 or 24 bits, not 32 (--bits 16 or 24)");
    EXPECT_EQ (reason (2), "--bits does not apply to Ogg Vorbis output, which is lossy");
    EXPECT_EQ (reason (3), "its output " + OrlantRender::quoted (file ("out/mono.wav")) + " exists (--overwrite replaces it)");
    EXPECT_EQ (reason (4), "its output " + OrlantRender::quoted (file ("out/long.wav")) + " is already that of " + OrlantRender::quoted (file ("long.wav")) + " (rename one, or use --suffix)");
    EXPECT_EQ (reason (5), OrlantRender::quoted (file ("cut.wav")) + " is damaged: its header promises 2000 frames but the file holds 1500");
    EXPECT_EQ (reason (6), "cannot read " + OrlantRender::quoted (file ("missing.wav")) + ": no such file");

    // The summary names each failure, with its file, below one line of counts.
    const auto summary = juce::StringArray::fromLines (OrlantRender::summarise (batch, 1.0, false).trimEnd());
    ASSERT_EQ (summary.size(), 7) << summary.joinIntoString ("\n");
    // Only the rendered file counts as audio: 60000 frames at 48 kHz are 1.25 s, and over the
    // given 1.0 s that is a speed of 1.25. The text is checked only up to "1.", which leaves the
    // rounding of the next digit open.
    EXPECT_TRUE (summary[0].startsWith ("7 files: 1 rendered, 6 failed; 1.") && summary[0].contains (" s of audio in 1.0 s, 1.")) << summary[0];
    EXPECT_EQ (summary[1], "  failed: " + OrlantRender::quoted (file ("short.flac")) + ": FLAC output holds 16 or 24 bits, not 32 (--bits 16 or 24)");
    EXPECT_EQ (summary[5], "  failed: " + reason (5));

    // With --overwrite the file from before is replaced.
    options.bitsPerSample = 0;
    // With the depth back at its default, the existing file is the only obstacle left for
    // mono.aiff. Its 20000 frames prove that the text was replaced.
    options.overwrite = true;
    options.inputs = { file ("mono.aiff") };
    OrlantRender::BatchRenderer again (options, makeProcessor);
    EXPECT_EQ (run (again, 2), std::vector<BatchItem::State> { rendered });
    EXPECT_EQ (readSoundFile (file ("out/mono.wav")).buffer.getNumSamples(), 20000);
}

TEST_F (BatchFixture, AFailureTakesOneLineWhateverTheFileIsCalled)
{
    // The name holds a newline and an escape character. The file is never created, so the item
    // fails and its name has to appear in the summary.
    auto options = batchOptions ({ file ("two\nlines\x1b[2J.wav") }, "out");
    OrlantRender::BatchRenderer batch (options, makeProcessor);
    EXPECT_EQ (run (batch, 1), std::vector<BatchItem::State> { failed });

    const auto summary = juce::StringArray::fromLines (OrlantRender::summarise (batch, 1.0, false).trimEnd());
    // One line of counts and one failure. A newline printed as it stands would make three lines;
    // each control character must come out as a question mark instead.
    ASSERT_EQ (summary.size(), 2) << summary.joinIntoString ("|");
    EXPECT_TRUE (summary[1].endsWith ("two?lines?[2J.wav': no such file")) << summary[1];
}

TEST_F (BatchFixture, AnInterruptedBatchWritesNothingMore)
{
    const auto inputs = makeInputs();
    // Set before the batch starts, so no item may finish. The folder itself still exists, because
    // run makes it first.
    std::atomic<bool> cancel { true };
    OrlantRender::BatchRenderer batch (batchOptions (inputs, "out"), makeProcessor);
    EXPECT_EQ (run (batch, 2, &cancel), std::vector<BatchItem::State> (4, failed));
    EXPECT_TRUE (listFolder (file ("out")).isEmpty());
    EXPECT_TRUE (OrlantRender::summarise (batch, 1.0, true).startsWith ("4 files: 0 rendered, 4 failed (interrupted); "));
}

TEST (BatchText, DurationsAndRunningLines)
{
    EXPECT_EQ (OrlantRender::formatDuration (0.04), "0.0 s");
    EXPECT_EQ (OrlantRender::formatDuration (12.34), "12.3 s");
    EXPECT_EQ (OrlantRender::formatDuration (187.26), "3:07.3");
    // From an hour on the tenths are dropped: 3723 s is 1 h, 2 min and 3 s. Below that, 187.26 s
    // is 3 min and 7.26 s, rounded to one decimal.
    EXPECT_EQ (OrlantRender::formatDuration (3723.0), "1:02:03");

    BatchItem item;
    item.input = juce::File::getCurrentWorkingDirectory().getChildFile ("stems/bass.flac");
    // Times are in milliseconds. From 1000 to 2000 one second has passed, in which half of 30 s
    // was rendered: 15 s of audio in 1 s gives 15.0x.
    item.startedAt = 1000.0;
    item.audioSeconds = 30.0;
    item.fraction = 0.5;
    EXPECT_EQ (OrlantRender::describeRunning (item, 2000.0), "  stems/bass.flac  50%  15.0x real time");
}
