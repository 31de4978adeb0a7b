#pragma once

#include "editor/ColorTheme.h"
#include "editor/EditorHub.h"
#include "editor/EditorSizeMemory.h"
#include "editor/MoreControlPanel.h"
#include "editor/ProportionalConstrainer.h"
#include "editor/SaturationPanel.h"
#include "editor/VelmorLookAndFeel.h"
#include "editor/zelk/DebugDisplay.h"
#include "plugin/PluginProcessor.h"
#include "plugin/TeardownLock.h"
#include "presets/PresetSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The editor: the saturation panel on top, the more-control panel below in the extended view.
// Laid out once at its design size and drawn at any size with its proportions kept: the panels
// are scaled by the factor the user dragged the editor to, and the editor itself by the host's
// scale, or the desktop's where the host gives none. The user's factor is remembered for the
// user and comes back where neither the host nor the desktop asks for a scale.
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

    // The host's scale. Every JUCE wrapper passes 1 when its host says nothing, so 1 leaves the
    // scale to the desktop; the application scales all its windows for the desktop instead.
    void setScaleFactor (float newScale) override;

    void updateWindow();
    void updateTheme();

    const ColorTheme& getTheme() const noexcept { return hub.getTheme(); }

    // The size the user gave the editor, as a factor of its design size, within these limits.
    float getUserScale() const noexcept { return userScale; }
    static constexpr float smallestScale = 0.75f, largestScale = 3.0f;

private:
    void themeChanged() override;
    juce::Point<int> designSize() const;
    float environmentScale() const;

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
    PresetSession presetSession;
    SaturationPanel saturationPanel;
    MoreControlPanel moreControlPanel;
    zelk::DebugDisplay debugDisplay;
    EditorSizeMemory sizeMemory;
    ProportionalConstrainer constrainer;
    float userScale = 1.0f, hostScale = 1.0f, desktopScale = 1.0f;
    bool settingOwnSize = false, userScaleIsRemembered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorSaturatorAudioProcessorEditor)
};
