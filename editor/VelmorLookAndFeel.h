#pragma once

#include "editor/ColorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor-wide look: plain discs with a white pointer, fixed-size slider thumbs, and the
// editor's buttons, all in the colours of the theme in force.
class VelmorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // What a button is, for the look to draw it so; a button says so once, with setKind.
    enum class ButtonKind
    {
        plain,      // nothing but the fixed accent outline while toggled on
        outlined,   // the theme and HQ buttons: a border outline, lit when hovered, pressed or on
        band,       // the view button: its text alone, on a primary band when hovered or pressed
        mode,       // a mode button: its face under a plain or glassy edge, shaded when hovered or pressed
        arrow,      // previous or next preset: outlined, a triangle pointing as its text ("<", ">")
        presetName, // the preset loaded: outlined, its name (or a faint "no preset") and a menu mark
        slots,      // A/B: outlined, the two letters, the slot in use lit (toggled on: B)
        copy        // copy between the slots: outlined, its text "A>B" drawn with an arrow
    };

    static void setKind (juce::Button& button, ButtonKind kind);
    static ButtonKind kindOf (const juce::Button& button);

    VelmorLookAndFeel();
    ~VelmorLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Menus, the name prompt and the typed-value field: the theme's control colours.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;
    static constexpr int menuSeparatorHeight = 9;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    // The theme in force: the colours every knob, slider, label and text button inherits, and
    // those of the editor's own buttons. The caller repaints.
    void setTheme (const ColorTheme& newTheme);

    // Only changes the stored colours; components already on screen show them at their next
    // repaint, which the caller has to bring about.
    void updateColors (const juce::Colour& accent, const juce::Colour& rotary, const juce::Colour& font);

    // The colours before any theme is applied; a toggled plain button's outline is always the accent.
    static const juce::Colour colourAccent;
    static const juce::Colour colourFont;
    static const juce::Colour colourRotary;

private:
    void drawOutlinedButton (juce::Graphics&, juce::Button&, bool lit);
    void drawModeButton (juce::Graphics&, juce::Button&, juce::Colour face, bool highlighted, bool down);
    void drawSlots (juce::Graphics&, juce::TextButton&);
    void drawPresetName (juce::Graphics&, juce::TextButton&);

    ColorTheme theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorLookAndFeel)
};
