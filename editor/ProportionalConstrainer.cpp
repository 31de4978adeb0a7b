/*
 * Reduces a request to a single width, chosen by which edges move, then clamps it and derives the
 * height from it. The position comes last, because a dragged left or top edge depends on the final
 * size.
 */
#include "editor/ProportionalConstrainer.h"

void ProportionalConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                           const juce::Rectangle<int>& previousBounds,
                                           const juce::Rectangle<int>&,
                                           bool isStretchingTop,
                                           bool isStretchingLeft,
                                           bool isStretchingBottom,
                                           bool isStretchingRight)
{
    const auto ratio = getFixedAspectRatio();

    if (ratio <= 0.0 || bounds.isEmpty())
    {
        bounds.setSize (juce::jlimit (getMinimumWidth(), getMaximumWidth(), bounds.getWidth()),
                        juce::jlimit (getMinimumHeight(), getMaximumHeight(), bounds.getHeight()));
        return;
    }

    const auto horizontal = isStretchingLeft || isStretchingRight, vertical = isStretchingTop || isStretchingBottom;
    auto width = static_cast<double> (bounds.getWidth());
    const auto height = static_cast<double> (bounds.getHeight());

    // At ratio 2, a request for 600 by 200 becomes 400 by 200 from the bottom edge or a corner,
    // but 600 by 300 from the right edge alone.
    if (vertical && ! horizontal)
        width = height * ratio;
    else if (! horizontal || vertical)
        width = std::min (width, height * ratio);

    // The height limits are converted to widths, so one clamp holds both sides within range.
    width = juce::jlimit (std::max<double> (getMinimumWidth(), getMinimumHeight() * ratio),
                          std::min<double> (getMaximumWidth(), getMaximumHeight() * ratio),
                          width);

    const auto w = juce::roundToInt (width), h = juce::roundToInt (width / ratio);
    // Dragging the left edge with the previous right edge at 500 and a new width of 400 gives x =
    // 100.
    bounds = { isStretchingLeft ? previousBounds.getRight() - w : bounds.getX(),
               isStretchingTop ? previousBounds.getBottom() - h : bounds.getY(),
               w,
               h };
}
