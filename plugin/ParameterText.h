#pragma once

#include "plugin/ParameterTable.h"

// A parameter's value as a mixing engineer reads it, and typed text back into a value: one
// reading for hosts (VST3, CLAP), the editor and the renderer.
namespace ParameterText
{
// The plain value (Hz, dB, a choice's index, 0 or 1) as text with its unit: "-3.0 dB",
// "640 Hz", "1.2 kHz", "50 %", "TUBE", "On". Cut to maxLength characters when that is above 0.
juce::String write (const ParameterTable::Row& row, float value, int maxLength = 0);

// Typed text as a plain value: a number with or without its unit ("-3", "-3 dB", "1.2k",
// "1200 Hz", "50%"), a choice's name or index, on/off. Nothing for text that does not read ("abc",
// "1e999", "nan", ""), which must leave the value as it was. A number is not clamped: the parameter
// keeps it inside its range, and the renderer calls it out of range.
std::optional<float> read (const ParameterTable::Row& row, const juce::String& text);

// The unit alone, for hosts that show one beside the value ("dB", "Hz", "%"); empty for names.
juce::String unitLabel (const ParameterTable::Row& row);
} // namespace ParameterText
