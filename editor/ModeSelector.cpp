#include "editor/ModeSelector.h"

#include "editor/Fonts.h"
#include "editor/VelmorLookAndFeel.h"
#include "plugin/ParameterGesture.h"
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
ModeSelector::ModeSelector (EditorHub& editorHub, SaturationPanel& panel)
    : hub (editorHub),
      saturationPanel (panel),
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
        modeButtons[i].removeMouseListener (&modeTooltips[i]);
}

void ModeSelector::setupButton (juce::TextButton& button, const juce::String& text, int)
{
    button.setButtonText (text);
    VelmorLookAndFeel::setKind (button, VelmorLookAndFeel::ButtonKind::mode);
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
    // The chosen button wears the mode's primary colour, the others the theme's own faces.
    const auto& theme = hub.getTheme();
    const auto& colours = theme.modeButtons;
    button.setColour (juce::TextButton::buttonColourId, selected ? theme.primary : colours.face);
    button.setColour (juce::TextButton::buttonOnColourId, selected ? theme.primary.brighter (0.15f) : colours.faceOn);
    button.setColour (juce::TextButton::textColourOffId, selected ? colours.chosenText : colours.text);
    button.setColour (juce::TextButton::textColourOnId, selected ? colours.chosenText : colours.textOn);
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
