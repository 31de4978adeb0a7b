#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a component's proportions (the fixed aspect ratio) within its size limits, the way a
// user drags and a host sizes a window: an edge dragged alone leads and the other side follows;
// a corner, or a size given from outside, gets the largest size that fits in it. The edges not
// being dragged stay where they were, so a host's window never has the editor pushed off its
// top left corner.
class ProportionalConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds (juce::Rectangle<int>& bounds,
                      const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits,
                      bool isStretchingTop,
                      bool isStretchingLeft,
                      bool isStretchingBottom,
                      bool isStretchingRight) override;
};
