#include "editor/ModeSelector.h"

#include "editor/Fonts.h"
#include "editor/ParameterGesture.h"
#include "plugin/Params.h"

#include <utility>

namespace
{
juce::String textOf (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

template <size_t... index>
std::array<ModeSelector::TooltipMouseListener, sizeof...(index)> makeTooltips (SaturationPanel& panel, std::index_sequence<index...>)
{
    return { { ModeSelector::TooltipMouseListener (panel, textOf (SaturationModes::modes[index].help))... } };
}
} // namespace

//==============================================================================
ModeSelector::ModernButtonLookAndFeel::ModernButtonLookAndFeel (const EditorHub& editorHub)
    : hub (editorHub)
{
}

ModeSelector::ModernButtonLookAndFeel::~ModernButtonLookAndFeel() = default;

void ModeSelector::ModernButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                  const juce::Colour& backgroundColour,
                                                                  bool highlighted, bool down)
{
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    const auto brightness = backgroundColour.getBrightness();
    const auto paleOnLight = hub.isLightTheme() && brightness > 0.6f;

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const juce::Rectangle<float> outer (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    if (paleOnLight)
    {
        g.setColour (juce::Colour (0x80B4B4BE));
        g.drawRoundedRectangle (outer, 3.0f, 1.5f);
    }
    else
    {
        // A glassy edge: brighter at the top, and an inner rim on the brighter fills.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x66FFFFFF), w / 2.0f, 0.5f,
                                                 juce::Colour (0x1AFFFFFF), w / 2.0f, h - 0.5f, false));
        g.drawRoundedRectangle (outer, 3.0f, 1.5f);

        if (brightness > 0.3f)
        {
            g.setColour (juce::Colour (0x33FFFFFF));
            g.drawRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f) }, 2.5f, 0.8f);
        }
    }

    const juce::Rectangle<float> inner (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f));

    if (down)
    {
        g.setColour (juce::Colour (0x26000000));
        g.fillRoundedRectangle (inner, 3.0f);
    }
    else if (highlighted)
    {
        g.setColour (paleOnLight ? juce::Colour (0x0D000000) : juce::Colour (0x14FFFFFF));
        g.fillRoundedRectangle (inner, 3.0f);
    }
}

juce::Font ModeSelector::ModernButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return Fonts::makeWithStyle (10.0f, "Bold");
}

//==============================================================================
ModeSelector::ModeSelector (EditorHub& editorHub, SaturationPanel& panel)
    : hub (editorHub),
      saturationPanel (panel),
      modernButtonLookAndFeel (editorHub),
      modeTooltips (makeTooltips (saturationPanel, std::make_index_sequence<SaturationModes::count>()))
{
    hub.addListener (this);

    for (size_t i = 0; i < modeButtons.size(); ++i)
        setupButton (modeButtons[i], textOf (SaturationModes::modes[i].name), static_cast<int> (i));

    addAndMakeVisible (modeLabel);
    modeLabel.setText ("MODE", juce::dontSendNotification);
    modeLabel.setJustificationType (juce::Justification::centred);
    modeLabel.setFont (Fonts::make (11.0f, juce::Font::bold));

    for (size_t i = 0; i < modeButtons.size(); ++i)
        modeButtons[i].addMouseListener (&modeTooltips[i], false);

    updateTheme();
    updateButtonStates();
}

ModeSelector::~ModeSelector()
{
    hub.removeListener (this);

    for (size_t i = 0; i < modeButtons.size(); ++i)
    {
        modeButtons[i].removeMouseListener (&modeTooltips[i]);
        modeButtons[i].setLookAndFeel (nullptr);
    }
}

void ModeSelector::setupButton (juce::TextButton& button, const juce::String& text, int)
{
    button.setButtonText (text);
    button.addListener (this);
    addAndMakeVisible (button);
}

void ModeSelector::buttonClicked (juce::Button* button)
{
    for (size_t i = 0; i < modeButtons.size(); ++i)
        if (button == &modeButtons[i])
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (hub.getParameters().getParameter (Params::ID_SATURATION_MODE)))
                ParameterGesture::set (hub.getParameters(), *choice, choice->convertTo0to1 (static_cast<float> (i)));
}

void ModeSelector::themeChanged()
{
    updateTheme();
}

void ModeSelector::parameterChanged (const juce::String& parameterID)
{
    if (parameterID == Params::ID_SATURATION_MODE)
        updateButtonStates();
}

void ModeSelector::updateTheme()
{
    if (! hub.hasTheme())
        return;

    modeLabel.setColour (juce::Label::textColourId, hub.getTheme().primary);
    updateButtonStates();
    repaint();
}

void ModeSelector::updateButtonStates()
{
    const auto mode = hub.getModeIndex();

    if (mode < 0)
        return;

    for (size_t i = 0; i < modeButtons.size(); ++i)
        updateButtonAppearance (modeButtons[i], mode == static_cast<int> (i));
}

void ModeSelector::updateButtonAppearance (juce::TextButton& button, bool selected)
{
    button.setLookAndFeel (&modernButtonLookAndFeel);

    const auto& theme = hub.getTheme();
    juce::Colour fill, fillOn, textOff, textOn;

    if (selected)
    {
        fill = theme.primary;
        fillOn = theme.primary.brighter (0.15f);
        textOff = textOn = juce::Colours::white;
    }
    else if (hub.isLightTheme())
    {
        fill = juce::Colour (0xE6F5F5FA);
        fillOn = juce::Colour (0xF2EBEBF5);
        textOff = juce::Colour (0xB250505A);
        textOn = juce::Colour (0xD93C3C46);
    }
    else
    {
        fill = juce::Colour (0x9919191E);
        fillOn = juce::Colour (0xCC232328);
        textOff = theme.text.withAlpha (static_cast<juce::uint8> (0x80));
        textOn = theme.text.withAlpha (static_cast<juce::uint8> (0xB2));
    }

    button.setColour (juce::TextButton::buttonColourId, fill);
    button.setColour (juce::TextButton::buttonOnColourId, fillOn);
    button.setColour (juce::TextButton::textColourOffId, textOff);
    button.setColour (juce::TextButton::textColourOnId, textOn);
    button.repaint();
}

void ModeSelector::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto labelHeight = juce::jmin (16, h);
    modeLabel.setBounds (0, 0, w, labelHeight);

    const auto top = labelHeight + juce::jmin (4, h - labelHeight);
    const auto buttonHeight = juce::jmax (0, h - top);

    // Gaps of 5 pixels between the buttons; the last one takes whatever the rounding leaves.
    constexpr auto gapWidth = 5;
    const auto count = static_cast<int> (modeButtons.size());
    const auto rowWidth = juce::jmax (0, w - 4);
    const auto buttonWidth = (rowWidth - gapWidth * (count - 1)) / count;
    auto x = 2;
    auto remaining = rowWidth;

    for (auto& button : modeButtons)
    {
        if (&button == &modeButtons.back())
        {
            button.setBounds (x, top, remaining, buttonHeight);
            break;
        }

        const auto width = juce::jmax (0, juce::jmin (buttonWidth, remaining));
        button.setBounds (x, top, width, buttonHeight);
        remaining -= width;
        x += width;

        const auto gap = juce::jmin (gapWidth, remaining);
        remaining -= gap;
        x += gap;
    }
}
