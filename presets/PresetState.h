#pragma once

#include "plugin/SessionMemory.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Loading a preset, factory or user, into a processor: the one rule every way in follows.
namespace PresetState
{
// What a preset's state sets: the plain value of every parameter presets set (a parameter the
// state does not hold keeps the processor's value), and nothing of what they leave alone (the
// editor's view and the quality, FactoryPresets::leavesAlone). The block is checked first as a
// whole state file is (PluginState::loadState, short blocks refused); one that does not read is
// refused with a reason that fits after the preset's name ("is not a saved ORLANT state").
struct Read
{
    SessionMemory::Values values;
    juce::String refusal;

    explicit operator bool() const noexcept { return refusal.isEmpty(); }
};

Read read (const juce::MemoryBlock& state, const juce::AudioProcessor& processor);

// Sets the processor to the preset's state as a host's preset menu does: through
// setStateInformation, with what presets leave alone left as it is (the A/B slot not in use too).
// Refuses as read does and then changes nothing. On the message thread, as setStateInformation.
juce::Result apply (const juce::MemoryBlock& state, juce::AudioProcessor& processor);
} // namespace PresetState
