/*
 * Checks the plugin's parameters from outside, as a host sees them, and from inside, as the engine
 * receives them. Most tests build their own processor, write a value through the parameter or a
 * helper, then compare what the parameter, the value tree, the text conversion or the engine
 * settings give back. Two scales run through all of it: normalised values from 0 to 1, which hosts
 * write, and plain values in each parameter's own range. Expected figures are written out as
 * literals, so a change to an id, range, default, step or text form has to be repeated here before
 * the tests pass.
 */
#include "plugin/EngineParameters.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ParameterText.h"
#include "tests/TestHelpers.h"

#include <cstring>

using namespace testing_helpers;

namespace
{
// One expected parameter in plain units, not normalised ones. Rows that leave out the last member
// get an automatable parameter; quality is the one row that sets it to false.
struct ParameterRow
{
    const char* id;
    const char* name;
    const char* label;
    float start, end, interval, defaultValue;
    bool automatable = true;
};

// The position in this array is part of what is tested: row n is compared with the processor's
// parameter n. Inserting, removing or moving a parameter fails the test until the same is done
// here.
const ParameterRow hostOrder[] {
    { "saturation", "Saturation", "%", 0.0f, 1.0f, 0.01f, 0.0f },
    { "oddEvenMix", "Odd/Even Mix", "%", 0.0f, 1.0f, 0.01f, 0.0f },
    { "saturationMode", "Saturation Mode", "", 0.0f, 4.0f, 1.0f, 0.0f },
    { "lowPassFreq", "Low Pass Frequency", "Hz", 20.0f, 20000.0f, 0.1f, 20000.0f },
    { "hiPassFreq", "High Pass Frequency", "Hz", 20.0f, 20000.0f, 0.1f, 20.0f },
    { "mix", "Mix", "%", 0.0f, 1.0f, 0.01f, 1.0f },
    { "moreControl", "More Control", "", 0.0f, 1.0f, 1.0f, 1.0f },
    { "tone", "Tone", "dB", -12.0f, 12.0f, 0.01f, 0.0f },
    { "width", "Width", "%", 0.0f, 2.0f, 0.01f, 1.0f },
    { "analog", "Analog", "%", 0.0f, 1.0f, 0.01f, 0.15f },
    { "output", "Output", "dB", -24.0f, 24.0f, 0.01f, 0.0f },
    { "quality", "Quality", "", 0.0f, 1.0f, 1.0f, 0.0f, false },
    { "autoGain", "Auto Gain", "", 0.0f, 1.0f, 1.0f, 0.0f },
    { "channelMode", "Channels", "", 0.0f, 3.0f, 1.0f, 0.0f },
};
} // namespace

TEST (Parameters, HostOrderRangesAndDefaults)
{
    VelmorSaturatorAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Has to be an ASSERT: the loop below indexes hostOrder by the processor's own count, so going
    // on after a mismatch could read past the end of the array.
    ASSERT_EQ (parameters.size(), static_cast<int> (std::size (hostOrder)));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = hostOrder[index];
        SCOPED_TRACE (row.id);
        // The id and the range belong to RangedAudioParameter, not to the base class the
        // processor's list holds. The null check must stop the test before the pointer is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_EQ (parameter->isAutomatable(), row.automatable);
        EXPECT_FALSE (parameter->isMetaParameter());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // The current value of a new processor is already in plain units, while getDefaultValue is
        // normalised and must go through the range first. Width, for example, has the normalised
        // default 0.5, which is 1.0 in its range of 0 to 2. Both must agree with the same row.
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
    }

    EXPECT_EQ (processor.apvts.state.getType().toString(), "ORLANT");
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (Params::ID_SATURATION_MODE));
    ASSERT_NE (mode, nullptr);
    // The order counts as much as the words, since the parameter's plain value is the index into
    // this list: 0 is SOFT and 4 is BLOOM, matching the range of 0 to 4 in hostOrder.
    EXPECT_EQ (mode->choices, juce::StringArray ({ "SOFT", "HARD", "WARM", "TUBE", "BLOOM" }));
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter (Params::ID_MORE_CONTROL)), nullptr);
    auto* quality = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (Params::ID_QUALITY));
    ASSERT_NE (quality, nullptr);
    EXPECT_EQ (quality->choices, juce::StringArray ({ "Standard", "High" }));
    auto* channels = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (Params::ID_CHANNEL_MODE));
    ASSERT_NE (channels, nullptr);
    EXPECT_EQ (channels->choices, juce::StringArray ({ "Stereo", "Mid/Side", "Mid", "Side" }));
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter (Params::ID_AUTO_GAIN)), nullptr);
}

TEST (Parameters, FrequencyRangeIsCentredAt640Hz)
{
    VelmorSaturatorAudioProcessor processor;

    for (const auto* id : { "lowPassFreq", "hiPassFreq" })
    {
        const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), 640.0f, 0.1f);
        // The skew follows from putting 640 Hz at the middle: log(0.5) / log((640 - 20) / (20000 -
        // 20)) = -0.6931 / -3.4728, about 0.1996. Changing either end of the range or the centre
        // changes this number.
        EXPECT_NEAR (range.skew, 0.19959503f, 1e-7f);
        EXPECT_FALSE (range.symmetricSkew);
    }

    // The same point in the other direction: 640 written in Hz must come out as the middle of the
    // normalised range.
    setParameter (processor.apvts, Params::ID_LOW_PASS_FREQ, 640.0f);
    EXPECT_NEAR (processor.apvts.getParameter (Params::ID_LOW_PASS_FREQ)->getValue(), 0.5f, 1e-4f);
}

TEST (Parameters, ValuesSnapToTheirStep)
{
    VelmorSaturatorAudioProcessor processor;
    auto& apvts = processor.apvts;

    // Written and expected are plain values, and steps count from the start of the range. Tone
    // 3.456 lies 15.456 above -12, or 1545.6 steps of 0.01; that rounds to 1546 steps and gives
    // 3.46.
    const struct
    {
        const juce::String& id;
        float written, expected;
    } cases[] {
        { Params::ID_MIX, 0.333f, 0.33f },
        { Params::ID_HI_PASS_FREQ, 100.04f, 100.0f },
        { Params::ID_TONE, 3.456f, 3.46f },
        { Params::ID_SATURATION_MODE, 2.4f, 2.0f },
    };

    for (const auto& c : cases)
    {
        setParameter (apvts, c.id, c.written);
        EXPECT_NEAR (getParameter (apvts, c.id), c.expected, 1e-4f) << c.id;
    }

    // No relation is imposed between the two cutoffs.
    setParameter (apvts, Params::ID_LOW_PASS_FREQ, 200.0f);
    // Puts the high pass far above the low pass. Both are read only after both writes, so an
    // adjustment of the first by the second would show.
    setParameter (apvts, Params::ID_HI_PASS_FREQ, 5000.0f);
    EXPECT_NEAR (getParameter (apvts, Params::ID_LOW_PASS_FREQ), 200.0f, 0.05f);
    EXPECT_NEAR (getParameter (apvts, Params::ID_HI_PASS_FREQ), 5000.0f, 0.05f);
}

// A host writes any normalised value; what it reads back, and what a saved and restored state
// gives back, is the value the parameter stores: on a step of a choice, 0 or 1 for on/off.
TEST (Parameters, SteppedAndOnOffParametersReadBackWhatTheyStore)
{
    // Both numbers are normalised here. The five modes lie 0.25 apart: 0.37 * 4 = 1.48 rounds to
    // index 1, stored as 0.25, and 0.9 * 4 = 3.6 rounds to index 4, stored as 1. For on/off,
    // exactly 0.5 counts as on.
    const struct
    {
        const juce::String& id;
        float written, stored;
    } cases[] {
        { Params::ID_MORE_CONTROL, 0.32f, 0.0f },
        { Params::ID_MORE_CONTROL, 0.5f, 1.0f },
        { Params::ID_MORE_CONTROL, 0.97f, 1.0f },
        { Params::ID_SATURATION_MODE, 0.37f, 0.25f },
        { Params::ID_SATURATION_MODE, 0.9f, 1.0f },
        { Params::ID_MIX, 0.3333f, 0.33f },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so that the saved block holds defaults plus this one
        // change.
        VelmorSaturatorAudioProcessor processor;
        auto* parameter = processor.apvts.getParameter (c.id);
        parameter->setValueNotifyingHost (c.written);
        EXPECT_FLOAT_EQ (parameter->getValue(), c.stored) << c.id << " written as " << c.written;
        // The value tree's side holds the plain value; converted back, it must match what the host
        // reads from the parameter.
        EXPECT_FLOAT_EQ (parameter->convertTo0to1 (getParameter (processor.apvts, c.id)), c.stored) << c.id;

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        // Another value on the same side of the step, then the saved state: the stored value
        // comes back, not the one written since.
        parameter->setValueNotifyingHost (c.written + (c.stored >= c.written ? 0.01f : -0.01f));
        // The nudge turns 0.32 into 0.31, which still stores 0, so there the restore must leave
        // the value alone. Mix goes from 0.3333 to 0.3233, which lies on the step 0.32, so there
        // the restore has to bring 0.33 back.
        processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_FLOAT_EQ (parameter->getValue(), c.stored) << c.id << " after the restore";

        juce::MemoryBlock again;
        processor.getStateInformation (again);
        // Saving, restoring and saving again must give identical bytes, not just equal values.
        EXPECT_EQ (again, saved) << c.id;
    }

    VelmorSaturatorAudioProcessor processor;
    auto* moreControl = dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter (Params::ID_MORE_CONTROL));
    ASSERT_NE (moreControl, nullptr);
    moreControl->setValueNotifyingHost (0.32f);
    EXPECT_FALSE (moreControl->get());
    // AudioParameterBool declares its getValue private, so the call goes through the base class.
    // It must agree with get(): 0, not the 0.32 that was written.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (moreControl)->getValue(), 0.0f);
}

TEST (Parameters, UnusableHostValuesLeaveEveryParameterInsideItsRange)
{
    // Normalised values a parameter cannot hold: NaN with either sign, both infinities, and one
    // finite number past each end.
    const float sent[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.5f, -0.5f };

    Host host;
    host.prepare();

    for (auto* parameter : host.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();
        const auto id = ranged->getParameterID();

        for (const auto value : sent)
        {
            parameter->setValueNotifyingHost (value);

            const auto normalised = parameter->getValue();
            // NaN needs a branch of its own because comparisons with it are false, so jlimit would
            // hand it back unchanged. It must give the default; the others go to the nearer end,
            // so infinity and 1.5 give 1, and -0.5 gives 0.
            const auto expected = std::isnan (value) ? parameter->getDefaultValue() : juce::jlimit (0.0f, 1.0f, value);
            EXPECT_EQ (normalised, expected) << id << " sent " << value;

            const auto raw = getParameter (host.processor.apvts, id);
            EXPECT_TRUE (std::isfinite (raw) && raw >= range.start && raw <= range.end) << id << " sent " << value << ": " << raw;
        }

        // The engine keeps sounding on what is left.
        auto buffer = makeNoise (2, 1024, 0.5f);
        // The processor is shared by the whole loop and the last value sent is -0.5, so each
        // parameter visited stays at the bottom of its range. Later renders therefore run with
        // more and more of them at that end.
        host.render (buffer);
        EXPECT_TRUE (allFinite (buffer)) << id;
        // Silence would pass the finite check, so the output must also hold some signal.
        EXPECT_GT (buffer.getMagnitude (0, 1024), 0.0f) << id;
    }
}

// Values as a mixing engineer reads them, one reading for every host and the editor.
TEST (ParameterText, ValuesReadWithTheirUnits)
{
    // The values are plain ones. The edges are the cases to keep: -0.04 rounds to zero and must
    // lose its minus sign, and 999.6 would round to 1000 Hz, so it already reads in kHz.
    const struct
    {
        const juce::String& id;
        float value;
        const char* text;
    } cases[] {
        { Params::ID_OUTPUT, -3.0f, "-3.0 dB" },
        { Params::ID_OUTPUT, 3.0f, "+3.0 dB" },
        { Params::ID_OUTPUT, 0.0f, "0.0 dB" },
        { Params::ID_TONE, -0.04f, "0.0 dB" },
        { Params::ID_TONE, 12.0f, "+12.0 dB" },
        { Params::ID_LOW_PASS_FREQ, 640.0f, "640 Hz" },
        { Params::ID_HI_PASS_FREQ, 20.0f, "20 Hz" },
        { Params::ID_LOW_PASS_FREQ, 999.6f, "1.0 kHz" },
        { Params::ID_LOW_PASS_FREQ, 1200.0f, "1.2 kHz" },
        { Params::ID_LOW_PASS_FREQ, 20000.0f, "20.0 kHz" },
        { Params::ID_MIX, 0.5f, "50 %" },
        { Params::ID_WIDTH, 2.0f, "200 %" },
        { Params::ID_ANALOG, 0.15f, "15 %" },
        { Params::ID_SATURATION_MODE, 3.0f, "TUBE" },
        { Params::ID_QUALITY, 1.0f, "High" },
        { Params::ID_MORE_CONTROL, 0.0f, "Off" },
    };

    VelmorSaturatorAudioProcessor processor;

    for (const auto& c : cases)
    {
        // The pointer is dereferenced unchecked, so an id used in the cases must have a row in the
        // table.
        const auto& row = *ParameterTable::find (c.id);
        EXPECT_EQ (ParameterText::write (row, c.value), c.text) << c.id;

        // Hosts and the editor get the same text from the parameter.
        auto* parameter = processor.apvts.getParameter (c.id);
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 100), c.text) << c.id;
    }
}

TEST (ParameterText, TypedTextReadsBackOrLeavesTheValue)
{
    // An empty value means the text must be refused. Percent parameters read the number as a
    // percentage with or without the sign, so ".5e2" is 50 and gives 0.5. A choice takes its name
    // in any letter case or its whole index, which rules out "5" and "1.5" for the five modes.
    const struct
    {
        const juce::String& id;
        const char* typed;
        std::optional<float> value;
    } cases[] {
        { Params::ID_OUTPUT, "-3", -3.0f },
        { Params::ID_OUTPUT, "-3 dB", -3.0f },
        { Params::ID_OUTPUT, " +2.5dB ", 2.5f },
        { Params::ID_OUTPUT, "-3.0 DB", -3.0f },
        { Params::ID_LOW_PASS_FREQ, "1.2k", 1200.0f },
        { Params::ID_LOW_PASS_FREQ, "1.2 kHz", 1200.0f },
        { Params::ID_LOW_PASS_FREQ, "1200 Hz", 1200.0f },
        { Params::ID_LOW_PASS_FREQ, "1,2k", 1200.0f },
        { Params::ID_HI_PASS_FREQ, "120", 120.0f },
        { Params::ID_MIX, "50%", 0.5f },
        { Params::ID_MIX, "50 %", 0.5f },
        { Params::ID_MIX, "50", 0.5f },
        { Params::ID_WIDTH, ".5e2", 0.5f },
        { Params::ID_SATURATION_MODE, "tube", 3.0f },
        { Params::ID_SATURATION_MODE, "3", 3.0f },
        { Params::ID_QUALITY, "high", 1.0f },
        { Params::ID_MORE_CONTROL, "off", 0.0f },
        { Params::ID_MORE_CONTROL, "On", 1.0f },
        { Params::ID_OUTPUT, "abc", std::nullopt },
        { Params::ID_OUTPUT, "", std::nullopt },
        { Params::ID_OUTPUT, "nan", std::nullopt },
        { Params::ID_OUTPUT, "inf", std::nullopt },
        { Params::ID_OUTPUT, "1e999", std::nullopt },
        { Params::ID_OUTPUT, "-", std::nullopt },
        { Params::ID_OUTPUT, "-3 Hz", std::nullopt },
        { Params::ID_LOW_PASS_FREQ, "1.2 MHz", std::nullopt },
        { Params::ID_MIX, "50%%", std::nullopt },
        { Params::ID_SATURATION_MODE, "FUZZ", std::nullopt },
        { Params::ID_SATURATION_MODE, "5", std::nullopt },
        { Params::ID_SATURATION_MODE, "1.5", std::nullopt },
        { Params::ID_MORE_CONTROL, "maybe", std::nullopt },
    };

    VelmorSaturatorAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " typed \"" + c.typed + "\"");
        const auto& row = *ParameterTable::find (c.id);
        const auto read = ParameterText::read (row, c.typed);
        // Stops on a disagreement about whether the text reads at all. Past this point both are
        // set or both are empty, so the fallback of 0 below cannot hide a mismatch.
        ASSERT_EQ (read.has_value(), c.value.has_value());

        EXPECT_NEAR (read.value_or (0.0f), c.value.value_or (0.0f), 1.0e-4f);

        // Through the parameter, as a host or the editor types it: text that does not read leaves
        // the value where it was.
        auto* parameter = processor.apvts.getParameter (c.id);
        parameter->setValueNotifyingHost (0.25f);
        // Read back instead of assumed to be 0.25, because stepped parameters store something
        // else: an on/off parameter keeps 0.
        const auto before = parameter->getValue();
        const auto normalised = parameter->getValueForText (c.typed);

        EXPECT_NEAR (normalised, c.value ? parameter->convertTo0to1 (*c.value) : before, 1.0e-6f);
    }
}

// Every field of the engine's settings comes from exactly one parameter, and every parameter the
// table hands to the engine reaches a field of its own.
TEST (ParameterTable, EachEngineSettingHasOneParameter)
{
    VelmorSaturatorAudioProcessor processor;
    EngineParameters parameters { processor.apvts };

    // Copies the settings as raw bytes, so the test can find which ones a parameter moves without
    // naming a field. This needs Settings to remain trivially copyable.
    const auto bytesOf = [] (const TessunEngine::Settings& settings)
    {
        std::array<unsigned char, sizeof (TessunEngine::Settings)> bytes {};
        std::memcpy (bytes.data(), &settings, bytes.size());
        return bytes;
    };

    const auto defaults = bytesOf (parameters.read());
    // For each byte of the settings, the table index of the parameter that moved it, or -1 while
    // none has.
    std::vector<int> owner (defaults.size(), -1);

    for (int index = 0; index < ParameterTable::count; ++index)
    {
        const auto& row = ParameterTable::rows()[static_cast<size_t> (index)];

        // Rows without a toEngine set nothing in the engine's settings, so they are not expected
        // to move a byte.
        if (row.toEngine == nullptr)
            continue;

        SCOPED_TRACE (row.id);
        auto* parameter = processor.apvts.getParameter (row.id);
        const auto previous = parameter->getValue();
        // Jumps to the end farther from the current value, so that the setting really changes: mix
        // goes from 1 to 0, saturation from 0 to 1.
        parameter->setValueNotifyingHost (previous > 0.5f ? 0.0f : 1.0f);
        const auto changed = bytesOf (parameters.read());
        // Put back before the next row, or that row's comparison with the defaults would also show
        // this parameter's bytes.
        parameter->setValueNotifyingHost (previous);

        auto reached = false;

        for (size_t b = 0; b < changed.size(); ++b)
        {
            // A changed field need not change in every byte: a float going from 0 to 1 differs in
            // only two of its four. That is why the check after the loop accepts any owned byte of
            // a field.
            if (changed[b] == defaults[b])
                continue;

            reached = true;
            EXPECT_EQ (owner[b], -1) << "byte " << b << " is also set by " << ParameterTable::rows()[static_cast<size_t> (std::max (0, owner[b]))].id;
            owner[b] = index;
        }

        // Fails for a parameter that has a toEngine but whose move leaves the settings as they
        // were.
        EXPECT_TRUE (reached);
    }

    // Each field is 4 bytes; a field that no parameter moves is left over.
    for (size_t field = 0; field < owner.size(); field += 4)
        EXPECT_TRUE (owner[field] >= 0 || owner[field + 1] >= 0 || owner[field + 2] >= 0 || owner[field + 3] >= 0) << "no parameter sets the field at byte " << field;
}
