#pragma once

#include "editor/EditorHub.h"
#include "editor/ModeSelector.h"
#include "editor/SaturationPanel.h"
#include "editor/ValueSlider.h"
#include "plugin/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The lower panel of the extended view: the mode and channel choices side by side, then a row of
// captioned knobs, one for each parameter the table places there in the order of their columns,
// with the auto gain switch under the output knob.
class MoreControlPanel : public juce::Component,
                         private EditorHub::Listener,
                         private juce::Timer
{
public:
    using TooltipMouseListener = SaturationPanel::TooltipMouseListener;
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    MoreControlPanel (EditorHub& hub, SaturationPanel& saturationPanel);
    ~MoreControlPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void updateTheme();

    const ColorTheme& getTheme() const noexcept { return hub.getTheme(); }

    // A knob's size and the distance from one knob to the next.
    static constexpr int knobSize = 44, knobPitch = 51;

private:
    // One knob of the row: the slider, its caption and its help line, bound to its parameter.
    struct Knob
    {
        Knob (SaturationPanel& panel, juce::AudioProcessorValueTreeState& apvts, const ParameterTable::Row& row);
        ~Knob();

        ValueSlider slider;
        juce::Label caption;
        TooltipMouseListener tooltip;
        std::unique_ptr<Attachment> attachment;
    };

    void themeChanged() override;

    // The channel choices mean nothing to a mono signal, which is shaped as a stereo pair would be:
    // they stay as they are, shown disabled, while the processor runs mono.
    void timerCallback() override;
    void updateChannelChoices();

    EditorHub& hub;
    juce::AudioProcessorValueTreeState& apvts;
    // Has to stay above the tooltips: their initialisers read this member, and would otherwise
    // bind to a reference not yet set.
    SaturationPanel& saturationPanel;

    std::vector<std::unique_ptr<Knob>> knobs;
    ModeSelector modeSelector;
    ChannelSelector channelSelector;
    juce::TextButton autoGainButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoGainAttachment;
    TooltipMouseListener autoGainTooltip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoreControlPanel)
};
