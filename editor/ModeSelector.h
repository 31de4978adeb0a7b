#pragma once

#include "dsp/SaturationModes.h"
#include "editor/EditorHub.h"
#include "editor/SaturationPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// One button per saturation mode under a "MODE" caption, a radio group through the parameter itself.
class ModeSelector : public juce::Component,
                     public juce::Button::Listener,
                     private EditorHub::Listener
{
public:
    using TooltipMouseListener = SaturationPanel::TooltipMouseListener;

    ModeSelector (EditorHub& hub, SaturationPanel& saturationPanel);
    ~ModeSelector() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    void updateTheme();
    void updateButtonStates();
    void updateButtonAppearance (juce::TextButton& button, bool selected);
    void setupButton (juce::TextButton& button, const juce::String& text, int index);

    const ColorTheme& getTheme() const noexcept { return hub.getTheme(); }

private:
    void themeChanged() override;
    void parameterChanged (const juce::String& parameterID) override;

    EditorHub& hub;
    SaturationPanel& saturationPanel;
    std::array<juce::TextButton, SaturationModes::count> modeButtons; // in the order of the table of modes
    juce::Label modeLabel;
    std::array<TooltipMouseListener, SaturationModes::count> modeTooltips; // one per button, the mode's help line

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSelector)
};
