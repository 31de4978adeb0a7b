#pragma once

#include "editor/ColorTheme.h"
#include "editor/ParameterHandOver.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Frames the odd/even slider (owned and attached by the saturation panel) between "soft" and "hard".
class OddEvenSlider : public juce::Component,
                      public juce::Slider::Listener,
                      public juce::AudioProcessorValueTreeState::Listener
{
public:
    OddEvenSlider (juce::AudioProcessorValueTreeState& apvts, juce::Slider& slider);
    ~OddEvenSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void sliderValueChanged (juce::Slider*) override;

    void updateTheme();

    int getLabelWidth() const noexcept { return labelWidth; }
    const ColorTheme& getTheme() const noexcept { return theme; }

private:
    juce::Slider& slider;
    juce::AudioProcessorValueTreeState& apvts;
    int labelWidth = 0;
    ColorTheme theme;
    bool lastLightThemeState = false;
    ParameterHandOver handOver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OddEvenSlider)
};
