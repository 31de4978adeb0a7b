#include "tools/render/RenderOptions.h"
#include "plugin/FactoryPresets.h"
#include "plugin/Utf8.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace OrlantRender
{
namespace
{
    // Short names for the options people type most.
    const std::map<juce::String, juce::String> aliases { { "mode", "saturationMode" } };

    bool parseNumber (const juce::String& text, double& result)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return false;

        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        errno = 0;
        result = std::strtod (utf8.c_str(), &end);
        return errno == 0 && end == utf8.c_str() + utf8.size() && std::isfinite (result);
    }

    bool parseInteger (const juce::String& text, int& result)
    {
        double number = 0.0;

        if (! parseNumber (text, number) || number != std::floor (number) || std::abs (number) > 1.0e9)
            return false;

        result = static_cast<int> (number);
        return true;
    }

    juce::String formatNumber (float value)
    {
        return juce::String (value, 0, false);
    }

    juce::String rangeText (const juce::RangedAudioParameter& param)
    {
        const auto& range = param.getNormalisableRange();
        return formatNumber (range.start) + " to " + formatNumber (range.end);
    }

    juce::String choicesText (const juce::AudioParameterChoice& choice)
    {
        auto names = choice.choices;
        const auto last = names.strings.getLast();
        names.remove (names.size() - 1);
        return names.joinIntoString (", ") + " or " + last;
    }

    // Turns the text of one parameter option into a denormalised value, or says what is wrong.
    juce::String parseParameterValue (juce::RangedAudioParameter& param, const juce::String& option, const juce::String& text, float& value)
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param))
        {
            const auto index = choice->choices.indexOf (text.trim(), true);

            if (index >= 0)
            {
                value = static_cast<float> (index);
                return {};
            }

            int number = 0;

            if (parseInteger (text, number) && juce::isPositiveAndBelow (number, choice->choices.size()))
            {
                value = static_cast<float> (number);
                return {};
            }

            return "unknown mode '" + text + "' for " + option + " (choose " + choicesText (*choice) + ", or an index 0 to " + juce::String (choice->choices.size() - 1) + ")";
        }

        if (dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr)
        {
            const auto lower = text.trim().toLowerCase();

            if (lower == "1" || lower == "true" || lower == "on" || lower == "yes")
                value = 1.0f;
            else if (lower == "0" || lower == "false" || lower == "off" || lower == "no")
                value = 0.0f;
            else
                return "invalid value '" + text + "' for " + option + " (use true or false)";

            return {};
        }

        double number = 0.0;

        if (! parseNumber (text, number))
            return "invalid number '" + text + "' for " + option + " (range " + rangeText (param) + ")";

        const auto& range = param.getNormalisableRange();

        if (number < range.start || number > range.end)
            return option + " " + text.trim() + " is out of range (" + rangeText (param) + ")";

        value = static_cast<float> (number);
        return {};
    }
} // namespace

juce::Result argumentsFromBytes (const std::vector<std::string>& raw, juce::StringArray& args)
{
    args.clear();

    for (size_t i = 0; i < raw.size(); ++i)
    {
        if (! Utf8::isValid (raw[i]))
            return juce::Result::fail ("argument " + juce::String (i + 1) + " is not UTF-8 text (a file name in another encoding?)");

        args.add (juce::String::fromUTF8 (raw[i].data(), static_cast<int> (raw[i].size())));
    }

    return juce::Result::ok();
}

juce::String oneLine (const juce::String& text)
{
    juce::String result;

    for (auto c : text)
        result << (c < 0x20 || c == 0x7f ? juce::juce_wchar ('?') : c);

    return result;
}

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

void applySettings (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings)
{
    for (const auto& setting : settings)
        if (auto* param = findParameter (processor, setting.id))
            param->setValueNotifyingHost (param->convertTo0to1 (setting.value));
}

ParseResult parseArguments (const juce::StringArray& args, juce::AudioProcessor& processor)
{
    ParseResult result;
    auto& options = result.options;
    juce::StringArray positional;

    const auto fail = [&result] (const juce::String& message)
    {
        result.error = oneLine (message);
        return result;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (! arg.startsWith ("--") || arg == "--")
        {
            if (arg == "--")
            {
                for (++i; i < args.size(); ++i)
                    positional.add (args[i]);

                break;
            }

            if (arg.startsWith ("-") && arg.length() > 1)
                return fail ("unknown option '" + arg + "' (see --help)");

            positional.add (arg);
            continue;
        }

        auto name = arg.substring (2);
        juce::String value;
        auto hasValue = false;

        if (name.contains ("="))
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        const auto takeValue = [&]() -> bool
        {
            if (hasValue)
                return true;

            if (i + 1 >= args.size())
                return false;

            value = args[++i];
            hasValue = true;
            return true;
        };

        const auto option = "--" + name;

        if (name == "help")
        {
            options.action = Options::Action::help;
            continue;
        }

        if (name == "version")
        {
            options.action = Options::Action::version;
            continue;
        }

        if (name == "no-latency-compensation" || name == "quiet")
        {
            if (hasValue)
                return fail (option + " takes no value");

            if (name == "quiet")
                options.quiet = true;
            else
                options.compensateLatency = false;

            continue;
        }

        if (name == "example")
        {
            options.action = Options::Action::example;
            continue;
        }

        if (name == "list-presets")
        {
            options.action = Options::Action::listPresets;
            continue;
        }

        const auto aliased = aliases.find (name);
        const auto id = aliased != aliases.end() ? aliased->second : name;
        auto* param = findParameter (processor, id);

        if (param == nullptr && name != "state" && name != "preset" && name != "block" && name != "bits")
            return fail ("unknown option '" + option + "' (see --help)");

        if (! takeValue())
            return fail (option + " needs a value");

        if (name == "state")
        {
            options.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            continue;
        }

        if (name == "preset")
        {
            const auto presets = FactoryPresets::builtIn (processor);

            if (const auto* preset = FactoryPresets::find (presets, value))
            {
                options.presetName = preset->name;
                continue;
            }

            juce::StringArray names;

            for (const auto& preset : presets)
                names.add (preset.name);

            return fail ("unknown preset '" + value + "' (choose " + names.joinIntoString (", ") + ")");
        }

        if (name == "block")
        {
            if (! parseInteger (value, options.blockSize) || options.blockSize < minBlockSize || options.blockSize > maxBlockSize)
                return fail ("--block " + value + " is out of range (" + juce::String (minBlockSize) + " to " + juce::String (maxBlockSize) + " samples)");
            continue;
        }

        if (name == "bits")
        {
            if (! parseInteger (value, options.bitsPerSample) || (options.bitsPerSample != 16 && options.bitsPerSample != 24 && options.bitsPerSample != 32))
                return fail ("--bits " + value + " is not supported (use 16, 24 or 32)");
            continue;
        }

        ParameterSetting setting { id, 0.0f };

        if (const auto problem = parseParameterValue (*param, option, value, setting.value); problem.isNotEmpty())
            return fail (problem);

        options.settings.push_back (setting);
    }

    if (options.action == Options::Action::help || options.action == Options::Action::version || options.action == Options::Action::listPresets)
        return result;

    if (options.stateFile != juce::File() && options.presetName.isNotEmpty())
        return fail ("--state and --preset each set the whole state; give one of them");

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.action == Options::Action::example)
    {
        if (positional.size() != 1)
            return fail ("--example needs exactly one output file");

        options.output = cwd.getChildFile (positional[0]);
        return result;
    }

    if (positional.size() != 2)
        return fail (positional.size() < 2 ? "missing input or output file (usage: orlant-render IN OUT [options])"
                                           : "too many files: '" + positional[2] + "' (usage: orlant-render IN OUT [options])");

    options.input = cwd.getChildFile (positional[0]);
    options.output = cwd.getChildFile (positional[1]);
    return result;
}

juce::String usage (juce::AudioProcessor& processor)
{
    juce::String text;
    text << "usage: orlant-render IN OUT [options]\n"
         << "       orlant-render --example OUT\n"
         << "       orlant-render --list-presets\n"
         << "\n"
         << "Runs IN (WAV or AIFF, mono or stereo) through ORLANT and writes OUT as WAV at the input's rate.\n"
         << "IN may hold PCM of 8, 16, 24 or 32 bits or float of 32 or 64 bits, at 8000 to 384000 Hz; a file\n"
         << "with no audio, a damaged file (fewer frames than its header promises) or a sample that is not a\n"
         << "finite number is refused, and nothing is written.\n"
         << "\n"
         << "options:\n"
         << "  --state FILE                 load a state saved with the application's \"Save current state...\",\n"
         << "                               or a VST3 preset (.vstpreset) of ORLANT\n"
         << "  --preset NAME                load a factory preset, its name in any letter case\n"
         << "  --list-presets               list the factory presets and stop\n"
         << "  --block N                    block size in samples (default 512, " << minBlockSize << " to " << maxBlockSize << ")\n"
         << "  --bits 16|24|32              output format: 32-bit float (default) or fixed point\n"
         << "  --no-latency-compensation    keep the effect's latency (output starts late)\n"
         << "  --quiet                      no progress bar\n"
         << "  --example OUT                write the example signal to OUT and stop\n"
         << "  --help, --version\n"
         << "\n"
         << "parameters (applied after --state or --preset):\n";

    for (auto* raw : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (raw);

        if (param == nullptr)
            continue;

        const auto id = param->getParameterID();
        juce::String values;
        const auto defaultValue = param->convertFrom0to1 (param->getDefaultValue());

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
            values = choice->choices.joinIntoString ("|") + " or 0 to " + juce::String (choice->choices.size() - 1) + ", default " + choice->choices[juce::roundToInt (defaultValue)];
        else if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
            values = juce::String ("true|false, default ") + (defaultValue > 0.5f ? "true" : "false");
        else
            values = rangeText (*param) + ", default " + formatNumber (defaultValue);

        auto optionText = "  --" + id;

        for (const auto& [alias, target] : aliases)
            if (target == id)
                optionText << ", --" << alias;

        optionText << " V";
        text << optionText.paddedRight (' ', 31) << param->getName (64) << ": " << values << "\n";
    }

    return text;
}
} // namespace OrlantRender
