#include "editor/SaturationVisualizer.h"

#include "plugin/Params.h"

SaturationVisualizer::SaturationVisualizer (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree),
      handOver ({ Params::ID_SATURATION_MODE, Params::ID_ODD_EVEN_MIX },
                [this] (const juce::String& id) { handleParameterChange (id); })
{
    apvts.addParameterListener (Params::ID_SATURATION_MODE, this);
    apvts.addParameterListener (Params::ID_ODD_EVEN_MIX, this);
    updateTheme();
}

SaturationVisualizer::~SaturationVisualizer()
{
    apvts.removeParameterListener (Params::ID_SATURATION_MODE, this);
    apvts.removeParameterListener (Params::ID_ODD_EVEN_MIX, this);
}

void SaturationVisualizer::reset (float blend, float drive)
{
    saturator.setParameters (blend, drive);
    updateBuffer();
}

void SaturationVisualizer::updateBuffer()
{
    const auto numPoints = buffer.getNumSamples();

    if (numPoints <= 0)
        return;

    const auto dx = phaseRange / static_cast<float> (numPoints - 1);
    auto phase = phaseStart;
    auto* points = buffer.getWritePointer (0);

    for (int i = 0; i < numPoints; ++i)
    {
        points[i] = saturator.shapeSample (std::sin (phase));
        phase += dx;
    }
}

void SaturationVisualizer::resized()
{
    const auto w = getWidth() - 2 * margin;
    const auto numPoints = juce::jmax (0, w / pixelStep + 1);
    xOffset = margin + (w % pixelStep) / 2;
    buffer.setSize (1, numPoints, false, true, false);
    updateBuffer();
}

void SaturationVisualizer::paint (juce::Graphics& g)
{
    if (ColorTheme::themeFlagChanged (lastLightThemeState))
        updateTheme();

    g.setColour (ColorTheme::isLightTheme ? theme.primary : juce::Colours::white);

    const auto numPoints = buffer.getNumSamples();

    if (numPoints < 2)
        return;

    // Positive values go down the screen.
    const auto centreY = static_cast<float> (getHeight() / 2);
    const auto amplitude = centreY - static_cast<float> (margin);
    const auto* points = buffer.getReadPointer (0);
    auto x = static_cast<float> (xOffset);
    const auto step = static_cast<float> (pixelStep);

    for (int i = 0; i < numPoints - 1; ++i)
    {
        g.drawLine (x, centreY + points[i] * amplitude, x + step, centreY + points[i + 1] * amplitude, 2.0f);
        x += step;
    }
}

void SaturationVisualizer::updateTheme()
{
    if (ColorTheme::fetch (apvts, theme))
        repaint();
}

void SaturationVisualizer::parameterChanged (const juce::String& parameterID, float)
{
    handOver.post (parameterID);
}

void SaturationVisualizer::handleParameterChange (const juce::String& parameterID)
{
    if (ColorTheme::affectsTheme (apvts, parameterID))
        updateTheme();
}
