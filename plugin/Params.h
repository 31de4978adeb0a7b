/*
 * Holds the strings that identify each parameter to the table, the host and saved states. The
 * table's rows refer to these objects directly, and inline makes each one a single object across
 * all source files. Changing a spelling cuts the link to sessions saved under the old one.
 */
#pragma once

#include <juce_core/juce_core.h>

// Parameter IDs: the one place that spells them.
namespace Params
{
inline const juce::String ID_SATURATION { "saturation" };
inline const juce::String ID_ODD_EVEN_MIX { "oddEvenMix" };
inline const juce::String ID_SATURATION_MODE { "saturationMode" };
inline const juce::String ID_LOW_PASS_FREQ { "lowPassFreq" };
inline const juce::String ID_HI_PASS_FREQ { "hiPassFreq" };
inline const juce::String ID_MIX { "mix" };
inline const juce::String ID_MORE_CONTROL { "moreControl" };
inline const juce::String ID_TONE { "tone" };
inline const juce::String ID_WIDTH { "width" };
inline const juce::String ID_ANALOG { "analog" };
inline const juce::String ID_OUTPUT { "output" };
inline const juce::String ID_QUALITY { "quality" };
inline const juce::String ID_AUTO_GAIN { "autoGain" };
inline const juce::String ID_CHANNEL_MODE { "channelMode" };
} // namespace Params
