#include "editor/VelmorLookAndFeel.h"

#include "editor/Fonts.h"

const juce::Colour VelmorLookAndFeel::colourAccent { 0xFF64E6FF };
const juce::Colour VelmorLookAndFeel::colourFont { 0xFF78F0FF };
const juce::Colour VelmorLookAndFeel::colourRotary { 0xFFB478FF };

namespace
{
const juce::Identifier buttonKindProperty { "orlantButtonKind" };
} // namespace

void VelmorLookAndFeel::setKind (juce::Button& button, ButtonKind kind)
{
    button.getProperties().set (buttonKindProperty, static_cast<int> (kind));
}

VelmorLookAndFeel::ButtonKind VelmorLookAndFeel::kindOf (const juce::Button& button)
{
    return static_cast<ButtonKind> (static_cast<int> (button.getProperties().getWithDefault (buttonKindProperty, static_cast<int> (ButtonKind::plain))));
}

VelmorLookAndFeel::VelmorLookAndFeel()
{
    // Until a theme comes, the buttons' edges and bands are in the accent.
    theme.primary = theme.border = theme.accent = colourAccent;
    theme.rotary = colourRotary;
    theme.text = colourFont;
    updateColors (theme.accent, theme.rotary, theme.text);
}

VelmorLookAndFeel::~VelmorLookAndFeel() = default;

void VelmorLookAndFeel::setTheme (const ColorTheme& newTheme)
{
    theme = newTheme;
    updateColors (theme.accent, theme.rotary, theme.text);
}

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

void VelmorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    switch (kindOf (button))
    {
        case ButtonKind::outlined:
            drawOutlinedButton (g, button, highlighted || down);
            return;

        case ButtonKind::band:
            // Idle, the view button is just its text on the panel.
            if (highlighted || down)
            {
                g.setColour (theme.primary.withAlpha (static_cast<juce::uint8> (0x4C)));
                g.fillRect (button.getLocalBounds());
            }
            return;

        case ButtonKind::mode:
            drawModeButton (g, button, backgroundColour, highlighted, down);
            return;

        case ButtonKind::plain:
            break;
    }

    // Only a toggled button shows anything, and always in the fixed accent.
    if (! button.getToggleState())
        return;

    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    g.setColour (colourAccent);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, 6.5567f, 3.0f);
}

void VelmorLookAndFeel::drawOutlinedButton (juce::Graphics& g, juce::Button& button, bool lit)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const juce::Rectangle<float> outline (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    g.setColour (theme.border);
    g.drawRoundedRectangle (outline, 3.0f, 1.5f);

    // Hovered or pressed it lights faintly; a toggle that is on (HQ) lights more.
    const auto alpha = button.getToggleState() ? (lit ? 0x73 : 0x59) : (lit ? 0x33 : 0x00);

    if (alpha > 0)
    {
        const juce::Rectangle<float> fill (bounds.getX() + 1.0f, bounds.getY() + 1.0f, juce::jmax (0.0f, bounds.getWidth() - 2.0f), juce::jmax (0.0f, bounds.getHeight() - 2.0f));
        g.setColour (theme.border.withAlpha (static_cast<juce::uint8> (alpha)));
        g.fillRoundedRectangle (fill, 3.0f);
    }
}

void VelmorLookAndFeel::drawModeButton (juce::Graphics& g, juce::Button& button, juce::Colour face, bool highlighted, bool down)
{
    const auto& look = theme.modeButtons;
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    const auto brightness = face.getBrightness();
    const auto plain = look.paleFacesArePlain && brightness > 0.6f;

    g.setColour (face);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const juce::Rectangle<float> outer (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    if (plain)
    {
        g.setColour (look.plainEdge);
        g.drawRoundedRectangle (outer, 3.0f, 1.5f);
    }
    else
    {
        // A glassy edge: brighter at the top, and an inner rim on the brighter faces.
        g.setGradientFill (juce::ColourGradient (look.glassTop, w / 2.0f, 0.5f, look.glassBottom, w / 2.0f, h - 0.5f, false));
        g.drawRoundedRectangle (outer, 3.0f, 1.5f);

        if (brightness > 0.3f)
        {
            g.setColour (look.glassRim);
            g.drawRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f) }, 2.5f, 0.8f);
        }
    }

    const juce::Rectangle<float> inner (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f));

    if (down)
    {
        g.setColour (look.pressed);
        g.fillRoundedRectangle (inner, 3.0f);
    }
    else if (highlighted)
    {
        g.setColour (plain ? look.plainHover : look.glassHover);
        g.fillRoundedRectangle (inner, 3.0f);
    }
}

juce::Font VelmorLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (kindOf (button) == ButtonKind::mode)
        return Fonts::makeWithStyle (10.0f, "Bold");

    return juce::LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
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
