#pragma once

#include "dsp/EngineQuality.h"
#include "dsp/TessunEngine.h"
#include "plugin/Params.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

// The parameters, one row each, in host order. The parameter layout, the values the engine reads
// each block, the state loader, the presets, the renderer's options and help, the CLAP adapter and
// the editor's controls all read this table: a new parameter is a row here, its DSP and its place
// in the editor.
namespace ParameterTable
{
enum class Kind
{
    number, // a float on a range, with a step
    choice, // one of a list of names, stored as its index
    toggle  // on or off, stored as 1 or 0
};

// How a value reads as text and how typed text reads back (ParameterText).
enum class Unit
{
    percent,  // 0.5 reads "50 %"; "50", "50%" read back
    decibels, // "-3.0 dB"; "-3", "-3 dB"
    hertz,    // "640 Hz", "1.2 kHz"; "1.2k", "1200 Hz"
    named     // a choice's name or On/Off, in any letter case
};

// Where the editor shows a parameter. The knob row's knobs stand in the order of their column.
enum class Place
{
    none,
    saturationKnob,
    oddEvenSlider,
    modeButtons,
    viewButton,
    qualityToggle,
    knobRow,
    channelButtons,
    autoGainToggle
};

struct Row
{
    Row (const juce::String& idToUse, const char* nameToUse, Kind kindToUse) noexcept
        : id (idToUse), name (nameToUse), kind (kindToUse)
    {
    }

    const juce::String& id;
    const char* name; // shown to hosts

    Kind kind;
    float minimum = 0.0f, maximum = 1.0f, step = 0.01f;
    float centre = 0.0f;       // the value at the middle of a skewed range; 0 for a straight one
    float defaultValue = 0.0f; // plain: Hz, dB, a choice's index, 0 or 1
    juce::StringArray (*choices)() = nullptr;

    Unit unit = Unit::named;
    bool automatable = true;
    bool setByPresets = true;

    // What a state saved before the parameter existed means; nothing for the parameters states
    // have always held (a state without one keeps the value the processor has).
    std::optional<float> inOlderStates;

    Place place = Place::none;
    int column = -1;        // in the knob row
    const char* caption {}; // the editor's name for it: under its knob, before its value in the tooltip line
    const char* help {};    // the editor's help line

    // Where the engine takes the value each block; nullptr for what does not shape the sound.
    void (*toEngine) (TessunEngine::Settings&, float) noexcept = nullptr;
};

inline constexpr int count = 14;

const std::array<Row, count>& rows();

// The row of a parameter ID; nullptr when there is none.
const Row* find (const juce::String& id) noexcept;

// The quality a "quality" value (its choice index) stands for.
inline EngineQuality qualityOf (float index) noexcept
{
    return index >= 0.5f ? EngineQuality::high : EngineQuality::standard;
}
} // namespace ParameterTable
