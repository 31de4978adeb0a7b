/*
 * Repaints on a 200 ms timer and draws the shared lines from top to bottom, so writers of the list
 * need not notify the overlay.
 */
#include "editor/zelk/DebugDisplay.h"

#include "editor/Fonts.h"

namespace zelk
{
std::array<juce::String, 30> DebugDisplay::debugLines;

DebugDisplay::DebugDisplay()
{
    startTimer (200);

    // Every new overlay starts from a clean list.
    for (auto& line : debugLines)
        line = {};
}

DebugDisplay::~DebugDisplay()
{
    stopTimer();
}

void DebugDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey);
    g.setColour (juce::Colours::white);
    g.setFont (Fonts::make (12.0f));

    // Rows are 15 pixels high inside a 5 pixel border, so all thirty need a height of 460; rows
    // beyond the bottom shrink to nothing.
    juce::Rectangle<int> area (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10));

    for (const auto& line : debugLines)
        g.drawText (line, area.removeFromTop (juce::jmin (15, area.getHeight())), juce::Justification::centredLeft, true);
}

void DebugDisplay::resized()
{
}

void DebugDisplay::timerCallback()
{
    repaint();
}
} // namespace zelk
