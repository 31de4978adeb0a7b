/*
 * Runs one sine cycle through the waveshaper and draws the result as joined line segments.
 * Resizing sets the number of points, reset changes the shaper's settings, and both refill the
 * buffer that paint only reads. Refilling requests no repaint of its own.
 */
#include "editor/SaturationVisualizer.h"

SaturationVisualizer::SaturationVisualizer (EditorHub& editorHub)
    : hub (editorHub)
{
    hub.addListener (this);
    updateTheme();
}

SaturationVisualizer::~SaturationVisualizer()
{
    hub.removeListener (this);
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

    // Dividing by the number of gaps puts the last point at the end of the range: five points fall
    // at -pi, -pi/2, 0, pi/2 and pi.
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
    // One more point than steps: a width of 102 leaves 100 pixels and gives 101 points. The clamp
    // covers widths too small for the margins.
    const auto numPoints = juce::jmax (0, w / pixelStep + 1);
    xOffset = margin + (w % pixelStep) / 2;
    buffer.setSize (1, numPoints, false, true, false);
    updateBuffer();
}

void SaturationVisualizer::paint (juce::Graphics& g)
{
    g.setColour (hub.isLightTheme() ? hub.getTheme().primary : juce::Colours::white);

    const auto numPoints = buffer.getNumSamples();

    if (numPoints < 2)
        return;

    // Positive values go down the screen.
    const auto centreY = static_cast<float> (getHeight() / 2);
    // At a height of 101 the centre is 50 and the amplitude 49, so points of -1 and 1 land at 1
    // and 99.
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
    // The constructor calls this too, possibly before a theme exists. A repaint is enough because
    // paint reads the colour afresh.
    if (hub.hasTheme())
        repaint();
}

void SaturationVisualizer::themeChanged()
{
    updateTheme();
}
