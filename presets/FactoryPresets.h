#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The factory presets: one JSON file in the repository (presets/factory.json) from which the
// build writes every format's preset files. A preset names every parameter that shapes the sound
// and leaves out the editor's view ("moreControl") and the engine's "quality", so loading one
// keeps the view and the quality the user has.
namespace FactoryPresets
{
// True for the parameters a preset leaves as they are.
bool leavesAlone (const juce::String& parameterID);

struct Value
{
    juce::String id;
    float value = 0.0f; // denormalised; a choice is its index
};

struct Preset
{
    juce::String name;
    juce::String description;
    std::vector<Value> values; // in host order
};

// Names are a few plain words: letters, digits, spaces and hyphens, so that they make file names
// on every system.
inline constexpr int maxNameLength = 32;

// Reads a bank and checks it against the processor's own parameters: every parameter but those it
// leaves alone exactly once, each value inside its range and on its step (so that a preset sets what it
// says), a mode by its name, names unique without regard to case. Any fault fails the whole bank
// with one line naming the preset and the value.
juce::Result parse (const juce::String& json, juce::AudioProcessor& processor, std::vector<Preset>& presets);

// The text of presets/factory.json as the build found it, compiled into this layer.
juce::String builtInSource();

// The bank compiled into this program, read against the processor; an empty list if it does not
// read (the tests make sure it does).
std::vector<Preset> builtIn (juce::AudioProcessor& processor);

// The preset with this name, compared without regard to case; nullptr if there is none.
const Preset* find (const std::vector<Preset>& presets, const juce::String& name);

// The preset's state block: what the processor's getStateInformation writes once the preset's
// values are set (JUCE's binary XML header, root "ORLANT", one PARAM per value), less the view and
// the quality, and with the preset's name and values as the session's memory of the preset
// loaded (SessionMemory).
juce::MemoryBlock toState (const Preset& preset);
} // namespace FactoryPresets
