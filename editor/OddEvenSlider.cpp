/*
 * Places a borrowed slider between two drawn words and repaints when the slider moves or the theme
 * changes. It listens to the slider and the hub from constructor to destructor, and resized() sets
 * the label width that paint() reads.
 */
#include "editor/OddEvenSlider.h"

OddEvenSlider::OddEvenSlider (EditorHub& editorHub, juce::Slider& sliderToFrame)
    : slider (sliderToFrame),
      hub (editorHub)
{
    slider.setComponentID ("slider");
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.addListener (this);
    hub.addListener (this);
    updateTheme();
}

OddEvenSlider::~OddEvenSlider()
{
    // Neither the hub nor the slider is owned here, so both must forget this component before it
    // goes.
    hub.removeListener (this);
    slider.removeListener (this);
}

void OddEvenSlider::updateTheme()
{
    if (hub.hasTheme())
        repaint();
}

void OddEvenSlider::themeChanged()
{
    updateTheme();
}

void OddEvenSlider::sliderValueChanged (juce::Slider*)
{
    repaint();
}

void OddEvenSlider::resized()
{
    const auto w = getWidth();
    labelWidth = w / 5;
    // The slider takes what rounding leaves: at width 403 each label gets 80 and the slider 243.
    slider.setBounds (labelWidth, 0, juce::jmax (0, w - 2 * labelWidth), juce::jmax (0, getHeight()));
    repaint();
}

void OddEvenSlider::paint (juce::Graphics& g)
{
    const auto theme = getTheme();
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
