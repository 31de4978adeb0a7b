#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <optional>

// What a state keeps of the session beside its parameters: the preset the settings in use came
// from (its name, and its values as they were loaded, against which the settings count as edited),
// and the A/B slot not in use. All of it lives in attributes and children of the state's root
// that earlier builds copy and write back untouched: their loader reads only the root's children
// that carry an "id", and none of these does. A state without any of it is what earlier builds
// saved, byte for byte, and names no preset.
//
//   <ORLANT preset="Tape Glue" abSlot="B">     the loaded preset; abSlot only while B is in use
//     <PARAM id="saturation" value="0.4"/> ...  the parameters, as ever
//     <PRESET saturation="0.35" .../>           the preset's values as loaded
//     <AB_SLOT preset="Fuzz Box">               the slot not in use
//       <SOUND saturation="0.8" .../>           its values
//       <PRESET .../>                           its preset's values as loaded
//     </AB_SLOT>
//   </ORLANT>
//
// Values are the plain values (Hz, dB, a choice's index) of the parameters presets set, one
// attribute per parameter ID. What is read back is checked as a state's parameters are: unknown
// names and values that are not finite numbers are dropped, numbers are clamped into range, and a
// name that could not be a preset's is no name.
namespace SessionMemory
{
using Values = std::map<juce::String, float>;

// The preset a slot's settings came from; no name when they came from no preset.
struct Preset
{
    juce::String name;
    Values values;

    bool operator== (const Preset& other) const { return name == other.name && values == other.values; }
};

struct Slot
{
    Values sound;
    Preset preset;

    bool operator== (const Slot& other) const { return sound == other.sound && preset == other.preset; }
};

struct Memory
{
    Preset preset; // of the settings in use
    bool slotBInUse = false;
    std::optional<Slot> other; // nothing until A/B is first used

    bool operator== (const Memory& that) const;
    bool operator!= (const Memory& that) const { return ! (*this == that); }
};

// The longest name kept: a file name's 255 bytes.
inline constexpr int maxNameBytes = 255;

Memory read (const juce::ValueTree& state);

// Replaces what the state held of the memory; an empty memory leaves no trace.
void write (juce::ValueTree& state, const Memory& memory);

// Gives `target` the A/B part of `source` (which slot is in use, and the other one), as it is.
void copySlots (const juce::ValueTree& source, juce::ValueTree& target);

// The values of an element's attributes, checked as above.
Values readValues (const juce::ValueTree& element);
} // namespace SessionMemory
