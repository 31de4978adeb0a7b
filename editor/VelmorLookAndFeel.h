#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor-wide look: plain discs with a white pointer, fixed-size slider thumbs, theme colours.
class VelmorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelmorLookAndFeel();
    ~VelmorLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    void updateColors (const juce::Colour& accent, const juce::Colour& rotary, const juce::Colour& font);

    // The colours before any theme is applied; a toggled button's outline is always the accent.
    static const juce::Colour colourAccent;
    static const juce::Colour colourFont;
    static const juce::Colour colourRotary;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorLookAndFeel)
};
