#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

// The ten colours of the editor, picked by mode, theme and (in a blending palette) the odd/even blend.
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

    // The colours of a mode's palette; a mode outside the table takes the first mode's.
    static ColorTheme getThemeForMode (int mode, bool isLight, float blend);

    // True when the mode's colours slide with the odd/even blend.
    static bool followsBlend (int mode) noexcept;

    // The "saturationMode" index, or -1 when it is missing or not a choice parameter.
    static int getModeIndex (juce::AudioProcessorValueTreeState& apvts);

    // Told (synchronously, on the message thread) whenever the flag flips, so that every open
    // editor of the process follows at once.
    static juce::ChangeBroadcaster& getThemeBroadcaster();

    bool operator== (const ColorTheme& other) const noexcept;
    bool operator!= (const ColorTheme& other) const noexcept { return ! (*this == other); }
};
