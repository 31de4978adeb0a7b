#pragma once

#include "editor/ColorTheme.h"
#include "editor/EditorHub.h"
#include "editor/MoreControlPanel.h"
#include "editor/SaturationPanel.h"
#include "editor/VelmorLookAndFeel.h"
#include "editor/zelk/DebugDisplay.h"
#include "plugin/PluginProcessor.h"
#include "plugin/TeardownLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The editor: the saturation panel on top, the more-control panel below in the extended view.
// The teardown lock comes first, so it is released last: an editor destroyed off the message
// thread keeps the message thread out until its timers, hub, attachments and components are
// gone, its base included.
class VelmorSaturatorAudioProcessorEditor : private TeardownLock,
                                            public juce::AudioProcessorEditor,
                                            public juce::Button::Listener,
                                            private EditorHub::Listener
{
public:
    explicit VelmorSaturatorAudioProcessorEditor (VelmorSaturatorAudioProcessor& p);

    // The processor's editor factory: a new editor for it, owned by the caller.
    static juce::AudioProcessorEditor* create (VelmorSaturatorAudioProcessor& p);
    ~VelmorSaturatorAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    void updateWindow();
    void updateTheme();

    const ColorTheme& getTheme() const noexcept { return hub.getTheme(); }

private:
    void themeChanged() override;

    // First, so that every component can subscribe to it and it outlives them all.
    EditorHub hub;
    bool showDebugDisplay = false;
    int baseWidth = 400;
    int debugWidth = 200;
    int baseHeight = 400;
    int moreControlHeight = 145;
    VelmorLookAndFeel lookAndFeel;
    [[maybe_unused]] VelmorSaturatorAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& apvts;
    std::atomic<float>* moreControlParam = nullptr;
    SaturationPanel saturationPanel;
    MoreControlPanel moreControlPanel;
    zelk::DebugDisplay debugDisplay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorSaturatorAudioProcessorEditor)
};
