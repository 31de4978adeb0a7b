#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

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

// Several parameters set by one action (a preset loaded, an A/B switch): one step of undo, and a
// gesture for each, told to the host together: every begin, then every value, then every end.
inline void setAll (juce::AudioProcessorValueTreeState& apvts, const std::vector<std::pair<juce::RangedAudioParameter*, float>>& normalisedValues)
{
    if (normalisedValues.empty())
        return;

    if (apvts.undoManager != nullptr)
        apvts.undoManager->beginNewTransaction();

    for (const auto& change : normalisedValues)
        change.first->beginChangeGesture();

    for (const auto& [parameter, value] : normalisedValues)
        parameter->setValueNotifyingHost (value);

    for (const auto& change : normalisedValues)
        change.first->endChangeGesture();
}
} // namespace ParameterGesture
