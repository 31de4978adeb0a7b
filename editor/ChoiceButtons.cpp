/*
 * Ties a row of buttons to one choice parameter and keeps no selection of its own. A click only
 * writes the parameter; the hub then reports the change, and the row recolours itself from the
 * parameter's value and the hub's theme. Automation of a parameter the hub watches therefore
 * reaches the screen by the same path as a click.
 */
#include "editor/ChoiceButtons.h"

#include "editor/Fonts.h"
#include "editor/VelmorLookAndFeel.h"
#include "plugin/ParameterGesture.h"

ChoiceButtons::ChoiceButtons (EditorHub& editorHub, SaturationPanel& panel, const juce::String& id, const juce::String& caption, const std::vector<Choice>& choices)
    : hub (editorHub), parameterID (id)
{
    hub.addListener (this);

    for (const auto& choice : choices)
    {
        auto* button = buttons.add (std::make_unique<juce::TextButton> (choice.caption));
        VelmorLookAndFeel::setKind (*button, VelmorLookAndFeel::ButtonKind::mode);
        button->addListener (this);
        // Adding one listener per button keeps both arrays in step, and the destructor pairs them
        // by index.
        button->addMouseListener (tooltips.add (std::make_unique<TooltipMouseListener> (panel, choice.help)), false);
        addAndMakeVisible (button);
    }

    addAndMakeVisible (captionLabel);
    captionLabel.setText (caption, juce::dontSendNotification);
    captionLabel.setJustificationType (juce::Justification::centred);
    captionLabel.setFont (Fonts::make (11.0f, juce::Font::bold));

    updateTheme();
    updateButtonStates();
}

ChoiceButtons::~ChoiceButtons()
{
    hub.removeListener (this);

    // The tooltips are declared after the buttons and so are destroyed first; without this the
    // buttons would briefly hold pointers to deleted listeners.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->removeMouseListener (tooltips[i]);
}

int ChoiceButtons::chosenIndex() const
{
    // The raw value of a choice parameter is its index held as a float, not the normalised 0 to 1
    // value, so 2.0 means the third choice.
    const auto* value = hub.getParameters().getRawParameterValue (parameterID);
    return value != nullptr ? juce::roundToInt (value->load()) : -1;
}

void ChoiceButtons::buttonClicked (juce::Button* button)
{
    const auto index = buttons.indexOf (static_cast<juce::TextButton*> (button));

    if (index < 0)
        return;

    // The gesture takes a normalised value: with four choices, index 1 becomes 1/3. No colour is
    // touched here, as that follows from the parameter's notification.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (hub.getParameters().getParameter (parameterID)))
        ParameterGesture::set (hub.getParameters(), *choice, choice->convertTo0to1 (static_cast<float> (index)));
}

void ChoiceButtons::themeChanged()
{
    updateTheme();
}

void ChoiceButtons::parameterChanged (const juce::String& changedID)
{
    if (changedID == parameterID)
        updateButtonStates();
}

void ChoiceButtons::updateTheme()
{
    if (! hub.hasTheme())
        return;

    captionLabel.setColour (juce::Label::textColourId, hub.getTheme().primary);
    // The button colours derive from the theme too, so a theme change has to redo them even though
    // the choice stays the same.
    updateButtonStates();
    repaint();
}

void ChoiceButtons::updateButtonStates()
{
    const auto chosen = chosenIndex();

    // Keeps the last look when there is nothing valid to draw from. An index beyond the row does
    // pass, and then every button gets the unselected look.
    if (chosen < 0 || ! hub.hasTheme())
        return;

    for (int i = 0; i < buttons.size(); ++i)
        updateButtonAppearance (*buttons[i], chosen == i);
}

void ChoiceButtons::updateButtonAppearance (juce::TextButton& button, bool selected)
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

void ChoiceButtons::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The caption is served first when height is short: at 40 pixels it takes 16, the gap 4 and
    // the buttons 20, while at 18 the gap shrinks to 2 and the buttons get no height.
    const auto labelHeight = juce::jmin (16, h);
    captionLabel.setBounds (0, 0, w, labelHeight);

    const auto top = labelHeight + juce::jmin (4, h - labelHeight);
    const auto buttonHeight = juce::jmax (0, h - top);

    // Gaps of 5 pixels between the buttons; the last one takes whatever the rounding leaves.
    constexpr auto gapWidth = 5;
    const auto count = buttons.size();
    const auto rowWidth = juce::jmax (0, w - 4);
    // At a width of 201 with three buttons the row is 197 wide and each button (197 - 10) / 3 =
    // 62. They start at 2, 69 and 136, and the last takes the remaining 63, which leaves a 2 pixel
    // margin on the right.
    const auto buttonWidth = count > 0 ? (rowWidth - gapWidth * (count - 1)) / count : 0;
    auto x = 2;
    auto remaining = rowWidth;

    for (auto* button : buttons)
    {
        if (button == buttons.getLast())
        {
            button->setBounds (x, top, remaining, buttonHeight);
            break;
        }

        // In a very narrow row the computed width goes negative. Clamping it, and the gap below,
        // keeps the remaining width from falling under zero.
        const auto width = juce::jmax (0, juce::jmin (buttonWidth, remaining));
        button->setBounds (x, top, width, buttonHeight);
        remaining -= width;
        x += width;

        const auto gap = juce::jmin (gapWidth, remaining);
        remaining -= gap;
        x += gap;
    }
}
