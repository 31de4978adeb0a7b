/*
 * Turns the command line of the renderer into an Options value, or into one line saying what is
 * wrong, and prints the help from the same tables. Raw bytes become text in argumentsFromBytes;
 * parseArguments then reads options, parameter values and file names in that order, looks up the
 * preset, and checks the files against the action. Problems travel as strings, where an empty one
 * means success, and the first one found ends the work. Parameter values are only collected here;
 * applySettings puts them on the processor later. The option table drives both parsing and help,
 * so the two cannot drift apart.
 */
#include "tools/render/RenderOptions.h"
#include "base/Utf8.h"
#include "dsp/SaturationModes.h"
#include "plugin/ParameterText.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace OrlantRender
{
namespace
{
    // Short names for the options people type most.
    const std::map<juce::String, juce::String> aliases { { "mode", "saturationMode" } };

    // Accepts text only when strtod consumes the whole of it: "1.2" passes, while "80%" stops at
    // the percent sign and fails, which is what lets parseParameterValue go on to read units. The
    // result may be written even when this returns false.
    bool parseNumber (const juce::String& text, double& result)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return false;

        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        // strtod reports overflow only through errno and does not reset it, so an older error
        // would otherwise reject a good number.
        errno = 0;
        result = std::strtod (utf8.c_str(), &end);
        // The isfinite test is needed because strtod also reads "inf" and "nan" as numbers.
        return errno == 0 && end == utf8.c_str() + utf8.size() && std::isfinite (result);
    }

    // Reads through parseNumber, so "2.0" and "1e3" count as whole numbers (2 and 1000) while
    // "2.5" fails. The result is left alone on failure.
    bool parseInteger (const juce::String& text, int& result)
    {
        double number = 0.0;

        // The limit of 1.0e9 keeps the cast below within what a 32-bit int holds; casting a double
        // outside that range is undefined.
        if (! parseNumber (text, number) || number != std::floor (number) || std::abs (number) > 1.0e9)
            return false;

        result = static_cast<int> (number);
        return true;
    }

    juce::String formatNumber (float value)
    {
        // With 0 decimal places JUCE uses the default stream format instead of rounding to whole
        // numbers, so 0.5 still prints as 0.5.
        return juce::String (value, 0, false);
    }

    juce::String rangeText (const ParameterTable::Row& row)
    {
        return formatNumber (row.minimum) + " to " + formatNumber (row.maximum);
    }

    // Joins the names for an error message: "a", "b" and "c" become "a, b or c".
    juce::String choicesText (const ParameterTable::Row& row)
    {
        auto names = row.choices();
        // The last name is taken before it is removed from the list, since it goes behind the "or"
        // instead of a comma.
        const auto last = names.strings.getLast();
        names.remove (names.size() - 1);
        return names.joinIntoString (", ") + " or " + last;
    }

    // What a parameter option takes, for --help: plain numbers in the parameter's own terms, or
    // the text the table reads (with its unit), or a name.
    juce::String valuesText (const ParameterTable::Row& row)
    {
        using ParameterTable::Kind;
        using ParameterTable::Unit;

        if (row.kind == Kind::choice)
        {
            const auto names = row.choices();
            // A choice's default is stored as a float index, so it is rounded before it picks a
            // name. Three choices give "or 0 to 2".
            return names.joinIntoString ("|") + " or 0 to " + juce::String (names.size() - 1) + ", default " + names[juce::roundToInt (row.defaultValue)];
        }

        // A toggle is a float as well; 0.5 and above reads as on.
        if (row.kind == Kind::toggle)
            return juce::String ("on|off, default ") + (row.defaultValue >= 0.5f ? "on" : "off");

        // Run on the spot to pick the unit's text. The return type is spelled out because the
        // branches return literals, built strings and an empty value.
        const auto unitText = [&row]() -> juce::String
        {
            switch (row.unit)
            {
                case Unit::percent:
                    // Spaces are taken out so that each end of the range can be typed as a single
                    // shell word without quotes.
                    return " (or " + ParameterText::write (row, row.minimum).removeCharacters (" ") + " to " + ParameterText::write (row, row.maximum).removeCharacters (" ") + ")";
                case Unit::decibels:
                    return " dB";
                case Unit::hertz:
                    return " Hz (or 1.2k)";
                case Unit::named:
                    break;
            }

            return {};
        }();

        // The range and the default are in the row's own terms, the same ones parseParameterValue
        // compares a plain number with.
        return rangeText (row) + unitText + ", default " + formatNumber (row.defaultValue);
    }

    // Turns the text of one parameter option into a plain value, or says what is wrong: a plain
    // number (Hz, dB, 0 to 1...), else the value with its unit as the table reads it ("80%",
    // "1.2k", "-3dB"); a choice's name in any letter case or its index; on or off.
    juce::String parseParameterValue (const ParameterTable::Row& row, const juce::String& option, const juce::String& text, float& value)
    {
        using ParameterTable::Kind;

        if (row.kind == Kind::choice)
        {
            // The reader from the table gives an empty result for text it does not know, so a
            // value of 0, the first choice, is not mistaken for a failure.
            if (const auto index = ParameterText::read (row, text))
            {
                value = *index;
                return {};
            }

            return "unknown choice '" + text + "' for " + option + " (choose " + choicesText (row) + ", or an index 0 to " + juce::String (row.choices().size() - 1) + ")";
        }

        if (row.kind == Kind::toggle)
        {
            if (const auto state = ParameterText::read (row, text))
            {
                value = *state;
                return {};
            }

            return "invalid value '" + text + "' for " + option + " (use on or off)";
        }

        double number = 0.0;

        // The plain number goes first, so "0.5" is taken as it stands and only text such as
        // "-3dB", where strtod stops at the "d", reaches the table's reader.
        if (! parseNumber (text, number))
        {
            const auto withUnit = ParameterText::read (row, text);

            if (! withUnit)
                return "invalid number '" + text + "' for " + option + " (range " + rangeText (row) + ")";

            number = *withUnit;
        }

        // Both ways of reading end here, so a value typed with its unit meets the same limits as a
        // plain one. The ends of the range are allowed.
        if (number < row.minimum || number > row.maximum)
            return option + " " + text.trim() + " is out of range (" + rangeText (row) + ")";

        value = static_cast<float> (number);
        return {};
    }
} // namespace

// Stops at the first bad argument; args then holds only those before it, so use it only when the
// result is ok. The message counts from 1: a bad raw[0] is "argument 1".
juce::Result argumentsFromBytes (const std::vector<std::string>& raw, juce::StringArray& args)
{
    args.clear();

    for (size_t i = 0; i < raw.size(); ++i)
    {
        if (! Utf8::isValid (raw[i]))
            return juce::Result::fail ("argument " + juce::String (i + 1) + " is not UTF-8 text (a file name in another encoding?)");

        // The size is passed along with the data, so the text does not depend on a terminating
        // zero.
        args.add (juce::String::fromUTF8 (raw[i].data(), static_cast<int> (raw[i].size())));
    }

    return juce::Result::ok();
}

// Replaces characters one for one, so "a", newline, "b" becomes "a?b". It covers those below 0x20,
// tab and escape included, and 0x7f; the rest pass unchanged. Empty text stays empty, which
// parseArguments relies on to signal success.
juce::String oneLine (const juce::String& text)
{
    juce::String result;

    for (auto c : text)
        result << (c < 0x20 || c == 0x7f ? juce::juce_wchar ('?') : c);

    return result;
}

// Walks the processor's list and skips parameters that are not ranged ones, as those cannot
// convert between plain and normalised values. The ID must match in letter case. The pointer
// belongs to the processor, and is null when nothing matches.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

// When an ID occurs twice, the later setting wins because it is applied last. An ID the processor
// lacks is passed over without a word; readArguments has refused those beforehand.
void applySettings (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings)
{
    for (const auto& setting : settings)
        if (auto* param = findParameter (processor, setting.id))
            param->setValueNotifyingHost (param->convertTo0to1 (setting.value));
}

namespace
{
    // An absolute path is taken as it is; getChildFile joins only relative ones to the working
    // folder.
    juce::File fromWorkingFolder (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Text that is no whole number gets the same message as one outside the limits: "--block 70000
    // is out of range (1 to 65536 samples)". The unit is added without a gap, so callers pass it
    // with its leading space. An out-of-range number is still stored in the target, which must not
    // be used after a problem.
    juce::String setCount (const juce::String& option, const juce::String& value, int lowest, int highest, const juce::String& unit, int& target)
    {
        if (! parseInteger (value, target) || target < lowest || target > highest)
            return option + " " + value + " is out of range (" + juce::String (lowest) + " to " + juce::String (highest) + unit + ")";

        return {};
    }

    // Returns an empty problem so that a table entry can be a single statement. With several
    // action options on one line, the last one stands.
    juce::String setAction (Options& options, Options::Action action)
    {
        options.action = action;
        return {};
    }

    // The pointer is into the static table, so it stays valid for the rest of the run.
    const OptionSpec* findOption (const juce::String& name)
    {
        for (const auto& spec : optionSpecs())
            if (name == spec.name)
                return &spec;

        return nullptr;
    }

    // Short names are stored with their dash, as in "-j", so the caller passes the argument's
    // first two characters.
    const OptionSpec* findShortOption (const juce::String& shortName)
    {
        for (const auto& spec : optionSpecs())
            if (spec.shortName != nullptr && shortName == spec.shortName)
                return &spec;

        return nullptr;
    }

    // A single output's name and --format must agree, and name a format that is written.
    juce::String checkSingleOutput (const Options& options)
    {
        const auto named = outputFormatOfName (options.output);
        const auto name = "'" + options.output.getFileName() + "'";

        if (options.format.has_value())
        {
            // A clash needs both sides: an extension that names no format leaves --format to
            // decide alone.
            if (named.has_value() && *named != *options.format)
                return "--format " + nameOf (*options.format) + " does not match the output's name " + name;

            return {};
        }

        // Reached only without --format. A name with an unknown extension passes here, and
        // chooseOutputSpec falls back to WAV for it.
        if (const auto unwritable = unwritableFormatOfName (options.output); unwritable.isNotEmpty())
            return "cannot write " + unwritable + " files (" + name + "); name the output .wav, .flac, .ogg or .opus, or choose --format";

        return {};
    }
} // namespace

const std::vector<OptionSpec>& optionSpecs()
{
    // Built on the first call and never changed after, so pointers to entries can be kept. Each
    // function stores its value and returns a problem or an empty string. The order of the entries
    // is the order of the help.
    static const std::vector<OptionSpec> specs {
        { "state", "FILE", "load a state saved by \"Save current state...\", or an ORLANT .vstpreset", [] (Options& options, const juce::String& value)
          {
              options.stateFile = fromWorkingFolder (value);
              return juce::String();
          } },
        { "preset", "NAME", "load a factory preset or one of yours, its name in any letter case", [] (Options& options, const juce::String& value)
          {
              // Kept as typed for now; findPreset replaces it with the preset's own spelling. A
              // blank name is refused here, because an empty presetName means that no preset was
              // asked for.
              options.presetName = value;
              return value.trim().isEmpty() ? juce::String ("--preset needs a name (see --list-presets)") : juce::String();
          } },
        { "list-presets", nullptr, "list the factory presets and yours (marked \"(user)\") and stop", [] (Options& options, const juce::String&)
          { return setAction (options, Options::Action::listPresets); } },
        { "block", "N", "block size in samples (default 512, 1 to 65536)", [] (Options& options, const juce::String& value)
          { return setCount ("--block", value, minBlockSize, maxBlockSize, " samples", options.blockSize); } },
        { "format", "wav|flac|ogg|opus", "output format (default: by OUT's name; with --out-dir, the input's); ogg, opus: lossy", [] (Options& options, const juce::String& value)
          {
              options.format = outputFormatNamed (value);
              return options.format.has_value() ? juce::String() : "unknown format '" + value + "' for --format (choose " + outputFormatNames().replace ("|", ", ") + ")";
          } },
        { "bits", "16|24|32", "sample size: WAV 32-bit float (default), 16 or 24 fixed point; FLAC 24 (default) or 16", [] (Options& options, const juce::String& value)
          {
              // Only the size itself is checked here. Whether it suits the format waits for
              // makeOutputSpec, since --format may still follow on the command line. 0 is refused,
              // as it stands for the format's default.
              if (! parseInteger (value, options.bitsPerSample) || (options.bitsPerSample != 16 && options.bitsPerSample != 24 && options.bitsPerSample != 32))
                  return "--bits " + value + " is not supported (use 16, 24 or 32)";
              return juce::String();
          } },
        { "out-dir", "DIR", "render every IN into DIR (made if missing), each named after its input", [] (Options& options, const juce::String& value)
          {
              // Setting this folder is what makes isBatch true, so it decides how placeFiles
              // treats the file names.
              options.outputFolder = fromWorkingFolder (value);
              return juce::String();
          } },
        { "suffix", "TEXT", "with --out-dir: append TEXT to each output's base name", [] (Options& options, const juce::String& value)
          {
              options.suffix = value;
              return value.containsAnyOf ("/") ? "--suffix '" + value + "' may not hold a '/'" : juce::String();
          } },
        { "overwrite", nullptr, "with --out-dir: replace outputs that exist", [] (Options& options, const juce::String&)
          {
              options.overwrite = true;
              return juce::String();
          } },
        { "jobs", "N", "with --out-dir: files rendered at once (default: one per core)", [] (Options& options, const juce::String& value)
          { return setCount ("--jobs", value, 1, maxJobs, "", options.jobs); },
          "-j" },
        { "no-latency-compensation", nullptr, "keep the effect's latency (output starts late)", [] (Options& options, const juce::String&)
          {
              options.compensateLatency = false;
              return juce::String();
          } },
        { "quiet", nullptr, "no progress display; with --out-dir, only failures and warnings", [] (Options& options, const juce::String&)
          {
              options.quiet = true;
              return juce::String();
          } },
        { "example", nullptr, "orlant-render --example OUT writes the example signal to OUT", [] (Options& options, const juce::String&)
          { return setAction (options, Options::Action::example); } },
        { "help", nullptr, "print this help and stop", [] (Options& options, const juce::String&)
          { return setAction (options, Options::Action::help); } },
        { "version", nullptr, "print the version and stop", [] (Options& options, const juce::String&)
          { return setAction (options, Options::Action::version); } },
    };

    return specs;
}

// Example: without --format, "a.flac" gives FLAC and "a.xyz" gives WAV, while with --format the
// name is not consulted at all.
juce::Result chooseOutputSpec (const Options& options, const juce::File& output, OutputSpec& spec)
{
    const auto format = options.format.value_or (outputFormatOfName (output).value_or (OutputFormat::wav));
    return makeOutputSpec (format, options.bitsPerSample, spec);
}

namespace
{
    // Reads every argument: options into the options, everything else into the file list. Gives
    // what is wrong with the first argument that cannot be read.
    juce::String readArguments (const juce::StringArray& args, juce::AudioProcessor& processor, Options& options, juce::StringArray& positional)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            // The reference stays good while the index moves on, because the list itself is not
            // changed.
            const auto& arg = args[i];
            juce::String name, value;
            auto hasValue = false;

            if (arg == "--")
            {
                // Everything after a bare "--" is a file, even a name that begins with a dash. The
                // inner loop uses up the remaining arguments, so the outer one has nothing left to
                // do.
                for (++i; i < args.size(); ++i)
                    positional.add (args[i]);

                break;
            }

            if (arg.startsWith ("--"))
            {
                name = arg.substring (2);

                if (name.contains ("="))
                {
                    // Splits at the first "=" only, so "--suffix=a=b" gives the value "a=b".
                    // "--suffix=" counts as having a value, an empty one, and does not take the
                    // next argument.
                    value = name.fromFirstOccurrenceOf ("=", false, false);
                    name = name.upToFirstOccurrenceOf ("=", false, false);
                    hasValue = true;
                }
            }
            else if (arg.startsWith ("-") && arg.length() > 1)
            {
                // -j N or -jN, as make and friends take it.
                const auto* spec = findShortOption (arg.substring (0, 2));

                if (spec == nullptr)
                    return "unknown option '" + arg + "' (see --help)";

                // From here a short option goes the same way as its long form: "-j8" becomes the
                // name "jobs" with the value "8", and "-j" alone takes its value from the next
                // argument.
                name = spec->name;
                value = arg.substring (2);
                hasValue = value.isNotEmpty();
            }
            else
            {
                // A lone "-" also ends up here, as it is too short to be an option.
                positional.add (arg);
                continue;
            }

            const auto option = "--" + name;

            // Uses the value from the argument itself if there was one, else the next argument,
            // moving the loop's index so that it is not read again as a file. The next argument is
            // taken whatever it looks like, which lets a value such as "-3dB" stand on its own.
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

            if (const auto* spec = findOption (name))
            {
                // Refuses "--quiet=1" instead of ignoring the value.
                if (spec->valueName == nullptr && hasValue)
                    return option + " takes no value";

                // The test on valueName comes first, so a switch leaves the next argument alone:
                // in "--quiet in.wav" the file remains a file.
                if (spec->valueName != nullptr && ! takeValue())
                    return option + " needs a value";

                if (const auto problem = spec->apply (options, value); problem.isNotEmpty())
                    return problem;

                continue;
            }

            // Names missing from the option table are tried as parameters, so a table option would
            // hide a parameter of the same name. "--mode" is looked up as "saturationMode", while
            // messages keep the name as typed.
            const auto aliased = aliases.find (name);
            const auto id = aliased != aliases.end() ? aliased->second : name;
            const auto* row = ParameterTable::find (id);

            // Both are required: the row gives range and unit, the processor has to hold the
            // parameter, or applySettings would drop the value silently.
            if (row == nullptr || findParameter (processor, id) == nullptr)
                return "unknown option '" + option + "' (see --help)";

            if (! takeValue())
                return option + " needs a value";

            ParameterSetting setting { id, 0.0f };

            if (const auto problem = parseParameterValue (*row, option, value, setting.value); problem.isNotEmpty())
                return problem;

            // Added only once its value has been read and range-checked, and in command line
            // order, which decides between duplicates.
            options.settings.push_back (setting);
        }

        return {};
    }

    // The preset by its name as the bank or the user's folder spells it (factory presets first:
    // no user preset takes one's name), or the names to choose from.
    juce::String findPreset (Options& options, juce::AudioProcessor& processor)
    {
        // Held in a local variable because the pointer found below refers into it; the listing of
        // user presets is kept for the same reason.
        const auto presets = FactoryPresets::builtIn (processor);

        if (const auto* preset = FactoryPresets::find (presets, options.presetName))
        {
            options.presetName = preset->name;
            return {};
        }

        const auto listing = UserPresets (processor).list();

        if (const auto* entry = UserPresets::find (listing, options.presetName))
        {
            options.presetName = entry->name;
            options.userPreset = true;
            return {};
        }

        juce::StringArray names, yours;

        for (const auto& known : presets)
            names.add (known.name);

        for (const auto& entry : listing.entries)
            yours.add (entry.name);

        // The part with the user's own presets is left out when there are none.
        return "unknown preset '" + options.presetName + "' (choose " + names.joinIntoString (", ") + (yours.isEmpty() ? "" : "; yours: " + yours.joinIntoString (", ")) + ")";
    }

    // The files named on the command line, as the action asks for them.
    juce::String placeFiles (Options& options, const juce::StringArray& positional)
    {
        // Comes before the batch check, so an example needs its one output file even when
        // --out-dir is given.
        if (options.action == Options::Action::example)
        {
            if (positional.size() != 1)
                return "--example needs exactly one output file";

            options.output = fromWorkingFolder (positional[0]);
            return {};
        }

        // Filled only to learn whether format and sample size go together; the result is dropped.
        // A bad pair is thus refused while the command line is read.
        OutputSpec spec;

        if (options.isBatch())
        {
            if (positional.isEmpty())
                return "no input files (usage: orlant-render IN... --out-dir DIR [options])";

            for (const auto& path : positional)
                options.inputs.add (fromWorkingFolder (path));

            // Without --format each output's format follows its input; those are checked per file.
            if (options.format.has_value())
                if (const auto chosen = makeOutputSpec (*options.format, options.bitsPerSample, spec); chosen.failed())
                    return chosen.getErrorMessage();

            return {};
        }

        // Refused instead of ignored: a single output is named in full by the user, so a suffix
        // would have no effect.
        if (options.suffix.isNotEmpty())
            return "--suffix names outputs of --out-dir; with one output, name it as you like";

        // With too many files the message quotes the third, the first one that has no place.
        if (positional.size() != 2)
            return positional.size() < 2 ? "missing input or output file (usage: orlant-render IN OUT [options])"
                                         : "too many files: '" + positional[2] + "' (usage: orlant-render IN OUT [options], or IN... --out-dir DIR)";

        options.input = fromWorkingFolder (positional[0]);
        options.output = fromWorkingFolder (positional[1]);

        // Runs before the sample size check, so a clash between name and format is reported first.
        if (const auto problem = checkSingleOutput (options); problem.isNotEmpty())
            return problem;

        if (const auto chosen = chooseOutputSpec (options, options.output, spec); chosen.failed())
            return chosen.getErrorMessage();

        return {};
    }
} // namespace

// The options may be half filled when there is an error, so check ok() before using them.
ParseResult parseArguments (const juce::StringArray& args, juce::AudioProcessor& processor)
{
    ParseResult result;
    auto& options = result.options;
    juce::StringArray positional;

    const auto problem = [&]() -> juce::String
    {
        // Reads the whole command line first, so a wrong option next to --help is still reported.
        if (const auto unread = readArguments (args, processor, options, positional); unread.isNotEmpty())
            return unread;

        // These actions need no files, so they return before the checks that would ask for some.
        if (options.action == Options::Action::help || options.action == Options::Action::version || options.action == Options::Action::listPresets)
            return {};

        if (options.stateFile != juce::File() && options.presetName.isNotEmpty())
            return "--state and --preset each set the whole state; give one of them";

        if (options.presetName.isNotEmpty())
            if (const auto unknown = findPreset (options, processor); unknown.isNotEmpty())
                return unknown;

        return placeFiles (options, positional);
    }();

    // Messages quote arguments and file names, which may hold control characters, so they are
    // cleaned once here for all the checks above.
    result.error = oneLine (problem);
    return result;
}

juce::String usage (juce::AudioProcessor& processor)
{
    juce::String text;
    text << "usage: orlant-render IN OUT [options]\n"
         << "       orlant-render IN... --out-dir DIR [options]\n"
         << "       orlant-render --example OUT\n"
         << "       orlant-render --list-presets\n"
         << "\n"
         << "Runs IN through ORLANT and writes OUT at the input's rate. IN may be WAV (PCM or float), RF64, W64,\n"
         << "AIFF/AIFC, CAF, FLAC, Ogg Vorbis, Opus or MP3, mono or stereo, at 8000 to 384000 Hz. A damaged file\n"
         << "(fewer frames than its header promises, a stream that ends early or does not decode), a file with\n"
         << "no audio or a sample that is not a finite number is refused, and nothing is written.\n"
         << "OUT is WAV, FLAC, Ogg Vorbis or Opus, by its extension or --format (WAV when neither says).\n"
         << "Ogg Vorbis and Opus are lossy: they leave out detail the ear should miss, and the loss adds up\n"
         << "with every further step; keep WAV or FLAC for work still to be done. Opus takes 8, 12, 16, 24\n"
         << "or 48 kHz only. Tags (title, artist, album, date, comment...) go from IN to OUT.\n"
         << "\n"
         << "With --out-dir every IN is rendered into DIR with the same settings, each to DIR/NAME[SUFFIX].EXT,\n"
         << "several at a time; one failing file does not stop the others, an output that exists is kept\n"
         << "unless --overwrite, and the exit code is 0 only if every file rendered.\n"
         << "\n"
         << "options:\n";

    for (const auto& spec : optionSpecs())
    {
        auto line = juce::String ("  ") + (spec.shortName != nullptr ? juce::String (spec.shortName) + ", " : juce::String()) + "--" + spec.name;

        if (spec.valueName != nullptr)
            line << " " << spec.valueName;

        // Pads to column 31. A longer entry is not cut but runs straight into its help, so keep
        // name and value within 30 characters.
        text << line.paddedRight (' ', 31) << spec.help << "\n";
    }

    text << "\n"
         << "parameters (applied after --state or --preset):\n";

    for (const auto& row : ParameterTable::rows())
    {
        // The same test as in readArguments, so the help leaves out parameters that the command
        // line would refuse.
        if (findParameter (processor, row.id) == nullptr)
            continue;

        auto optionText = "  --" + row.id;

        // The alias table maps short name to ID, so it is searched by its target here; the mode
        // parameter shows as "--saturationMode, --mode".
        for (const auto& [alias, target] : aliases)
            if (target == row.id)
                optionText << ", --" << alias;

        optionText << " V";
        text << optionText.paddedRight (' ', 31) << row.name << ": " << valuesText (row) << "\n";
    }

    text << "\n"
         << "characters (--mode):\n";

    for (const auto& mode : SaturationModes::modes)
        text << "  " << juce::String (mode.help.data(), mode.help.size()) << "\n";

    return text;
}
} // namespace OrlantRender
