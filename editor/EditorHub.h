#pragma once

#include "editor/ColorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>

// What the parts of one editor share: the notifications of the parameters that change its looks,
// received once and delivered on the message thread, and the one colour set in force. It follows
// the process-wide theme switch, so every open editor changes at once.
//
// Parameter notifications arrive on whichever thread changed the parameter. On the message thread
// they are handled at once; from any other thread they only set a bit, which the hub's timer on
// the message thread picks up. Nothing on the calling thread allocates, locks or touches a component.
class EditorHub : private juce::AudioProcessorValueTreeState::Listener,
                  private juce::Timer,
                  private juce::ChangeListener
{
public:
    // Told on the message thread only. Listeners come and go outside these calls.
    struct Listener
    {
        virtual ~Listener() = default;

        // The colours changed: the mode, the odd/even blend of a blending palette, or the theme.
        virtual void themeChanged() {}

        // "saturationMode", "oddEvenMix" or "channelMode" changed; told after themeChanged.
        virtual void parameterChanged (const juce::String& parameterID) { juce::ignoreUnused (parameterID); }
    };

    explicit EditorHub (juce::AudioProcessorValueTreeState& apvts);
    ~EditorHub() override;

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    juce::AudioProcessorValueTreeState& getParameters() const noexcept { return apvts; }

    // The colours in force: the mode's palette in the current theme, at the current odd/even
    // blend in a blending palette. All transparent while the mode cannot be read (hasTheme false),
    // and then the components leave their colours as they are.
    const ColorTheme& getTheme() const noexcept { return theme; }
    bool hasTheme() const noexcept { return modeIndex >= 0; }

    // The same palette and theme at a fixed blend.
    ColorTheme getThemeAtBlend (float blend) const;

    // The mode and the theme the colours were picked for; -1 until the mode could be read.
    int getModeIndex() const noexcept { return modeIndex; }
    bool isLightTheme() const noexcept { return lightTheme; }

    // Flips the process-wide theme; every hub of the process follows before this returns.
    static void switchTheme();

    static constexpr int pollIntervalMs = 30;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void handleParameterChange (const juce::String& parameterID);
    bool refreshTheme();
    void notifyThemeChanged();

    juce::AudioProcessorValueTreeState& apvts;
    const juce::StringArray parameterIDs;
    std::atomic<juce::uint32> pending { 0 };
    juce::Array<Listener*> listeners;
    ColorTheme theme;
    int modeIndex = -1;
    bool lightTheme = ColorTheme::isLightTheme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorHub)
};
