/*
 * Checks how the renderer's command line becomes settings. Tables hold command lines with the
 * result expected: split cuts a line into words, parseArguments turns them into Options or an
 * error, and the test compares. The parser is given a plugin processor, so the tests that parse
 * build one first. Others follow the result onward: chooseOutputSpec picks the file format,
 * applySettings puts values into the processor, and usage must name the parameters and options.
 * The last test covers the step before parsing, where argumentsFromBytes turns raw bytes into
 * text.
 */
#include "tools/render/RenderOptions.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using OrlantRender::parseArguments;

// A space is the sole separator, so a line break or control character stays inside its word, as
// the "1\n\x1b[2J" case needs. A value that holds a space cannot be written this way;
// ValuesWithTheirUnits passes its words as an array instead.
juce::StringArray split (const char* line)
{
    return juce::StringArray::fromTokens (line, " ", "");
}

// The id is the parameter's own ID, which can differ from the option typed: --mode must give
// "saturationMode". The value is in the parameter's units, not scaled to 0 to 1, so --lowPassFreq
// 20 gives 20; a choice is its index, so TUBE gives 3.
struct GoodCase
{
    const char* line;
    const char* id;
    float value;
};

struct BadCase
{
    const char* line;
    // A part of the error that has to appear in it, so a case can pin the start of a message and
    // leave the rest open.
    const char* message;
};
} // namespace

TEST (RenderOptions, ParameterValuesByIdNameAndIndex)
{
    // In "--tone -12" the word after the option starts with '-' and must still be taken as its
    // value, not as another option. The last case puts the option ahead of both files, so position
    // alone cannot decide which words are files.
    const GoodCase cases[] {
        { "in.wav out.wav --saturation 0.5", "saturation", 0.5f },
        { "in.wav out.wav --saturation=1", "saturation", 1.0f },
        { "in.wav out.wav --mode TUBE", "saturationMode", 3.0f },
        { "in.wav out.wav --mode bloom", "saturationMode", 4.0f },
        { "in.wav out.wav --saturationMode 1", "saturationMode", 1.0f },
        { "in.wav out.wav --saturationMode WARM", "saturationMode", 2.0f },
        { "in.wav out.wav --lowPassFreq 20", "lowPassFreq", 20.0f },
        { "in.wav out.wav --hiPassFreq 20000", "hiPassFreq", 20000.0f },
        { "in.wav out.wav --tone -12", "tone", -12.0f },
        { "in.wav out.wav --output 24", "output", 24.0f },
        { "in.wav out.wav --width 2", "width", 2.0f },
        { "in.wav out.wav --moreControl false", "moreControl", 0.0f },
        { "--mix 0.25 in.wav out.wav", "mix", 0.25f },
    };

    VelmorSaturatorAudioProcessor processor;

    for (const auto& c : cases)
    {
        const auto parsed = parseArguments (split (c.line), processor);
        ASSERT_TRUE (parsed.ok()) << c.line << ": " << parsed.error;
        // settings[0] is read next, so a wrong count has to stop here. A failed ASSERT leaves the
        // whole test, not just this case.
        ASSERT_EQ (parsed.options.settings.size(), 1u) << c.line;
        EXPECT_EQ (parsed.options.settings[0].id, juce::String (c.id)) << c.line;
        EXPECT_FLOAT_EQ (parsed.options.settings[0].value, c.value) << c.line;
        // Compares the last part of the path only, since a juce::File holds a full path and that
        // depends on the folder the test runs in.
        EXPECT_EQ (parsed.options.input.getFileName(), "in.wav") << c.line;
        EXPECT_EQ (parsed.options.output.getFileName(), "out.wav") << c.line;
    }
}

TEST (RenderOptions, RenderSettingsAndDefaults)
{
    VelmorSaturatorAudioProcessor processor;

    // Two file names alone must leave the options at their defaults. For jobs, 0 means not chosen,
    // and it cannot be confused with a typed number because --jobs 0 is refused as out of range.
    const auto plain = parseArguments (split ("a.aiff b.wav"), processor);
    ASSERT_TRUE (plain.ok());
    EXPECT_EQ (plain.options.blockSize, 512);
    EXPECT_EQ (plain.options.bitsPerSample, 0); // the output format's own default
    // Left empty, not set to WAV, so that chooseOutputSpec can still tell a format that was asked
    // for from one to be taken from the output's name.
    EXPECT_FALSE (plain.options.format.has_value());
    EXPECT_FALSE (plain.options.isBatch());
    EXPECT_EQ (plain.options.jobs, 0);
    EXPECT_FALSE (plain.options.overwrite);
    EXPECT_TRUE (plain.options.compensateLatency);
    EXPECT_TRUE (plain.options.settings.empty());
    EXPECT_EQ (plain.options.action, OrlantRender::Options::Action::render);

    // --quality sets the "quality" parameter, after --state like every parameter; the last one holds.
    const auto full = parseArguments (split ("a.aiff b.wav --block 64 --bits 24 --no-latency-compensation --state s.bin --quiet --quality high"), processor);
    ASSERT_TRUE (full.ok()) << full.error;
    // One entry, although --state is given too: the state file is kept apart in stateFile and adds
    // nothing to settings.
    ASSERT_EQ (full.options.settings.size(), 1u);
    EXPECT_EQ (full.options.settings[0].id, Params::ID_QUALITY);
    EXPECT_EQ (full.options.settings[0].value, 1.0f);
    const auto twice = parseArguments (split ("a.aiff b.wav --quality=high --quality=standard"), processor);
    // Looks at the last entry alone, which leaves open whether the parser keeps or drops the
    // earlier one. High is index 1 and Standard index 0, so a 0 here shows that the later option
    // came last.
    EXPECT_EQ (twice.options.settings.back().id, Params::ID_QUALITY);
    EXPECT_EQ (twice.options.settings.back().value, 0.0f);
    EXPECT_EQ (full.options.blockSize, 64);
    EXPECT_EQ (full.options.bitsPerSample, 24);
    EXPECT_FALSE (full.options.compensateLatency);
    EXPECT_TRUE (full.options.quiet);
    // A relative path is resolved against the working directory during parsing.
    EXPECT_EQ (full.options.stateFile, juce::File::getCurrentWorkingDirectory().getChildFile ("s.bin"));

    // These two actions lift the rule of one input and one output: --help stands without files,
    // and --example takes a single file, the one to write.
    EXPECT_EQ (parseArguments (split ("--help"), processor).options.action, OrlantRender::Options::Action::help);
    EXPECT_EQ (parseArguments (split ("--example x.wav"), processor).options.action, OrlantRender::Options::Action::example);
}

TEST (RenderOptions, BadCommandLinesSayWhatIsWrong)
{
    // A plain number is never read as a percentage: --mix 80 is 80 and out of range, while 120% is
    // 1.2 and out of range as well, with the text quoted as typed. An unknown option is reported
    // as unknown even when its value is missing too. The bit depth is checked against the format
    // here if one output or --format settles it.
    const BadCase cases[] {
        { "in.wav out.wav --drive 0.5", "unknown option '--drive'" },
        { "in.wav out.wav -x", "unknown option '-x'" },
        { "in.wav out.wav --drive", "unknown option '--drive'" },
        { "in.wav out.wav --mix 1.5", "--mix 1.5 is out of range (0 to 1)" },
        { "in.wav out.wav --lowPassFreq 5", "--lowPassFreq 5 is out of range (20 to 20000)" },
        { "in.wav out.wav --tone -13", "--tone -13 is out of range (-12 to 12)" },
        { "in.wav out.wav --mix loud", "invalid number 'loud' for --mix (range 0 to 1)" },
        { "in.wav out.wav --mix nan", "invalid number 'nan'" },
        { "in.wav out.wav --mix 0.5x", "invalid number '0.5x'" },
        { "in.wav out.wav --mode FUZZ", "unknown choice 'FUZZ' for --mode (choose SOFT, HARD, WARM, TUBE or BLOOM, or an index 0 to 4)" },
        { "in.wav out.wav --saturationMode 5", "unknown choice '5'" },
        { "in.wav out.wav --mix 80", "--mix 80 is out of range (0 to 1)" },
        { "in.wav out.wav --mix 120%", "--mix 120% is out of range (0 to 1)" },
        { "in.wav out.wav --lowPassFreq 1.2MHz", "invalid number '1.2MHz' for --lowPassFreq" },
        { "in.wav out.wav --output -3dBFS", "invalid number '-3dBFS' for --output" },
        { "in.wav out.wav --moreControl maybe", "invalid value 'maybe' for --moreControl" },
        { "in.wav out.wav --block 0", "--block 0 is out of range (1 to 65536 samples)" },
        { "in.wav out.wav --block 1.5", "--block 1.5 is out of range" },
        { "in.wav out.wav --bits 8", "--bits 8 is not supported (use 16, 24 or 32)" },
        { "in.wav out.wav --saturation", "--saturation needs a value" },
        { "in.wav out.wav --quiet=1", "--quiet takes no value" },
        { "in.wav out.wav --quality best", "unknown choice 'best' for --quality (choose Standard or High, or an index 0 to 1)" },
        { "in.wav out.wav --quality", "--quality needs a value" },
        { "in.wav", "missing input or output file" },
        { "", "missing input or output file" },
        { "a.wav b.wav c.wav", "too many files: 'c.wav'" },
        { "--example", "--example needs exactly one output file" },
        { "in.wav out.wav --mix 1\n\x1b[2J", "invalid number '1??[2J' for --mix" }, // control characters shown as '?'
        { "in.wav out.flac --bits 32", "FLAC output holds 16 or 24 bits, not 32 (--bits 16 or 24)" },
        { "in.wav out.ogg --bits 16", "--bits does not apply to Ogg Vorbis output, which is lossy" },
        { "in.wav out --format opus --bits 24", "--bits does not apply to Opus output, which is lossy" },
        { "in.wav out.aiff", "cannot write AIFF files ('out.aiff'); name the output .wav, .flac, .ogg or .opus, or choose --format" },
        { "in.wav out.mp3", "cannot write MP3 files ('out.mp3')" },
        { "in.wav out.wav --format flac", "--format FLAC does not match the output's name 'out.wav'" },
        { "in.wav out.wav --format mp3", "unknown format 'mp3' for --format (choose wav, flac, ogg, opus)" },
        { "in.wav out.wav --suffix _x", "--suffix names outputs of --out-dir" },
        { "a.wav --out-dir", "--out-dir needs a value" },
        { "--out-dir rendered", "no input files (usage: orlant-render IN... --out-dir DIR [options])" },
        { "a.wav --out-dir o -j 0", "--jobs 0 is out of range (1 to 256)" },
        { "a.wav --out-dir o -jx", "--jobs x is out of range (1 to 256)" },
        { "a.wav --out-dir o --jobs 1000", "--jobs 1000 is out of range (1 to 256)" },
        { "a.wav --out-dir o -j", "--jobs needs a value" },
        { "a.wav --out-dir o --overwrite=yes", "--overwrite takes no value" },
        { "a.wav --out-dir o --suffix x/y", "--suffix 'x/y' may not hold a '/'" },
        { "a.flac --out-dir o --format ogg --bits 16", "--bits does not apply to Ogg Vorbis output, which is lossy" },
    };

    VelmorSaturatorAudioProcessor processor;

    for (const auto& c : cases)
    {
        const auto parsed = parseArguments (split (c.line), processor);
        // EXPECT, not ASSERT, so one wrong message does not hide the results of the cases after
        // it.
        EXPECT_FALSE (parsed.ok()) << c.line;
        EXPECT_TRUE (parsed.error.contains (c.message)) << c.line << " gave: " << parsed.error;
        // The error quotes what was typed, so a line break in an argument could split the message;
        // the case with "1\n" is the one that tests this.
        EXPECT_FALSE (parsed.error.containsChar ('\n')) << c.line;
    }
}

TEST (RenderOptions, ManyFilesIntoAFolder)
{
    VelmorSaturatorAudioProcessor processor;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // With --out-dir every plain word is an input. Without it the second is the output and a third
    // is an error, as the "too many files" case shows.
    const auto batch = parseArguments (split ("a.wav b.flac c.ogg --out-dir rendered -j 3 --suffix _sat --overwrite --mode WARM"), processor);
    ASSERT_TRUE (batch.ok()) << batch.error;
    EXPECT_TRUE (batch.options.isBatch());
    EXPECT_EQ (batch.options.outputFolder, cwd.getChildFile ("rendered"));
    // Guards the index below: inputs[1] may be read only when the list has its three files, and
    // its place also shows that the order typed is kept.
    ASSERT_EQ (batch.options.inputs.size(), 3);
    EXPECT_EQ (batch.options.inputs[1], cwd.getChildFile ("b.flac"));
    EXPECT_EQ (batch.options.jobs, 3);
    EXPECT_EQ (batch.options.suffix, "_sat");
    EXPECT_TRUE (batch.options.overwrite);
    ASSERT_EQ (batch.options.settings.size(), 1u);

    // -jN, --jobs=N; --format and --bits that go together; a folder of one.
    struct Case
    {
        const char* line;
        // 0 where the line has no -j or --jobs.
        int jobs;
        // std::nullopt where the line has no --format: the parser must then leave the choice open,
        // since inputs of a batch can differ in kind.
        std::optional<OrlantRender::OutputFormat> format;
        int bits;
    };

    // The short option takes its number with a space, as "-j 3" above, or attached, as "-j4"; the
    // long ones also accept '='.
    const Case cases[] {
        { "a.wav --out-dir o -j4", 4, std::nullopt, 0 },
        { "a.wav --out-dir o --jobs=2 --format flac --bits 16", 2, OrlantRender::OutputFormat::flac, 16 },
        { "a.wav --out-dir=o --format opus", 0, OrlantRender::OutputFormat::opus, 0 },
        { "a.wav --out-dir o --bits 24", 0, std::nullopt, 24 }, // checked per file: its format follows its input
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseArguments (split (c.line), processor);
        ASSERT_TRUE (parsed.ok()) << c.line << ": " << parsed.error;
        // One input with --out-dir still counts as a batch: the option decides, not the number of
        // files.
        EXPECT_TRUE (parsed.options.isBatch()) << c.line;
        EXPECT_EQ (parsed.options.jobs, c.jobs) << c.line;
        EXPECT_EQ (parsed.options.format, c.format) << c.line;
        EXPECT_EQ (parsed.options.bitsPerSample, c.bits) << c.line;
    }
}

TEST (RenderOptions, OneOutputsFormatByItsNameOrTheFormatOption)
{
    struct Case
    {
        const char* line;
        OrlantRender::OutputSpec spec;
    };

    using OrlantRender::OutputFormat;

    // Without --bits, WAV gets 32 and FLAC 24, while the lossy formats get 0 because they have no
    // bit depth. An ending that names no known format, such as .raw, falls back to WAV. --format
    // settles what the name cannot: out.aiff alone is refused, but is accepted with --format wav.
    const Case cases[] {
        { "in.wav out.wav", { OutputFormat::wav, 32 } },
        { "in.wav out.wav --bits 16", { OutputFormat::wav, 16 } },
        { "in.wav out.flac", { OutputFormat::flac, 24 } },
        { "in.wav out.FLAC --bits 16", { OutputFormat::flac, 16 } },
        { "in.wav out.ogg", { OutputFormat::vorbis, 0 } },
        { "in.wav out.opus", { OutputFormat::opus, 0 } },
        { "in.wav out.raw", { OutputFormat::wav, 32 } },
        { "in.wav out.raw --format=flac", { OutputFormat::flac, 24 } },
        { "in.wav out.aiff --format wav --bits 24", { OutputFormat::wav, 24 } },
    };

    VelmorSaturatorAudioProcessor processor;

    for (const auto& c : cases)
    {
        const auto parsed = parseArguments (split (c.line), processor);
        ASSERT_TRUE (parsed.ok()) << c.line << ": " << parsed.error;

        // Filled in by chooseOutputSpec, which returns success or failure separately; hence the
        // ASSERT before the comparison.
        OrlantRender::OutputSpec spec;
        ASSERT_TRUE (OrlantRender::chooseOutputSpec (parsed.options, parsed.options.output, spec).wasOk()) << c.line;
        EXPECT_TRUE (spec == c.spec) << c.line << ": " << OrlantRender::describe (spec);
    }
}

TEST (RenderOptions, UsageListsEveryParameterWithItsRange)
{
    VelmorSaturatorAudioProcessor processor;
    const auto text = OrlantRender::usage (processor);

    // Walks the processor's own list, so a parameter added to the plugin but absent from the usage
    // text fails here without a change to the test.
    for (auto* param : processor.getParameters())
    {
        // getParameters gives the base class, which lacks getParameterID; the cast must succeed
        // for each parameter or the test stops.
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        // The character after the ID matters: "--saturation" would also be found inside
        // "--saturationMode". A comma follows where a second name is listed, as in
        // "--saturationMode, --mode V".
        EXPECT_TRUE (text.contains ("--" + ranged->getParameterID() + " ") || text.contains ("--" + ranged->getParameterID() + ","))
            << ranged->getParameterID();
    }

    EXPECT_TRUE (text.contains ("--saturationMode, --mode V"));
    EXPECT_TRUE (text.contains ("SOFT|HARD|WARM|TUBE|BLOOM"));
    EXPECT_TRUE (text.contains ("Low Pass Frequency: 20 to 20000 Hz (or 1.2k), default 20000"));
    EXPECT_TRUE (text.contains ("Analog: 0 to 1 (or 0% to 100%), default 0.15"));
    EXPECT_TRUE (text.contains ("Output: -24 to 24 dB, default 0"));
    EXPECT_TRUE (text.contains ("Quality: Standard|High or 0 to 1, default Standard"));
    EXPECT_TRUE (text.contains ("Auto Gain: on|off, default off"));
    EXPECT_TRUE (text.contains ("Channels: Stereo|Mid/Side|Mid|Side or 0 to 3, default Stereo"));

    // An option whose valueName is null takes no value, so its name must be followed directly by a
    // space; otherwise the value's name stands between.
    for (const auto& spec : OrlantRender::optionSpecs())
        EXPECT_TRUE (text.contains ("--" + juce::String (spec.name) + (spec.valueName != nullptr ? " " + juce::String (spec.valueName) : juce::String()) + " "))
            << spec.name;

    EXPECT_TRUE (text.contains ("-j, --jobs N"));
    EXPECT_TRUE (text.contains ("Ogg Vorbis and Opus are lossy"));
}

TEST (RenderOptions, SettingsReachTheParametersSnappedToTheirSteps)
{
    VelmorSaturatorAudioProcessor processor;
    const auto parsed = parseArguments (split ("i.wav o.wav --mix 0.333 --mode HARD --hiPassFreq 100.04"), processor);
    ASSERT_TRUE (parsed.ok()) << parsed.error;

    OrlantRender::applySettings (processor, parsed.options.settings);
    // getRawParameterValue holds the value in the parameter's units. The tolerances are far
    // smaller than the snapping: 0.333 lies 0.003 from 0.33 and 100.04 lies 0.04 from 100, so an
    // unsnapped value fails.
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("mix")->load(), 0.33f, 1.0e-6f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("saturationMode")->load(), 1.0f);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("hiPassFreq")->load(), 100.0f, 1.0e-3f);
}

// A plain number is in the parameter's own terms; with its unit it reads as the editor and the
// hosts read typed text, and a choice's name in any letter case.
TEST (RenderOptions, ValuesWithTheirUnits)
{
    VelmorSaturatorAudioProcessor processor;
    const struct
    {
        // Without the leading dashes, which the loop adds.
        const char* option;
        const char* text;
        float value;
    } cases[] {
        { "mix", "0.8", 0.8f },
        { "mix", "80%", 0.8f },
        { "width", "150 %", 1.5f },
        { "lowPassFreq", "1.2k", 1200.0f },
        { "hiPassFreq", "120Hz", 120.0f },
        { "output", "-3dB", -3.0f },
        { "tone", "+1.5 dB", 1.5f },
        { "mode", "tube", 3.0f },
        { "quality", "High", 1.0f },
        { "quality", "standard", 0.0f },
        { "moreControl", "off", 0.0f },
        { "autoGain", "on", 1.0f },
        { "channelMode", "mid/side", 1.0f },
        { "channelMode", "3", 3.0f },
    };

    for (const auto& c : cases)
    {
        // The words are passed as an array so that "150 %" and "+1.5 dB" reach the parser as one
        // argument each, as a shell does with quoted text.
        const auto parsed = parseArguments ({ "i.wav", "o.wav", juce::String ("--") + c.option, c.text }, processor);
        ASSERT_TRUE (parsed.ok()) << c.option << " " << c.text << ": " << parsed.error;
        ASSERT_EQ (parsed.options.settings.size(), 1u);
        EXPECT_FLOAT_EQ (parsed.options.settings[0].value, c.value) << c.option << " " << c.text;
    }
}

TEST (RenderOptions, ArgumentsThatAreNotUtf8AreRefused)
{
    juce::StringArray args;
    ASSERT_TRUE (OrlantRender::argumentsFromBytes ({ "in.wav", "caf\xc3\xa9.wav" }, args).wasOk());
    // The two bytes c3 a9 must become one character. CharPointer_UTF8 names the encoding, because
    // a juce::String made from a plain char pointer expects ASCII.
    EXPECT_EQ (args[1], juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9.wav")));

    // A Latin-1 file name, an overlong '-', and a lead byte with nothing after it.
    for (const std::string bad : { "caf\xe9.wav", "\xc0\xad-mix", "out\xf0" })
    {
        // The bad text is second in the list, so the message must say 2: arguments are counted
        // from 1. The bytes c0 ad would decode to 2d, a '-', and so turn a malformed word into
        // something that looks like an option.
        const auto converted = OrlantRender::argumentsFromBytes ({ "in.wav", bad }, args);
        EXPECT_TRUE (converted.failed()) << bad;
        EXPECT_EQ (converted.getErrorMessage(), "argument 2 is not UTF-8 text (a file name in another encoding?)");
    }
}
