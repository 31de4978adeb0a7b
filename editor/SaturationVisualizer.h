#pragma once

#include "dsp/zelk/SaturatorVelmor.h"
#include "editor/ColorTheme.h"
#include "editor/ParameterHandOver.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// One sine cycle through the display waveshaper, drawn as a thick line.
class SaturationVisualizer : public juce::Component, public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit SaturationVisualizer (juce::AudioProcessorValueTreeState& apvts);
    ~SaturationVisualizer() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void updateTheme();
    void updateBuffer();
    void reset (float blend, float drive);

    // Read-only views for the owner's checks.
    const juce::AudioBuffer<float>& getPoints() const noexcept { return buffer; }
    int getXOffset() const noexcept { return xOffset; }
    const ColorTheme& getTheme() const noexcept { return theme; }

private:
    void handleParameterChange (const juce::String& parameterID);

    juce::AudioProcessorValueTreeState& apvts;
    ColorTheme theme;
    int margin = 1;
    int pixelStep = 1;
    float phaseStart = -juce::MathConstants<float>::pi;
    float phaseRange = juce::MathConstants<float>::twoPi;
    int xOffset = 0;
    juce::AudioBuffer<float> buffer;
    zelk::SaturatorVelmor saturator;
    bool lastLightThemeState = false;
    ParameterHandOver handOver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationVisualizer)
};
