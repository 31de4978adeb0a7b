#pragma once

#include "dsp/PolyphaseOversampler.h"
#include "dsp/zelk/DCFilter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

class TessunEngine;

// The wet heart of the effect: 4x oversampled shaping in one of five characters, a per-mode
// level compensation and DC removal.
class SaturationProcessor : public juce::AudioProcessorValueTreeState::Listener,
                            public juce::dsp::ProcessorBase
{
public:
    SaturationProcessor (juce::AudioProcessorValueTreeState& apvts, TessunEngine& engine);
    ~SaturationProcessor() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    float calculateModeCompensation() const noexcept;

    int getLatencyInSamples() const noexcept { return latencySamples; }
    int getCurrentMode() const noexcept { return currentMode.load(); }

private:
    static int modeFromValue (float value) noexcept;

    juce::dsp::ProcessSpec spec {};
    juce::AudioProcessorValueTreeState& apvts;
    TessunEngine& engine;

    std::atomic<float>* oddEvenMixParam = nullptr;
    std::atomic<float>* saturationParam = nullptr;
    std::atomic<float>* modeParam = nullptr;

    zelk::DCFilter dcFilter;
    // 4x, two half-band polyphase IIR stages at maximum quality, fractional latency.
    PolyphaseOversampler oversampling;

    std::atomic<int> currentMode { 0 };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedSaturation { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedCompensation { 0.0f };

    // Effective drive of each oversampled sample of the current block, sized in prepare.
    std::vector<float> driveRun;
    int latencySamples = 0;

    JUCE_DECLARE_NON_COPYABLE (SaturationProcessor)
};
