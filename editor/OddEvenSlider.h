#pragma once

#include "editor/EditorHub.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Frames the odd/even slider (owned and attached by the saturation panel) between "soft" and "hard".
class OddEvenSlider : public juce::Component,
                      public juce::Slider::Listener,
                      private EditorHub::Listener
{
public:
    OddEvenSlider (EditorHub& hub, juce::Slider& slider);
    ~OddEvenSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    void updateTheme();

    int getLabelWidth() const noexcept { return labelWidth; }

    // The end labels keep the midpoint colours of a blending palette, whatever the blend.
    ColorTheme getTheme() const { return hub.getThemeAtBlend (0.5f); }

private:
    void themeChanged() override;

    juce::Slider& slider;
    EditorHub& hub;
    int labelWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OddEvenSlider)
};
