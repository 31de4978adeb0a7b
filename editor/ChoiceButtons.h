#pragma once

#include "editor/EditorHub.h"
#include "editor/SaturationPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A row of buttons under a caption, one per choice of a choice parameter: a radio group through
// the parameter itself, each click a whole gesture for the host, the chosen button in the mode's
// colour and the others in the theme's own faces.
class ChoiceButtons : public juce::Component,
                      public juce::Button::Listener,
                      private EditorHub::Listener
{
public:
    using TooltipMouseListener = SaturationPanel::TooltipMouseListener;

    struct Choice
    {
        juce::String caption; // on the button
        juce::String help;    // in the tooltip line while the mouse is over it
    };

    ChoiceButtons (EditorHub& hub, SaturationPanel& saturationPanel, const juce::String& parameterID, const juce::String& caption, const std::vector<Choice>& choices);
    ~ChoiceButtons() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    void updateTheme();
    void updateButtonStates();
    void updateButtonAppearance (juce::TextButton& button, bool selected);

    const ColorTheme& getTheme() const noexcept { return hub.getTheme(); }

private:
    void themeChanged() override;
    void parameterChanged (const juce::String& changedID) override;

    // The choice the parameter holds; -1 while it cannot be read.
    int chosenIndex() const;

    EditorHub& hub;
    const juce::String parameterID;
    juce::OwnedArray<juce::TextButton> buttons; // in the order of the choices
    juce::Label captionLabel;
    juce::OwnedArray<TooltipMouseListener> tooltips; // one per button

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceButtons)
};
