/*
 * Declares a curve display that caches its shaped points, so that painting does no waveshaping. It
 * registers with the hub for its whole life, so the hub must outlive it.
 */
#pragma once

#include "dsp/zelk/SaturatorVelmor.h"
#include "editor/EditorHub.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// One sine cycle through the display waveshaper, drawn as a thick line.
class SaturationVisualizer : public juce::Component, private EditorHub::Listener
{
public:
    explicit SaturationVisualizer (EditorHub& hub);
    ~SaturationVisualizer() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void updateTheme();
    void updateBuffer();
    void reset (float blend, float drive);

    // Read-only views for the owner's checks.
    const juce::AudioBuffer<float>& getPoints() const noexcept { return buffer; }
    int getXOffset() const noexcept { return xOffset; }
    const ColorTheme& getTheme() const noexcept { return hub.getTheme(); }

private:
    void themeChanged() override;

    EditorHub& hub;
    int margin = 1;
    // Used as a divisor when the points are laid out, so it must not be zero.
    int pixelStep = 1;
    // Starting at -pi makes the first half of the sine negative.
    float phaseStart = -juce::MathConstants<float>::pi;
    float phaseRange = juce::MathConstants<float>::twoPi;
    int xOffset = 0;
    // One channel with one sample per drawn point, empty until a resize leaves room for points.
    juce::AudioBuffer<float> buffer;
    zelk::SaturatorVelmor saturator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationVisualizer)
};
