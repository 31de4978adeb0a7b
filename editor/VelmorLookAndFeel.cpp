#include "editor/VelmorLookAndFeel.h"

const juce::Colour VelmorLookAndFeel::colourAccent { 0xFF64E6FF };
const juce::Colour VelmorLookAndFeel::colourFont { 0xFF78F0FF };
const juce::Colour VelmorLookAndFeel::colourRotary { 0xFFB478FF };

VelmorLookAndFeel::VelmorLookAndFeel()
{
    updateColors (colourAccent, colourRotary, colourFont);
}

VelmorLookAndFeel::~VelmorLookAndFeel() = default;

void VelmorLookAndFeel::updateColors (const juce::Colour& accent, const juce::Colour& rotary, const juce::Colour& font)
{
    setColour (juce::Slider::thumbColourId, accent);
    setColour (juce::Slider::trackColourId, accent.withAlpha (static_cast<juce::uint8> (0x99)));
    setColour (juce::Slider::backgroundColourId, accent.withAlpha (static_cast<juce::uint8> (0x66)));
    setColour (juce::Slider::rotarySliderFillColourId, rotary);
    setColour (juce::TextButton::textColourOffId, font);
    setColour (juce::TextButton::textColourOnId, font);
    setColour (juce::Label::textColourId, font);
}

void VelmorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    // Only a toggled button shows anything, and always in the fixed accent.
    if (! button.getToggleState())
        return;

    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    g.setColour (colourAccent);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, 6.5567f, 3.0f);
}

void VelmorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (! slider.isBar())
    {
        // The base draws the tracks and takes the thumb size from getSliderThumbRadius.
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // Bars: the value fill only, no outline around it.
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRect (slider.isHorizontal()
                    ? juce::Rectangle<float> (static_cast<float> (x), static_cast<float> (y) + 0.5f,
                                              sliderPos - static_cast<float> (x), static_cast<float> (height) - 1.0f)
                    : juce::Rectangle<float> (static_cast<float> (x) + 0.5f, sliderPos,
                                              static_cast<float> (width) - 1.0f, static_cast<float> (y + height) - sliderPos));
}

void VelmorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto radius = static_cast<float> (juce::jmin (width / 2, height / 2)) - 4.0f;
    const auto centreX = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const auto centreY = static_cast<float> (y) + static_cast<float> (height) * 0.5f;

    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.fillEllipse (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);

    // The pointer runs from the rim to 60 % of the radius.
    const auto pointerLength = 0.4f * radius;
    const auto pointerThickness = 0.25f * pointerLength;
    juce::Path pointer;
    pointer.addRectangle (-pointerThickness * 0.5f, -radius, pointerThickness, pointerLength);

    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.setColour (juce::Colours::white);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
}

int VelmorLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return 18;
}
