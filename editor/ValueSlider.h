#pragma once

#include "editor/KeyboardFocus.h"
#include "editor/TooltipLine.h"
#include "plugin/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A knob or slider of one parameter, with its value to read and type, as most Linux plugins
// offer: while the mouse is over it or drags it, the tooltip line reads "Caption: value" in the
// table's words ("Output: -3.0 dB"); a double-click sets it back to its default; a right-click
// opens a field on it where a value is typed in the table's words ("-3", "1.2k", "50%"): Return
// sets it (one gesture for the host), Escape or a click elsewhere leaves it, and text that does
// not read changes nothing and says so in the line. Bound to its parameter by an attachment its
// owner makes, as any slider.
class ValueSlider : public juce::Slider
{
public:
    ValueSlider (const ParameterTable::Row& row, juce::AudioProcessorValueTreeState& apvts, TooltipLine& line);
    ~ValueSlider() override;

    // "Output: -3.0 dB".
    juce::String readout() const;

    // What the line shows while the mouse rests on the control: the readout and the gestures.
    juce::String hoverLine() const;
    static const juce::String gestures;

    // The field for a typed value, opened by a right-click; nullptr while closed.
    void openEntry();
    juce::TextEditor* getEntry() const noexcept { return entry.get(); }

    // Reads the field's text: a value that reads is set and closes the field; one that does not
    // changes nothing and leaves the field open with the text chosen.
    void commitEntry();
    void closeEntry();

    const ParameterTable::Row& getRow() const noexcept { return row; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void valueChanged() override;

private:
    void focusEntry();
    bool entryHasFocus() const;

    bool hovered = false, dragging = false;
    bool rightClicked = false;
    const ParameterTable::Row& row;
    juce::AudioProcessorValueTreeState& apvts;
    TooltipLine& line;
    std::unique_ptr<juce::TextEditor> entry;
    KeyboardFocus entryFocus { [this]
                               { focusEntry(); },
                               [this]
                               { return entryHasFocus(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueSlider)
};
