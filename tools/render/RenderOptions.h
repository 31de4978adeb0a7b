#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
    juce::File input;
    juce::File output;
    juce::File stateFile;
    juce::String presetName; // a factory preset, already checked to exist
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
    bool compensateLatency = true;
    int bitsPerSample = 32;
    bool quiet = false;
};

struct ParseResult
{
    Options options;
    juce::String error;

    bool ok() const noexcept { return error.isEmpty(); }
};

inline constexpr int minBlockSize = 1;
inline constexpr int maxBlockSize = 65536;

// Turns the raw arguments (without the program name) into text. An argument that is not valid
// UTF-8, such as a file name in another encoding, is refused with one line naming it.
juce::Result argumentsFromBytes (const std::vector<std::string>& raw, juce::StringArray& args);

// Reads the command line (without the program name). Parameter options are checked against the
// processor's own parameters, so names, ranges and mode names always match the plugin.
ParseResult parseArguments (const juce::StringArray& args, juce::AudioProcessor& processor);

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
