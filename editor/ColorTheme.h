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

    // The mode buttons of a theme, alike in every mode: an unselected button's face and text, the
    // chosen button's text (its face is the mode's primary), and what every button wears over its
    // face. In the light theme a pale face (brightness above 0.6) has a plain edge and darkens
    // under the mouse; any other face has a glassy edge, lighter at the top, with an inner rim
    // unless the face is dark, and lightens.
    struct ModeButtonColours
    {
        juce::Colour face, faceOn, text, textOn, chosenText;
        juce::Colour plainEdge, plainHover;
        juce::Colour glassTop, glassBottom, glassRim, glassHover;
        juce::Colour pressed;
        bool paleFacesArePlain = false;

        bool operator== (const ModeButtonColours& other) const noexcept;
    };

    ModeButtonColours modeButtons;

    // The preset bar, its menus, the name prompt and the typed-value field, from the palette: faces
    // of the panel's gradient (a text field on the background's darkest or lightest end), the
    // theme's text and border, a highlight and a lit face in the primary and the border, and the
    // edited mark in the secondary.
    struct ControlColours
    {
        juce::Colour faceTop, faceBottom, field;
        juce::Colour text, dimText, header;
        juce::Colour edge, lit, highlight, mark;

        bool operator== (const ControlColours& other) const noexcept;
    };

    ControlColours controls;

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
