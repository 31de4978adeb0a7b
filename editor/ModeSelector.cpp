#include "editor/ModeSelector.h"

#include "editor/Fonts.h"
#include "plugin/Params.h"

#include <algorithm>

//==============================================================================
ModeSelector::ModernButtonLookAndFeel::ModernButtonLookAndFeel() = default;
ModeSelector::ModernButtonLookAndFeel::~ModernButtonLookAndFeel() = default;

void ModeSelector::ModernButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                  const juce::Colour& backgroundColour,
                                                                  bool highlighted, bool down)
{
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    const auto brightness = backgroundColour.getBrightness();
    const auto paleOnLight = ColorTheme::isLightTheme && brightness > 0.6f;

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
ModeSelector::ModeSelector (juce::AudioProcessorValueTreeState& tree, SaturationPanel& panel)
    : apvts (tree),
      saturationPanel (panel),
      handOver ({ Params::ID_SATURATION_MODE, Params::ID_ODD_EVEN_MIX },
                [this] (const juce::String& id) { handleParameterChange (id); })
{
    apvts.addParameterListener (Params::ID_SATURATION_MODE, this);
    apvts.addParameterListener (Params::ID_ODD_EVEN_MIX, this);

    setupButton (softButton, "SOFT", 0);
    setupButton (hardButton, "HARD", 1);
    setupButton (warmButton, "WARM", 2);
    setupButton (tubeButton, "TUBE", 3);
    setupButton (bloomButton, "BLOOM", 4);

    addAndMakeVisible (modeLabel);
    modeLabel.setText ("MODE", juce::dontSendNotification);
    modeLabel.setJustificationType (juce::Justification::centred);
    modeLabel.setFont (Fonts::make (11.0f, juce::Font::bold));

    softButton.addMouseListener (&softTooltip, false);
    hardButton.addMouseListener (&hardTooltip, false);
    warmButton.addMouseListener (&warmTooltip, false);
    tubeButton.addMouseListener (&tubeTooltip, false);
    bloomButton.addMouseListener (&bloomTooltip, false);

    updateTheme();
    updateButtonStates();
}

ModeSelector::~ModeSelector()
{
    apvts.removeParameterListener (Params::ID_SATURATION_MODE, this);
    apvts.removeParameterListener (Params::ID_ODD_EVEN_MIX, this);

    softButton.removeMouseListener (&softTooltip);
    hardButton.removeMouseListener (&hardTooltip);
    warmButton.removeMouseListener (&warmTooltip);
    tubeButton.removeMouseListener (&tubeTooltip);
    bloomButton.removeMouseListener (&bloomTooltip);

    for (auto* button : buttonsInOrder())
        button->setLookAndFeel (nullptr);
}

std::array<juce::TextButton*, 5> ModeSelector::buttonsInOrder() noexcept
{
    return { &softButton, &hardButton, &warmButton, &tubeButton, &bloomButton };
}

void ModeSelector::setupButton (juce::TextButton& button, const juce::String& text, int)
{
    button.setButtonText (text);
    button.addListener (this);
    addAndMakeVisible (button);
}

void ModeSelector::buttonClicked (juce::Button* button)
{
    const auto buttons = buttonsInOrder();
    const auto found = std::find (buttons.begin(), buttons.end(), button);

    if (found == buttons.end())
        return;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (Params::ID_SATURATION_MODE)))
        choice->setValueNotifyingHost (static_cast<float> (std::distance (buttons.begin(), found)) / 4.0f);
}

void ModeSelector::parameterChanged (const juce::String& parameterID, float)
{
    handOver.post (parameterID);
}

void ModeSelector::handleParameterChange (const juce::String& parameterID)
{
    if (ColorTheme::affectsTheme (apvts, parameterID))
        updateTheme();

    if (parameterID == Params::ID_SATURATION_MODE)
        updateButtonStates();
}

void ModeSelector::paint (juce::Graphics&)
{
    if (ColorTheme::themeFlagChanged (lastLightThemeState))
        updateTheme();
}

void ModeSelector::updateTheme()
{
    if (! ColorTheme::fetch (apvts, theme))
        return;

    modeLabel.setColour (juce::Label::textColourId, theme.primary);
    updateButtonStates();
    repaint();
}

void ModeSelector::updateButtonStates()
{
    const auto mode = ColorTheme::getModeIndex (apvts);

    if (mode < 0)
        return;

    const auto buttons = buttonsInOrder();

    for (size_t i = 0; i < buttons.size(); ++i)
        updateButtonAppearance (*buttons[i], mode == static_cast<int> (i));
}

void ModeSelector::updateButtonAppearance (juce::TextButton& button, bool selected)
{
    button.setLookAndFeel (&modernButtonLookAndFeel);

    juce::Colour fill, fillOn, textOff, textOn;

    if (selected)
    {
        fill = theme.primary;
        fillOn = theme.primary.brighter (0.15f);
        textOff = textOn = juce::Colours::white;
    }
    else if (ColorTheme::isLightTheme)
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

    // Four gaps of 5 pixels; BLOOM takes whatever the rounding leaves.
    const auto rowWidth = juce::jmax (0, w - 4);
    const auto buttonWidth = (rowWidth - 20) / 5;
    auto x = 2;
    auto remaining = rowWidth;

    for (auto* button : buttonsInOrder())
    {
        if (button == &bloomButton)
        {
            button->setBounds (x, top, remaining, buttonHeight);
            break;
        }

        const auto width = juce::jmax (0, juce::jmin (buttonWidth, remaining));
        button->setBounds (x, top, width, buttonHeight);
        remaining -= width;
        x += width;

        const auto gap = juce::jmin (5, remaining);
        remaining -= gap;
        x += gap;
    }
}
