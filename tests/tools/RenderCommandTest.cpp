/*
 * Tests the command-line renderer from outside: each test prepares files in a temporary folder,
 * starts the built program as a child process, and judges it by exit code, printed text and the
 * files left behind. Where sound matters, the output is compared with the same settings run
 * through the plugin's processor inside the test, or with a second render reached by another
 * route. Exit codes carry meaning throughout: 0 for success, 1 for a file that cannot be used, 2
 * for a command line that cannot be understood. The expected texts are part of the contract, so
 * rewording a message in the renderer means changing it here too.
 */
#include "formats/presets/PresetFiles.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/presets/UserPresetTestSupport.h"
#include "tests/tools/ToolTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

using namespace ToolTestSupport;

namespace
{
// Frame counts below are chosen against this rate; the durations expected in the batch summary
// follow from it, such as 22050 frames giving 0.5 s.
constexpr double rate = 44100.0;

struct CommandResult
{
    // Stays -1 when the process cannot be started, which matches none of the codes 0, 1 and 2 that
    // the tests expect, so a missing program shows up as a failure.
    int exitCode = -1;
    juce::String output;
};

// Runs orlant-render with the folder as working directory; stdout and stderr together.
CommandResult runRender (const juce::File& folder, const juce::StringArray& args)
{
    const juce::File program (ORLANT_RENDER_PATH);
    // The shell takes the folder as $0 and the program with its arguments as "$@", so names with
    // spaces need no quoting. exec puts the renderer in the shell's place, which makes the exit
    // code and a kill below apply to the renderer itself.
    juce::StringArray command { "/bin/sh", "-c", "cd \"$0\" && exec \"$@\" 2>&1", folder.getFullPathName(), program.getFullPathName() };
    command.addArray (args);

    juce::ChildProcess process;
    CommandResult result;

    // Asking for stdout is enough, because the shell has already joined stderr to it.
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return result;

    // Reading comes before waiting: it drains the pipe until the child closes it, whereas a child
    // with much to print could block on a full pipe while the test waited for it to end. The 60
    // seconds below therefore count from the end of the output.
    result.output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (60000))
        process.kill();

    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}

// The renderer finds the user's presets in a folder of the test's own.
struct CommandFixture : public TempFolderTest
{
    // Must be declared before dataHome, which is initialised from its path; members are built in
    // the order of declaration and destroyed in reverse.
    juce::TemporaryFile dataHolder;
    UserPresetTestSupport::PrivateDataHome dataHome { dataHolder.getFile() };

    void TearDown() override
    {
        // The path is used as a directory and may hold saved presets by now. TemporaryFile deletes
        // its path as a single file, which does not work for a directory with contents, so the
        // tree is removed here first.
        dataHolder.getFile().deleteRecursively();
        TempFolderTest::TearDown();
    }
};

// The state a processor saves with these settings and this quality, as "Save current state..."
// writes it, in the simple view.
juce::MemoryBlock savedState (const std::vector<OrlantRender::ParameterSetting>& settings, float quality)
{
    VelmorSaturatorAudioProcessor processor;
    OrlantRender::applySettings (processor, settings);
    // Applied after the caller's settings, so the quality argument wins over a quality contained
    // in them.
    OrlantRender::applySettings (processor, { { Params::ID_QUALITY, quality }, { Params::ID_MORE_CONTROL, 0.0f } });
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace

TEST_F (CommandFixture, RenderMatchesTheProcessorInProcess)
{
    const auto input = makeSignal (2, 20000, rate);
    writeAudio (folder.getChildFile ("in.wav"), input, rate, FileKind::wav24);
    // The reference is made from the file as read back, not from the generated signal. Writing
    // 24-bit samples rounds them, and that rounding would otherwise count as a difference between
    // the two renders.
    const auto stored = readAudio (folder.getChildFile ("in.wav")).buffer;

    for (const auto quality : { EngineQuality::standard, EngineQuality::high })
    {
        // These options have to spell out the same values as busySettings(), and --block the same
        // 256 that processDirectly() gets below; a change to one side alone makes the comparison
        // fail.
        juce::StringArray args { "in.wav", "out.wav", "--saturation", "0.7", "--mode", "TUBE", "--oddEvenMix", "0.35", "--lowPassFreq", "9000", "--hiPassFreq", "60", "--mix", "0.8", "--tone", "3.5", "--width", "1.4", "--analog", "0.6", "--output", "-2", "--block", "256" };

        // The standard pass gives no --quality, so it also checks that standard is what the
        // renderer uses by default.
        if (quality == EngineQuality::high)
            args.addArray ({ "--quality", "high" });

        const auto result = runRender (folder, args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.isEmpty()) << result.output; // not a terminal: no progress bar

        const auto output = readAudio (folder.getChildFile ("out.wav"));
        EXPECT_EQ (output.sampleRate, rate);
        EXPECT_TRUE (output.floatingPoint);
        // The render must be as long as the input, with no frames added or lost to the processor's
        // latency. This is an ASSERT because the sample comparison below makes sense only for
        // equal lengths.
        ASSERT_EQ (output.buffer.getNumSamples(), stored.getNumSamples());

        // Latency depends on the quality, so it is looked up in each pass and handed to both the
        // reference and the comparison.
        const auto latency = latencyIn (quality, rate);
        const auto reference = processDirectly (stored, rate, 256, busySettings(), latency, quality);
        EXPECT_LE (maxDifference (output.buffer, reference, latency), 1.0e-6f) << "high: " << (quality == EngineQuality::high);
    }
}

TEST_F (CommandFixture, BadCommandLinesFailWithOneLineAndNoOutput)
{
    writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, 2000, rate), rate);

    // A recording cut off after 1500 of its 2000 frames.
    size_t dataStart = 0;
    const auto whole = HandMadeFile().write (makeSignal (2, 2000, rate), &dataStart);
    // A frame takes 4 bytes here, so 1500 * 4 + 3 = 6003 bytes of audio are kept: 1500 whole
    // frames and three bytes of the next. The error must report 1500, which shows that a partial
    // frame is not counted.
    folder.getChildFile ("cut.wav").replaceWithData (whole.getData(), dataStart + 1500 * 4 + 3);

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        juce::String message;
    };

    // Messages are matched as a part of the line, so an entry may leave out the beginning or the
    // end. The first four are mistakes in the command line itself and give 2; the others concern
    // files and folders and give 1. "./in.wav" differs from "in.wav" as text, so the check for
    // writing over the input has to compare the files the paths lead to.
    const Case cases[] {
        { { "in.wav", "out.wav", "--frobnicate" }, 2, "unknown option '--frobnicate' (see --help)" },
        { { "in.wav", "out.wav", "--mix", "2" }, 2, "--mix 2 is out of range (0 to 1)" },
        { { "in.wav", "out.wav", "--mode", "LOUD" }, 2, "unknown choice 'LOUD' for --mode (choose SOFT, HARD, WARM, TUBE or BLOOM" },
        { { "in.wav" }, 2, "missing input or output file" },
        { { "gone.wav", "out.wav" }, 1, "cannot read '" + folder.getChildFile ("gone.wav").getFullPathName() + "': no such file" },
        { { "in.wav", "./in.wav" }, 1, "is the input file; choose another name" },
        { { "cut.wav", "out.wav" }, 1, "cut.wav' is damaged: its header promises 2000 frames but the file holds 1500" },
        { { "in.wav", "no/such/dir/out.wav" }, 1, "output folder '" + folder.getChildFile ("no/such/dir").getFullPathName() + "' does not exist" },
    };

    for (const auto& c : cases)
    {
        const auto result = runRender (folder, c.args);
        // Only the final line break is trimmed, so a line break still found below means the error
        // took more than one line.
        const auto line = result.output.trimEnd();
        EXPECT_EQ (result.exitCode, c.exitCode) << c.args.joinIntoString (" ") << ": " << line;
        EXPECT_TRUE (line.startsWith ("orlant-render: error: ")) << line;
        EXPECT_TRUE (line.contains (c.message)) << line;
        EXPECT_FALSE (line.containsChar ('\n')) << line;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }

    // Looks at the whole folder once all cases have run: neither a leftover under another name nor
    // a lost input would be caught by the check for out.wav alone.
    EXPECT_EQ (listFolder (folder), (juce::StringArray { "cut.wav", "in.wav" }));
}

TEST_F (CommandFixture, ClippingInFixedPointIsReportedOnStderr)
{
    writeAudio (folder.getChildFile ("in.wav"), makeSignal (1, 4000, rate), rate);

    // The raised output level pushes samples beyond full scale, which 16-bit audio cannot hold.
    // Clipping is a warning and not a failure: the exit code stays 0 and the file is written.
    const auto clipped = runRender (folder, { "in.wav", "out.wav", "--output", "12", "--bits", "16" });
    EXPECT_EQ (clipped.exitCode, 0) << clipped.output;
    EXPECT_TRUE (clipped.output.startsWith ("orlant-render: warning: ")) << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("samples clipped in the 16-bit output")) << clipped.output;
    EXPECT_EQ (readAudio (folder.getChildFile ("out.wav")).bitsPerSample, 16u);

    // Without --bits the WAV is floating point, which keeps values beyond full scale, so the same
    // level gives no warning. out.wav still exists from the run above, so this also shows that a
    // single render replaces its output without being asked, unlike the batch with --out-dir
    // further down.
    const auto clean = runRender (folder, { "in.wav", "out.wav", "--output", "12" });
    EXPECT_EQ (clean.exitCode, 0);
    EXPECT_TRUE (clean.output.isEmpty()) << clean.output;

    // FLAC has a warning text of its own, which gives the peak and ends by pointing to the float
    // WAV as the way to keep the samples.
    const auto flac = runRender (folder, { "in.wav", "out.flac", "--output", "12", "--bits", "16" });
    EXPECT_EQ (flac.exitCode, 0) << flac.output;
    EXPECT_TRUE (flac.output.contains ("samples clipped in the 16-bit FLAC output (peak ")) << flac.output;
    EXPECT_TRUE (flac.output.trimEnd().endsWith ("a float WAV (--format wav) keeps them")) << flac.output;
}

TEST_F (CommandFixture, BatchOfThreeGoodFilesAndOneDamaged)
{
    // Three containers, with mono and stereo mixed and different lengths. At 44100 Hz they last
    // 0.5 s, 30000 / 44100 = 0.68 s and 10000 / 44100 = 0.23 s, printed below as 0.5, 0.7 and 0.2.
    ASSERT_TRUE (writeSoundFile (folder.getChildFile ("a.wav"), makeSignal (2, 22050, rate), rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE (writeSoundFile (folder.getChildFile ("b.flac"), makeSignal (1, 30000, rate), rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    ASSERT_TRUE (writeSoundFile (folder.getChildFile ("c.ogg"), makeSignal (2, 10000, rate), rate, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    size_t dataStart = 0;
    const auto whole = HandMadeFile().write (makeSignal (2, 2000, rate), &dataStart);
    folder.getChildFile ("cut.wav").replaceWithData (whole.getData(), dataStart + 1500 * 4 + 3);
    // Kept as one string because the same text must appear twice: in the error line when the file
    // fails and in the list after the summary.
    const auto damage = "'" + folder.getChildFile ("cut.wav").getFullPathName() + "' is damaged: its header promises 2000 frames but the file holds 1500";

    const auto result = runRender (folder, { "a.wav", "b.flac", "cut.wav", "c.ogg", "--out-dir", "out", "-j", "2", "--mode", "TUBE" });
    // One bad file makes the whole batch exit with 1, yet the files around it are still rendered.
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_EQ (listFolder (folder.getChildFile ("out")), (juce::StringArray { "a.wav", "b.flac", "c.ogg" }));

    // Without a terminal: one line per finished file, in the order they finish, then the summary.
    const auto lines = juce::StringArray::fromLines (result.output.trimEnd());
    // Four files, the summary and one failure make six lines. It has to be an ASSERT, since the
    // next statement copies four strings straight from the start of the array.
    ASSERT_EQ (lines.size(), 6) << result.output;
    juce::StringArray finished (lines.begin(), 4);
    // With two jobs the finishing order varies from run to run, so the lines are sorted before
    // they are compared. "orlant-render: ..." sorts ahead of "rendered ...", which puts the error
    // at index 0 and a, b and c after it.
    finished.sort (false);
    EXPECT_TRUE (finished[0].startsWith ("orlant-render: error: " + damage)) << finished[0];
    // The output keeps the input's container but not necessarily its sample format: a.wav went in
    // as 16-bit and comes out as 32-bit float.
    EXPECT_TRUE (finished[1].startsWith ("rendered 'a.wav' -> 'out/a.wav' (32-bit float WAV, 0.5 s, ")) << finished[1];
    EXPECT_TRUE (finished[2].startsWith ("rendered 'b.flac' -> 'out/b.flac' (24-bit FLAC, 0.7 s, ")) << finished[2];
    EXPECT_TRUE (finished[3].startsWith ("rendered 'c.ogg' -> 'out/c.ogg' (Ogg Vorbis, 0.2 s, ")) << finished[3];
    EXPECT_TRUE (finished[3].endsWith ("x real time)")) << finished[3];
    // The total counts rendered audio only: 22050 + 30000 + 10000 = 62050 frames, and 62050 /
    // 44100 = 1.41 s, printed as 1.4.
    EXPECT_TRUE (lines[4].startsWith ("4 files: 3 rendered, 1 failed; 1.4 s of audio in ")) << lines[4];
    EXPECT_EQ (lines[5], "  failed: " + damage);

    // Again, quietly: the outputs stay, and only the failures speak.
    const auto before = folder.getChildFile ("out/b.flac").loadFileAsString();
    const auto again = runRender (folder, { "a.wav", "b.flac", "cut.wav", "c.ogg", "--out-dir", "out", "--quiet" });
    EXPECT_EQ (again.exitCode, 1);
    const auto errors = juce::StringArray::fromLines (again.output.trimEnd());
    // Three outputs that already exist and the damaged input make four errors. --quiet drops the
    // lines for finished files and the summary but not these.
    EXPECT_EQ (errors.size(), 4) << again.output;

    for (const auto& line : errors)
        EXPECT_TRUE (line.startsWith ("orlant-render: error: ")) << line;

    EXPECT_TRUE (again.output.contains ("out/b.flac' exists (--overwrite replaces it)")) << again.output;
    EXPECT_EQ (folder.getChildFile ("out/b.flac").loadFileAsString(), before);

    // Every file good: exit 0.
    const auto good = runRender (folder, { "a.wav", "b.flac", "--out-dir", "out", "--overwrite", "--quiet" });
    EXPECT_EQ (good.exitCode, 0) << good.output;
    EXPECT_TRUE (good.output.isEmpty()) << good.output;
}

TEST_F (CommandFixture, ExampleSignalHelpAndVersion)
{
    // --example takes just an output name and needs no input file. The signal has its own rate of
    // 48000 Hz, independent of the rate used elsewhere here, and lasts 288000 frames or 6 s.
    const auto example = runRender (folder, { "--example", "example.wav" });
    ASSERT_EQ (example.exitCode, 0) << example.output;
    const auto audio = readAudio (folder.getChildFile ("example.wav"));
    EXPECT_EQ (audio.sampleRate, 48000.0);
    EXPECT_EQ (audio.buffer.getNumChannels(), 2);
    EXPECT_EQ (audio.buffer.getNumSamples(), 6 * 48000);
    // The peak is taken over both channels and must be 0.5 almost exactly. The RMS check after it
    // rules out a file that reaches this peak in a moment and is silent otherwise.
    EXPECT_NEAR (audio.buffer.getMagnitude (0, audio.buffer.getNumSamples()), 0.5f, 1.0e-6f);
    EXPECT_GT (audio.buffer.getRMSLevel (0, 0, audio.buffer.getNumSamples()), 0.05f);

    const auto help = runRender (folder, { "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.startsWith ("usage: orlant-render IN OUT [options]\n       orlant-render IN... --out-dir DIR [options]"));
    EXPECT_TRUE (help.output.contains ("--no-latency-compensation"));

    const auto version = runRender (folder, { "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output.trim(), "orlant-render 1.0.0");
}

// Every factory preset sounds the same whichever way it reaches the renderer: by name (in any
// letter case), as the application's state file, or as the VST3 preset; and it sets exactly its
// values: the render equals the processor given them directly.
TEST_F (CommandFixture, PresetsRenderAlikeByNameStateFileAndVst3Preset)
{
    const auto input = makeSignal (2, 8000, rate);
    writeAudio (folder.getChildFile ("in.wav"), input, rate);
    const auto stored = readAudio (folder.getChildFile ("in.wav")).buffer;

    for (const auto& preset : PresetTestSupport::bank())
    {
        // The three routes must end in the same parameter values. The name goes in as upper case
        // to show that letter case does not matter.
        const std::pair<const char*, juce::StringArray> ways[] {
            { "name", { "--preset", preset.name.toUpperCase() } },
            { "state file", { "--state", PresetTestSupport::stateFile (preset).getFullPathName() } },
            { "VST3 preset", { "--state", PresetTestSupport::vst3File (preset).getFullPathName() } },
        };

        // Holds just the values the preset lists; other parameters keep the processor's defaults
        // in the reference. A preset file that also moved a parameter outside its list would show
        // up as a difference.
        std::vector<OrlantRender::ParameterSetting> settings;

        for (const auto& value : preset.values)
            settings.push_back ({ value.id, value.value });

        // One reference serves all three routes. The 4 is the latency and is passed again to
        // maxDifference() below, so the two must change together.
        const auto reference = processDirectly (stored, rate, 512, settings, 4);

        for (const auto& [way, options] : ways)
        {
            auto args = juce::StringArray { "in.wav", "out.wav" };
            args.addArray (options);
            const auto result = runRender (folder, args);
            ASSERT_EQ (result.exitCode, 0) << preset.name << " by " << way << ": " << result.output;
            EXPECT_LE (maxDifference (readAudio (folder.getChildFile ("out.wav")).buffer, reference, 4), 1.0e-6f) << preset.name << " by " << way;
        }
    }
}

TEST_F (CommandFixture, PresetNamesAreListedAndAnUnknownOneListsThem)
{
    const auto listed = runRender (folder, { "--list-presets" });
    EXPECT_EQ (listed.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (listed.output.trimEnd());
    // The count can equal the bank exactly because the fixture gives the renderer a data folder of
    // its own; presets saved by whoever runs the tests would otherwise add lines.
    ASSERT_EQ (lines.size(), static_cast<int> (PresetTestSupport::bank().size()));

    juce::StringArray names;

    for (size_t i = 0; i < PresetTestSupport::bank().size(); ++i)
    {
        const auto& preset = PresetTestSupport::bank()[i];
        names.add (preset.name);
        // At least two spaces separate the name from the description, whatever width the name
        // column has. The order must be the bank's, as line i is compared with preset i.
        EXPECT_TRUE (lines[static_cast<int> (i)].startsWith (preset.name + "  ")) << lines[static_cast<int> (i)];
        EXPECT_TRUE (lines[static_cast<int> (i)].endsWith ("  " + preset.description)) << lines[static_cast<int> (i)];
    }

    writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, 1000, rate), rate);
    // These are compared as whole lines, so the unknown name must be answered with the complete
    // list in bank order. x.orlant is not created anywhere: exit code 2 shows that the conflict
    // between the two options is found before the file is opened.
    const std::pair<juce::StringArray, juce::String> refused[] {
        { { "in.wav", "out.wav", "--preset", "Tape" }, "unknown preset 'Tape' (choose " + names.joinIntoString (", ") + ")" },
        { { "in.wav", "out.wav", "--preset" }, "--preset needs a value" },
        { { "in.wav", "out.wav", "--preset", "tape glue", "--state", "x.orlant" }, "--state and --preset each set the whole state; give one of them" },
    };

    for (const auto& [args, message] : refused)
    {
        const auto result = runRender (folder, args);
        EXPECT_EQ (result.exitCode, 2) << result.output;
        EXPECT_EQ (result.output.trimEnd(), "orlant-render: error: " + message);
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
}

// A preset file that is damaged is refused with one line and exit code 1, and nothing is
// written: cut short anywhere, made for another plugin, or holding state bytes built to hurt a
// reader.
TEST_F (CommandFixture, DamagedPresetFilesAreRefusedWithOneLine)
{
    writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, 1000, rate), rate);
    const auto& preset = PresetTestSupport::bank().front();
    const auto state = PresetTestSupport::load (PresetTestSupport::stateFile (preset));
    const auto vst3 = PresetTestSupport::load (PresetTestSupport::vst3File (preset));
    const auto classId = PresetFiles::Vst3::componentClassId();

    // Builds a state around the given text: four bytes of marker, four bytes of text length, the
    // text and a closing zero byte, so 9 bytes more than the text. The length is true, which means
    // a refusal has to come from the content.
    const auto stateOf = [] (const juce::String& xml)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (xml.getNumBytesAsUTF8()));
        out << xml;
        out.writeByte (0);
        // Trims the block to the bytes written. The stream may have allocated more, and the block
        // is returned before the stream's destructor could trim it.
        out.flush();
        return block;
    };

    // 100000 elements opened inside one another and not closed: a parser that calls itself for
    // each level could run out of stack here.
    const auto deep = "<ORLANT>" + juce::String::repeatedString ("<a>", 100000);

    // None of these promises more bytes than it holds, so they pass the length check and must be
    // refused for what is inside. "entities" hides its value behind nested definitions: b stands
    // for seven times a, 7 * 10 = 70 characters. "other root" is well-formed XML under the wrong
    // element name.
    const std::map<juce::String, juce::MemoryBlock> hostile {
        { "nested", stateOf (deep) },
        { "entities", stateOf ("<!DOCTYPE ORLANT [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]><ORLANT><PARAM id=\"mix\" value=\"&b;\"/></ORLANT>") },
        { "not UTF-8", juce::MemoryBlock ("\x56\x43\x32\x21\x0d\x00\x00\x00<ORLANT \xff\xfe/>\x00", 22) },
        { "other root", stateOf ("<SOMETHING><PARAM id=\"mix\" value=\"0\"/></SOMETHING>") },
        { "noise", juce::MemoryBlock ("\x56\x43\x32\x21\x0c\x00\x00\x00\xff\xfe\x00\x01\x80\x81\x82\x83\x84\x85\x86\x87", 20) },
    };

    struct Case
    {
        juce::String file;
        juce::MemoryBlock bytes;
        juce::String message;
    };

    std::vector<Case> cases;

    // Up to 8 bytes there is at most the header and no text, and the file is not recognised as a
    // state at all.
    for (const size_t size : { size_t { 1 }, size_t { 8 } })
        cases.push_back ({ "cut.orlant", juce::MemoryBlock (state.getData(), size), "is not a saved ORLANT state" });

    // From 9 bytes on, the promised length is compared with what follows the header: a file cut to
    // 40 bytes holds 40 - 8 = 32. The last cut takes two bytes, because losing only the closing
    // zero byte would still leave as much text as promised.
    for (const auto size : { size_t { 9 }, size_t { 40 }, state.getSize() / 2, state.getSize() - 2 })
        cases.push_back ({ "cut.orlant", juce::MemoryBlock (state.getData(), size), "is damaged: its header promises " + juce::String (state.getSize() - 9) + " bytes of state but it holds " + juce::String (size - 8) });

    // A VST3 preset's header is 48 bytes long, so 47 is the largest size that is still too short
    // for it.
    for (const auto size : { size_t { 20 }, size_t { 47 } })
        cases.push_back ({ "cut.vstpreset", juce::MemoryBlock (vst3.getData(), size), "is cut short: " + juce::String (size) + " bytes, less than a VST3 preset's header" });

    // The header is whole from 48 bytes on, but the list of chunks it points to is missing or
    // incomplete. Even a single byte lost at the end has to be noticed.
    for (const auto size : { size_t { 48 }, size_t { 200 }, vst3.getSize() - 28, vst3.getSize() - 1 })
        cases.push_back ({ "cut.vstpreset", juce::MemoryBlock (vst3.getData(), size), "is damaged: its chunk list" });

    auto otherPlugin = vst3;
    // Overwrites the 32 characters of the class id, which start at byte 8, with an id of equal
    // length. Size and chunk list stay intact, so the id is the sole reason to refuse the file.
    otherPlugin.copyFrom ("ABCDEF019182FAEB5A656C6B4F726C75", 8, 32);
    cases.push_back ({ "other.vstpreset", otherPlugin, "is a preset for another plugin (class id ABCDEF019182FAEB5A656C6B4F726C75)" });

    // Each content is tried twice: bare, and wrapped in a sound VST3 preset with the right class
    // id. The wrapped one gets past the container checks, so the state inside must be examined
    // just as strictly.
    for (const auto& [what, bytes] : hostile)
    {
        cases.push_back ({ what + ".orlant", bytes, "is not a saved ORLANT state" });
        cases.push_back ({ what + ".vstpreset", PresetFiles::Vst3::write (bytes, classId), "is not a saved ORLANT state" });
    }

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.file);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto result = runRender (folder, { "in.wav", "out.wav", "--state", c.file });
        const auto line = result.output.trimEnd();
        EXPECT_EQ (result.exitCode, 1) << c.file << " of " << c.bytes.getSize() << " bytes: " << line;
        // The file is given by its relative name, while the message must show the full path.
        EXPECT_TRUE (line.startsWith ("orlant-render: error: '" + file.getFullPathName() + "' " + c.message)) << line << "\nwanted: " << c.message;
        EXPECT_FALSE (line.containsChar ('\n')) << line;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        // Cleans up for the next case: an output written by mistake would make the following cases
        // fail as well, and names such as cut.orlant are used again.
        folder.getChildFile ("out.wav").deleteFile();
        file.deleteFile();
    }
}

// A preset saved from the processor's state renders through --preset (its name in any letter
// case) as through --state of the same file, to the bit. As a factory preset does, it leaves the
// quality to --quality, standard unless given, where --state takes the file's.
TEST_F (CommandFixture, UserPresetsRenderAsTheirOwnStateFile)
{
    writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, 6000, rate), rate);
    VelmorSaturatorAudioProcessor processor;
    const UserPresets store (processor);
    const std::vector<OrlantRender::ParameterSetting> airy { { "saturation", 0.9f }, { "saturationMode", 4.0f }, { "oddEvenMix", 0.8f }, { "tone", 6.0f }, { "width", 1.8f } };
    // The two presets are saved with different qualities, standard (0) and high (1), so that the
    // cases below can tell whether the quality comes from the file or from the command line.
    ASSERT_TRUE (store.save ("Night Bus", savedState (busySettings(), 0.0f)).wasOk());
    ASSERT_TRUE (store.save ("Air High", savedState (airy, 1.0f)).wasOk());

    const auto night = UserPresets::folder().getChildFile ("Night Bus.orlant").getFullPathName();
    const auto air = UserPresets::folder().getChildFile ("Air High.orlant").getFullPathName();

    // "Night Bus" was saved at standard quality, so both routes agree without --quality. "Air
    // High" was saved at high: by name it needs --quality high to match its file, and without it
    // the file must be brought down with --quality standard, which shows that the option overrides
    // the state.
    const std::pair<juce::StringArray, juce::StringArray> cases[] {
        { { "--preset", "night bus" }, { "--state", night } },
        { { "--preset", "NIGHT BUS", "--block", "100" }, { "--state", night, "--block", "100" } },
        { { "--preset", "Air High", "--quality", "high" }, { "--state", air } },
        { { "--preset", "air high" }, { "--state", air, "--quality", "standard" } },
    };

    // A render with no settings at all. Two routes that both ignored the preset would also agree
    // with each other; comparing with this file rules that out.
    ASSERT_EQ (runRender (folder, { "in.wav", "plain.wav" }).exitCode, 0);
    const auto plain = UserPresetTestSupport::bytesOf (folder.getChildFile ("plain.wav"));

    for (const auto& [byName, byFile] : cases)
    {
        for (const auto& [output, options] : { std::pair { "preset.wav", byName }, std::pair { "state.wav", byFile } })
        {
            auto args = juce::StringArray { "in.wav", output };
            args.addArray (options);
            const auto result = runRender (folder, args);
            ASSERT_EQ (result.exitCode, 0) << args.joinIntoString (" ") << ": " << result.output;
        }

        const auto preset = UserPresetTestSupport::bytesOf (folder.getChildFile ("preset.wav"));
        // Whole files are compared byte for byte, with no tolerance, since both were written by
        // the same program from what should be the same state.
        EXPECT_EQ (preset, UserPresetTestSupport::bytesOf (folder.getChildFile ("state.wav"))) << byName.joinIntoString (" ");
        EXPECT_NE (preset, plain) << byName.joinIntoString (" ");
    }
}

// --list-presets names the factory presets once, even where their copies lie in the user's
// folder, then the user's own, marked as theirs, with why one cannot be loaded; rendering with
// that one fails with that line.
TEST_F (CommandFixture, ListPresetsMarksTheUsersOwn)
{
    VelmorSaturatorAudioProcessor processor;
    const UserPresets store (processor);
    const auto yours = UserPresets::folder();
    // The copies below go straight into this folder, before the store has saved anything, so it
    // has to exist first.
    ASSERT_TRUE (yours.createDirectory());

    // Puts a copy of each factory preset under its own name among the user's files. The line count
    // below would grow if any of them were listed a second time.
    for (const auto& preset : PresetTestSupport::bank())
        ASSERT_TRUE (PresetTestSupport::stateFile (preset).copyFileTo (yours.getChildFile (preset.name + ".orlant")));

    ASSERT_TRUE (store.save ("My Bus", savedState (busySettings(), 0.0f)).wasOk());
    ASSERT_TRUE (store.save ("alpha 2", savedState ({}, 0.0f)).wasOk());
    ASSERT_TRUE (yours.getChildFile ("Broken.orlant").replaceWithText ("nothing like a state"));

    const auto listed = runRender (folder, { "--list-presets" });
    EXPECT_EQ (listed.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (listed.output.trimEnd());
    const auto& bank = PresetTestSupport::bank();
    // Three more than the bank: "My Bus", "alpha 2" and the unreadable "Broken", which is listed
    // with its reason and not left out.
    ASSERT_EQ (lines.size(), static_cast<int> (bank.size()) + 3) << listed.output;

    juce::StringArray factoryNames;

    for (size_t i = 0; i < bank.size(); ++i)
    {
        factoryNames.add (bank[i].name);
        EXPECT_TRUE (lines[static_cast<int> (i)].startsWith (bank[i].name + "  ")) << lines[static_cast<int> (i)];
        EXPECT_TRUE (lines[static_cast<int> (i)].endsWith ("  " + bank[i].description)) << lines[static_cast<int> (i)];
    }

    // In the order expected, which ignores letter case: a comparison by character code would put
    // "alpha 2" after "My Bus". It is also not the order in which the files were made.
    const std::pair<juce::String, juce::String> users[] {
        { "alpha 2", "(user) " + yours.getChildFile ("alpha 2.orlant").getFullPathName() },
        { "Broken", "(user) cannot be loaded: Broken.orlant is not a saved ORLANT state" },
        { "My Bus", "(user) " + yours.getChildFile ("My Bus.orlant").getFullPathName() },
    };

    for (size_t i = 0; i < std::size (users); ++i)
    {
        // The user's lines start right after the factory ones, so the first of them is at index
        // bank.size().
        const auto& line = lines[static_cast<int> (bank.size() + i)];
        EXPECT_TRUE (line.startsWith (users[i].first + "  ")) << line;
        EXPECT_TRUE (line.endsWith ("  " + users[i].second)) << line;
    }

    writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, 1000, rate), rate);
    // "broken" is found in spite of its letter case but its file cannot be read, which is a file
    // error with code 1. "Nothing" matches no preset and is a command-line error with code 2; its
    // message offers factory names first, then the user's, without the copies.
    const std::tuple<juce::StringArray, int, juce::String> refused[] {
        { { "in.wav", "out.wav", "--preset", "broken" }, 1, "Cannot load \"Broken\": Broken.orlant is not a saved ORLANT state" },
        { { "in.wav", "out.wav", "--preset", "Nothing" }, 2, "unknown preset 'Nothing' (choose " + factoryNames.joinIntoString (", ") + "; yours: alpha 2, Broken, My Bus)" },
    };

    for (const auto& [args, code, message] : refused)
    {
        const auto result = runRender (folder, args);
        EXPECT_EQ (result.exitCode, code) << result.output;
        EXPECT_EQ (result.output.trimEnd(), "orlant-render: error: " + message);
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
}
