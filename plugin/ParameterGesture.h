#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterGesture
{
// A parameter set by one click, told to the host as a whole gesture (begin, value, end) so that a
// host recording touch automation keeps it, and one step of undo, as JUCE's attachments make a drag.
inline void set (juce::AudioProcessorValueTreeState& apvts, juce::RangedAudioParameter& parameter, float normalisedValue)
{
    if (apvts.undoManager != nullptr)
        apvts.undoManager->beginNewTransaction();

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}
} // namespace ParameterGesture
