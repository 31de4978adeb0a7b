#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

// The ten colours of the editor, picked by mode, theme and (in BLOOM) the odd/even blend.
struct ColorTheme
{
    juce::Colour backgroundTop;
    juce::Colour backgroundBottom;
    juce::Colour primary;
    juce::Colour secondary;
    juce::Colour text;
    juce::Colour border;
    juce::Colour panelTop;
    juce::Colour panelBottom;
    juce::Colour rotary;
    juce::Colour accent;

    // Dark (false) or light (true), for every editor of the process; never saved.
    static bool isLightTheme;

    static ColorTheme getThemeForMode (int mode, bool isLight, float blend);

    // The "saturationMode" index, or -1 when it is missing or not a choice parameter.
    static int getModeIndex (juce::AudioProcessorValueTreeState& apvts);

    // The colours for the tree's current mode and theme. The blend follows "oddEvenMix" in BLOOM
    // when followBlend is set, else it is 0.5. Returns false, leaving `theme` alone, when the
    // mode cannot be read.
    static bool fetch (juce::AudioProcessorValueTreeState& apvts, ColorTheme& theme, bool followBlend = true);

    // True for the notifications that change the colours: the mode, and the odd/even blend in BLOOM.
    static bool affectsTheme (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterID);

    // The paint-time test: true once for every switch of the flag since `lastSeen` was taken.
    static bool themeFlagChanged (bool& lastSeen) noexcept;

    // Told (synchronously, on the message thread) whenever the flag flips, so that every open
    // editor of the process follows at once.
    static juce::ChangeBroadcaster& getThemeBroadcaster();

    bool operator== (const ColorTheme& other) const noexcept;
    bool operator!= (const ColorTheme& other) const noexcept { return ! (*this == other); }
};
