#pragma once

#include "dsp/InputFilterVariable.h"
#include "dsp/SaturationProcessor.h"
#include "dsp/zelk/DelaySimple.h"
#include "dsp/zelk/IIRFilterPair.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

class VelmorSaturatorAudioProcessor;

// The whole signal chain: dry copy, input filters, saturation, tone shelf, glue, mix, width, trim.
class TessunEngine : public juce::dsp::ProcessorBase,
                     public juce::AudioProcessorValueTreeState::Listener
{
public:
    TessunEngine (juce::AudioProcessorValueTreeState& apvts, VelmorSaturatorAudioProcessor& processor);
    ~TessunEngine() override;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    void parameterChanged (const juce::String&, float) override {}

    void updateToneFilter (float toneDb) noexcept;

    // Called by the saturation stage while it is prepared: the dry copy is delayed by the wet
    // path's latency, and the host is told the same figure.
    void setWetLatency (int samples);

    const juce::dsp::IIR::Coefficients<float>& getToneCoefficients() const noexcept { return *toneFilter.state; }
    int getDryDelaySamples() const noexcept { return dryDelay.delaySamples; }

    // The per-sample work that ends every block: the glue pass, then dry/wet mix, width and output
    // trim in one pass. Each advances its own smoothers once per sample index.
    void applyGlue (juce::dsp::AudioBlock<float>& block) noexcept;
    void applyMixWidthAndOutput (juce::dsp::AudioBlock<float>& block) noexcept;

    // Leaves magnitudes up to 0.95 alone and bends larger ones towards 1.0.
    static float softCeiling (float z) noexcept;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    std::array<std::pair<Smoother*, std::atomic<float>*>, 5> smootherBindings() noexcept;
    void recoverFromNonFiniteOutput (juce::dsp::AudioBlock<float>& block) noexcept;

    juce::AudioProcessorValueTreeState& apvts;
    VelmorSaturatorAudioProcessor& processor;

    juce::AudioBuffer<float> dryBuffer;

    // Three rows of per-sample values, for one pass at a time: the glue's analog amount and each
    // channel's detector level, later its gain reduction; then the last pass's mix, width and gain.
    juce::AudioBuffer<float> scratch;

    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* toneParam = nullptr;
    std::atomic<float>* widthParam = nullptr;
    std::atomic<float>* analogParam = nullptr;
    std::atomic<float>* outputParam = nullptr;

    Smoother smoothedMix, smoothedTone, smoothedWidth, smoothedAnalog, smoothedOutput;

    InputFilterVariable inputFilter;
    SaturationProcessor saturationProcessor;
    zelk::DelaySimple dryDelay { 1000 };
    zelk::IIRFilterPair toneFilter;

    double sampleRate = 48000.0;

    float attackCoefficient = 0.0f;
    float fastReleaseCoefficient = 0.0f;
    float slowReleaseCoefficient = 0.0f;
    float averageCoefficient = 0.0f;

    float gainReductionDb[2] {};
    float envelope[2] {};
    float averageEnvelope[2] {};

    JUCE_DECLARE_NON_COPYABLE (TessunEngine)
};
