#pragma once

#include "tools/render/OutputFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace OrlantRender
{
// One parameter value given on the command line, denormalised (a choice is its index).
struct ParameterSetting
{
    juce::String id;
    float value = 0.0f;
};

struct Options
{
    enum class Action
    {
        render,
        help,
        version,
        example,
        listPresets
    };

    Action action = Action::render;

    // One file: IN OUT. Many: IN... --out-dir DIR, each output named after its input.
    juce::File input;
    juce::File output;
    juce::Array<juce::File> inputs;
    juce::File outputFolder;
    juce::String suffix;
    bool overwrite = false;
    int jobs = 0; // files rendered at once; 0: one per core

    juce::File stateFile;
    juce::String presetName; // a preset already found: a factory preset's name, or one of the user's
    bool userPreset = false; // presetName is one of the user's presets (UserPresets)
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
    bool compensateLatency = true;
    std::optional<OutputFormat> format; // none: by the output's name
    int bitsPerSample = 0;              // 0: the output format's default
    bool quiet = false;

    bool isBatch() const noexcept { return outputFolder != juce::File(); }
};

struct ParseResult
{
    Options options;
    juce::String error;

    bool ok() const noexcept { return error.isEmpty(); }
};

inline constexpr int minBlockSize = 1;
inline constexpr int maxBlockSize = 65536;
inline constexpr int maxJobs = 256;

// One option of the command line besides the effect's parameters: its name without the dashes,
// the value it takes (nullptr for a switch), its line in --help, what it does to the options
// (returns what is wrong with the value, or nothing) and a one-letter form such as "-j", if it
// has one. A new option is one more entry in optionSpecs().
struct OptionSpec
{
    const char* name;
    const char* valueName;
    const char* help;
    std::function<juce::String (Options&, const juce::String& value)> apply;
    const char* shortName = nullptr;
};

const std::vector<OptionSpec>& optionSpecs();

// Turns the raw arguments (without the program name) into text. An argument that is not valid
// UTF-8, such as a file name in another encoding, is refused with one line naming it.
juce::Result argumentsFromBytes (const std::vector<std::string>& raw, juce::StringArray& args);

// Reads the command line (without the program name). Parameter options are checked against the
// processor's own parameters, so names, ranges and mode names always match the plugin.
ParseResult parseArguments (const juce::StringArray& args, juce::AudioProcessor& processor);

// The output format and sample size for one output file: --format, else the file's extension,
// else WAV; with --bits, or the format's default. Fails when the two do not go together.
juce::Result chooseOutputSpec (const Options& options, const juce::File& output, OutputSpec& spec);

// The help text, with every parameter's range and default taken from the processor.
juce::String usage (juce::AudioProcessor& processor);

// The text with control characters (a newline in a file name, say) shown as '?', so that a
// message stays on one line and cannot steer the terminal.
juce::String oneLine (const juce::String& text);

// Finds a parameter by its ID.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

// Applies the settings in order; values are already range-checked.
void applySettings (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings);
} // namespace OrlantRender
