#include "editor/OddEvenSlider.h"

#include "plugin/Params.h"

OddEvenSlider::OddEvenSlider (juce::AudioProcessorValueTreeState& tree, juce::Slider& sliderToFrame)
    : slider (sliderToFrame),
      apvts (tree),
      handOver ({ Params::ID_SATURATION_MODE }, [this] (const juce::String&) { updateTheme(); })
{
    slider.setComponentID ("slider");
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.addListener (this);
    apvts.addParameterListener (Params::ID_SATURATION_MODE, this);
    updateTheme();
}

OddEvenSlider::~OddEvenSlider()
{
    apvts.removeParameterListener (Params::ID_SATURATION_MODE, this);
    slider.removeListener (this);
}

void OddEvenSlider::updateTheme()
{
    // The end labels keep the BLOOM midpoint colour whatever the blend.
    if (ColorTheme::fetch (apvts, theme, false))
        repaint();
}

void OddEvenSlider::parameterChanged (const juce::String& parameterID, float)
{
    handOver.post (parameterID);
}

void OddEvenSlider::sliderValueChanged (juce::Slider*)
{
    repaint();
}

void OddEvenSlider::resized()
{
    const auto w = getWidth();
    labelWidth = w / 5;
    slider.setBounds (labelWidth, 0, juce::jmax (0, w - 2 * labelWidth), juce::jmax (0, getHeight()));
    repaint();
}

void OddEvenSlider::paint (juce::Graphics& g)
{
    if (ColorTheme::themeFlagChanged (lastLightThemeState))
        updateTheme();

    const auto w = getWidth();
    const auto h = getHeight();

    g.setFont (28.0f);
    g.setColour (theme.text);
    const auto leftWidth = juce::jmin (labelWidth, w);
    g.drawText ("soft", 0, 0, leftWidth, h, juce::Justification::centred, true);

    g.setColour (theme.text);
    const auto rightWidth = juce::jmin (labelWidth, w - leftWidth);
    g.drawText ("hard", w - rightWidth, 0, rightWidth, h, juce::Justification::centred, true);
}
