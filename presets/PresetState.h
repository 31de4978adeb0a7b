#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loading a preset, factory or user, into a processor: the one rule every way in follows.
namespace PresetState
{
// Sets the processor to the preset's state but leaves what presets leave alone (the editor's view
// and the quality, FactoryPresets::leavesAlone) as it is, as the hosts' preset menus do. The
// block is checked first as a whole state file is (PluginState::loadState, short blocks refused);
// one that does not read is refused with a reason that fits after the preset's name ("is not a
// saved ORLANT state") and changes nothing. On the message thread, as setStateInformation.
juce::Result apply (const juce::MemoryBlock& state, juce::AudioProcessor& processor);
} // namespace PresetState
