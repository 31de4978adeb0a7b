#pragma once

#include "editor/ColorTheme.h"
#include "editor/ParameterHandOver.h"
#include "editor/SaturationPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Five mode buttons under a "MODE" caption, a radio group through the parameter itself.
class ModeSelector : public juce::Component,
                     public juce::AudioProcessorValueTreeState::Listener,
                     public juce::Button::Listener
{
public:
    using TooltipMouseListener = SaturationPanel::TooltipMouseListener;

    class ModernButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ModernButtonLookAndFeel();
        ~ModernButtonLookAndFeel() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    ModeSelector (juce::AudioProcessorValueTreeState& apvts, SaturationPanel& saturationPanel);
    ~ModeSelector() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void buttonClicked (juce::Button*) override;

    void updateTheme();
    void updateButtonStates();
    void updateButtonAppearance (juce::TextButton& button, bool selected);
    void setupButton (juce::TextButton& button, const juce::String& text, int index);

    const ColorTheme& getTheme() const noexcept { return theme; }

private:
    void handleParameterChange (const juce::String& parameterID);
    std::array<juce::TextButton*, 5> buttonsInOrder() noexcept;

    juce::AudioProcessorValueTreeState& apvts;
    SaturationPanel& saturationPanel;
    juce::TextButton softButton, hardButton, warmButton, tubeButton, bloomButton;
    juce::Label modeLabel;
    ColorTheme theme;
    ModernButtonLookAndFeel modernButtonLookAndFeel;
    TooltipMouseListener softTooltip { saturationPanel, "SOFT: Subtle and transparent. Gentle harmonic density with minimal coloration." };
    TooltipMouseListener hardTooltip { saturationPanel, "HARD: Aggressive transistor clipping. Bright, edgy, and distorted." };
    TooltipMouseListener warmTooltip { saturationPanel, "WARM: Analog tape character. Even harmonics and asymmetric softness." };
    TooltipMouseListener tubeTooltip { saturationPanel, "TUBE: Triode tube emulation. Smooth, rich, and musical." };
    TooltipMouseListener bloomTooltip { saturationPanel, "BLOOM: Dynamic saturation that expands with the signal level." };
    bool lastLightThemeState = false;
    ParameterHandOver handOver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSelector)
};
