#include "editor/Glow.h"

Glow::Glow()
{
    setInterceptsMouseClicks (false, false);
}

Glow::~Glow() = default;

void Glow::paint (juce::Graphics& g)
{
    const auto halfWidth = static_cast<float> (getWidth() / 2);
    const auto halfHeight = static_cast<float> (getHeight() / 2);

    // No radius, no halo: everything would be the transparent edge colour.
    if (size * halfHeight <= 0.0f)
        return;

    // Opacity outside 0..1 saturates at the ends.
    const auto centreColour = colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));

    g.setGradientFill (juce::ColourGradient (centreColour, halfWidth, halfHeight,
                                             colour.withAlpha (static_cast<juce::uint8> (0)), halfWidth, (size + 1.0f) * halfHeight,
                                             true));
    g.fillAll();
}

void Glow::resized()
{
}
