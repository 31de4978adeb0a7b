#include "tools/render/RenderOptions.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using OrlantRender::parseArguments;

juce::StringArray split (const char* line)
{
    return juce::StringArray::fromTokens (line, " ", "");
}

struct GoodCase
{
    const char* line;
    const char* id;
    float value;
};

struct BadCase
{
    const char* line;
    const char* message;
};
} // namespace

TEST (RenderOptions, ParameterValuesByIdNameAndIndex)
{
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
        ASSERT_EQ (parsed.options.settings.size(), 1u) << c.line;
        EXPECT_EQ (parsed.options.settings[0].id, juce::String (c.id)) << c.line;
        EXPECT_FLOAT_EQ (parsed.options.settings[0].value, c.value) << c.line;
        EXPECT_EQ (parsed.options.input.getFileName(), "in.wav") << c.line;
        EXPECT_EQ (parsed.options.output.getFileName(), "out.wav") << c.line;
    }
}

TEST (RenderOptions, RenderSettingsAndDefaults)
{
    VelmorSaturatorAudioProcessor processor;

    const auto plain = parseArguments (split ("a.aiff b.wav"), processor);
    ASSERT_TRUE (plain.ok());
    EXPECT_EQ (plain.options.blockSize, 512);
    EXPECT_EQ (plain.options.bitsPerSample, 32);
    EXPECT_TRUE (plain.options.compensateLatency);
    EXPECT_TRUE (plain.options.settings.empty());
    EXPECT_EQ (plain.options.action, OrlantRender::Options::Action::render);
    EXPECT_EQ (plain.options.quality, EngineQuality::standard);

    const auto full = parseArguments (split ("a.aiff b.wav --block 64 --bits 24 --no-latency-compensation --state s.bin --quiet --quality high"), processor);
    ASSERT_TRUE (full.ok()) << full.error;
    EXPECT_EQ (full.options.quality, EngineQuality::high);
    EXPECT_EQ (parseArguments (split ("a.aiff b.wav --quality=high --quality=standard"), processor).options.quality, EngineQuality::standard);
    EXPECT_EQ (full.options.blockSize, 64);
    EXPECT_EQ (full.options.bitsPerSample, 24);
    EXPECT_FALSE (full.options.compensateLatency);
    EXPECT_TRUE (full.options.quiet);
    EXPECT_EQ (full.options.stateFile, juce::File::getCurrentWorkingDirectory().getChildFile ("s.bin"));

    EXPECT_EQ (parseArguments (split ("--help"), processor).options.action, OrlantRender::Options::Action::help);
    EXPECT_EQ (parseArguments (split ("--example x.wav"), processor).options.action, OrlantRender::Options::Action::example);
}

TEST (RenderOptions, BadCommandLinesSayWhatIsWrong)
{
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
        { "in.wav out.wav --mode FUZZ", "unknown mode 'FUZZ' for --mode (choose SOFT, HARD, WARM, TUBE or BLOOM, or an index 0 to 4)" },
        { "in.wav out.wav --saturationMode 5", "unknown mode '5'" },
        { "in.wav out.wav --moreControl maybe", "invalid value 'maybe' for --moreControl" },
        { "in.wav out.wav --block 0", "--block 0 is out of range (1 to 65536 samples)" },
        { "in.wav out.wav --block 1.5", "--block 1.5 is out of range" },
        { "in.wav out.wav --bits 8", "--bits 8 is not supported (use 16, 24 or 32)" },
        { "in.wav out.wav --saturation", "--saturation needs a value" },
        { "in.wav out.wav --quiet=1", "--quiet takes no value" },
        { "in.wav out.wav --quality best", "--quality best is not known (use standard or high)" },
        { "in.wav out.wav --quality High", "--quality High is not known" },
        { "in.wav out.wav --quality", "--quality needs a value" },
        { "in.wav", "missing input or output file" },
        { "", "missing input or output file" },
        { "a.wav b.wav c.wav", "too many files: 'c.wav'" },
        { "--example", "--example needs exactly one output file" },
        { "in.wav out.wav --mix 1\n\x1b[2J", "invalid number '1??[2J' for --mix" }, // control characters shown as '?'
    };

    VelmorSaturatorAudioProcessor processor;

    for (const auto& c : cases)
    {
        const auto parsed = parseArguments (split (c.line), processor);
        EXPECT_FALSE (parsed.ok()) << c.line;
        EXPECT_TRUE (parsed.error.contains (c.message)) << c.line << " gave: " << parsed.error;
        EXPECT_FALSE (parsed.error.containsChar ('\n')) << c.line;
    }
}

TEST (RenderOptions, UsageListsEveryParameterWithItsRange)
{
    VelmorSaturatorAudioProcessor processor;
    const auto text = OrlantRender::usage (processor);

    for (auto* param : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        EXPECT_TRUE (text.contains ("--" + ranged->getParameterID() + " ") || text.contains ("--" + ranged->getParameterID() + ","))
            << ranged->getParameterID();
    }

    EXPECT_TRUE (text.contains ("--saturationMode, --mode V"));
    EXPECT_TRUE (text.contains ("SOFT|HARD|WARM|TUBE|BLOOM"));
    EXPECT_TRUE (text.contains ("20 to 20000, default 20000"));
    EXPECT_TRUE (text.contains ("0 to 1, default 0.15"));
}

TEST (RenderOptions, SettingsReachTheParametersSnappedToTheirSteps)
{
    VelmorSaturatorAudioProcessor processor;
    const auto parsed = parseArguments (split ("i.wav o.wav --mix 0.333 --mode HARD --hiPassFreq 100.04"), processor);
    ASSERT_TRUE (parsed.ok()) << parsed.error;

    OrlantRender::applySettings (processor, parsed.options.settings);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("mix")->load(), 0.33f, 1.0e-6f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("saturationMode")->load(), 1.0f);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("hiPassFreq")->load(), 100.0f, 1.0e-3f);
}

TEST (RenderOptions, ArgumentsThatAreNotUtf8AreRefused)
{
    juce::StringArray args;
    ASSERT_TRUE (OrlantRender::argumentsFromBytes ({ "in.wav", "caf\xc3\xa9.wav" }, args).wasOk());
    EXPECT_EQ (args[1], juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9.wav")));

    // A Latin-1 file name, an overlong '-', and a lead byte with nothing after it.
    for (const std::string bad : { "caf\xe9.wav", "\xc0\xad-mix", "out\xf0" })
    {
        const auto converted = OrlantRender::argumentsFromBytes ({ "in.wav", bad }, args);
        EXPECT_TRUE (converted.failed()) << bad;
        EXPECT_EQ (converted.getErrorMessage(), "argument 2 is not UTF-8 text (a file name in another encoding?)");
    }
}
