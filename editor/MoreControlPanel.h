/*
 * Gathers seven sliders, each with a label, a parameter attachment and a hover text, and a mode
 * selector, around borrowed references to the hub and the saturation panel. The hover texts are
 * shown in a label of the saturation panel, not in this one. Both referenced objects have to
 * outlive this component, and the order of the members matters for construction and destruction.
 */
#pragma once

#include "editor/EditorHub.h"
#include "editor/ModeSelector.h"
#include "editor/SaturationPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The lower panel of the extended view: the mode row and seven captioned knobs.
class MoreControlPanel : public juce::Component, private EditorHub::Listener
{
public:
    using TooltipMouseListener = SaturationPanel::TooltipMouseListener;
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    MoreControlPanel (EditorHub& hub, SaturationPanel& saturationPanel);
    ~MoreControlPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void updateTheme();
    // Takes the owning pointer by reference, so one of the attachment members below, null until
    // then, can be filled in place.
    void initKnob (juce::Slider& slider, std::unique_ptr<Attachment>& attachment, juce::String parameterID);

    const ColorTheme& getTheme() const noexcept { return hub.getTheme(); }

private:
    void themeChanged() override;
    std::array<juce::Slider*, 7> slidersInOrder() noexcept;
    std::array<juce::Label*, 7> labelsInOrder() noexcept;
    std::array<TooltipMouseListener*, 7> tooltipsInOrder() noexcept;

    EditorHub& hub;
    juce::AudioProcessorValueTreeState& apvts;
    // Has to stay above the tooltips: their initialisers read this member, and would otherwise
    // bind to a reference not yet set.
    SaturationPanel& saturationPanel;

    juce::Slider mixSlider, toneSlider, widthSlider, glueSlider, outputSlider, hiPassSlider, loPassSlider;
    ModeSelector modeSelector;
    juce::Label mixLabel, toneLabel, widthLabel, glueLabel, outputLabel, hiPassLabel, loPassLabel;
    // Declared after the sliders and so destroyed before them: an attachment unregisters from its
    // slider as it goes.
    std::unique_ptr<Attachment> mixAttachment, toneAttachment, widthAttachment, glueAttachment,
        outputAttachment, hiPassAttachment, loPassAttachment;

    // A component keeps a mouse listener as a raw pointer, and these go before the sliders do, so
    // none may still be registered by then.
    TooltipMouseListener mixTooltip { saturationPanel, "Blends dry/wet signal - 0% is dry, 100% is fully saturated" };
    TooltipMouseListener toneTooltip { saturationPanel, "High shelf filter - boost treble (right) or bass (left)" };
    TooltipMouseListener widthTooltip { saturationPanel, "Stereo width - narrow (left), normal (center), or wide (right)" };
    TooltipMouseListener glueTooltip { saturationPanel, "Optical-style glue compression for cohesion and warmth" };
    TooltipMouseListener outputTooltip { saturationPanel, "Output gain trim from -24dB to +24dB" };
    TooltipMouseListener hiPassTooltip { saturationPanel, "High-pass filter - removes low frequencies below cutoff" };
    TooltipMouseListener loPassTooltip { saturationPanel, "Low-pass filter - removes high frequencies above cutoff" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoreControlPanel)
};
