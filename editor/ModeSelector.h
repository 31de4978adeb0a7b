#pragma once

#include "editor/ChoiceButtons.h"

// One button per saturation mode under a "MODE" caption, each with the mode's help line.
class ModeSelector : public ChoiceButtons
{
public:
    ModeSelector (EditorHub& hub, SaturationPanel& saturationPanel);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSelector)
};

// One button per choice of "Channels" under its caption: which pair the curve shapes.
class ChannelSelector : public ChoiceButtons
{
public:
    ChannelSelector (EditorHub& hub, SaturationPanel& saturationPanel);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelector)
};
