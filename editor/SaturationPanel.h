#pragma once

#include "editor/EditorHub.h"
#include "editor/Glow.h"
#include "editor/NamePrompt.h"
#include "editor/OddEvenSlider.h"
#include "editor/PresetBar.h"
#include "editor/SaturationVisualizer.h"
#include "editor/TooltipLine.h"
#include "editor/ValueSlider.h"
#include "plugin/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The upper panel: title, the preset bar, the saturation knob over the curve display, the odd/even
// strip, the tooltip line, the quality and theme buttons and the view button; and the name prompt
// the preset bar asks with.
class SaturationPanel : public juce::Component,
                        public juce::Slider::Listener,
                        public juce::Button::Listener,
                        private EditorHub::Listener
{
public:
    // Shows one help text in the panel's tooltip line while the mouse is over its control.
    class TooltipMouseListener : public juce::MouseListener
    {
    public:
        // The listener keeps a reference to the panel, so it must not outlive it.
        TooltipMouseListener (SaturationPanel& owner, juce::String text);
        ~TooltipMouseListener() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        SaturationPanel& panel;
        juce::String tooltipText;
    };

    SaturationPanel (EditorHub& hub, PresetSession& presets);
    ~SaturationPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    // The visualizer holds its own copy of the shaper settings, so a changed blend or drive has to
    // be handed to it.
    void updateVisualizer();
    void updateMoreControlButton();
    void updateTheme();

    juce::TextButton moreControlButton;
    juce::TextButton themeButton;
    juce::TextButton qualityButton; // "HQ": the "quality" parameter, on for High
    TooltipLine tooltipLabel;

private:
    void themeChanged() override;

    std::atomic<float>* moreControlParam = nullptr;
    EditorHub& hub;
    juce::AudioProcessorValueTreeState& apvts;
    SaturationVisualizer visualizer;
    ValueSlider oddEvenMixSlider;
    ValueSlider saturationSlider;
    OddEvenSlider oddEvenSlider;
    // The attachments stay below the controls they are bound to: each unregisters from its control
    // when destroyed, which needs the control to be alive still.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> oddEvenAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> saturationAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> qualityAttachment;
    Glow glow;

public:
    NamePrompt namePrompt;
    PresetBar presetBar;

private:
    TooltipMouseListener saturationTooltip { *this, ParameterTable::find (Params::ID_SATURATION)->help };
    TooltipMouseListener oddEvenTooltip { *this, ParameterTable::find (Params::ID_ODD_EVEN_MIX)->help };
    TooltipMouseListener qualityTooltip { *this, ParameterTable::find (Params::ID_QUALITY)->help };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationPanel)
};
