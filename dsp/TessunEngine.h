#pragma once

#include "dsp/InputFilterVariable.h"
#include "dsp/LinearPhaseUpsampler.h"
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

    // standard or high; takes effect at the next prepare, which sizes every buffer for that
    // quality only. Set it while the audio is stopped.
    void setQuality (EngineQuality newQuality) noexcept { quality = newQuality; }
    EngineQuality getQuality() const noexcept { return quality; }

    // Called by the saturation stage while it is prepared, with its own delay in host samples:
    // the dry copy is delayed by the whole wet path's latency, rounded to whole samples, and the
    // host is told the same figure.
    void setWetLatency (float saturationLatency);

    // How late the wet signal really is for a mode, in host samples, in the prepared quality.
    float getExactWetLatency (int mode) const noexcept;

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

    // The glue's detector and gain computer over the block, at the host rate: fills the scratch
    // rows with each sample's analog amount and each channel's smoothed reduction. False when the
    // stage is off for the whole block.
    bool measureGlue (juce::dsp::AudioBlock<float>& block) noexcept;

    // The delay of the glue's own way up and down, in host samples: none in standard.
    float glueLatency() const noexcept;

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

    // High quality: the glue's colouring and ceiling run at 4x, so their harmonics are filtered
    // out instead of folding back; nothing else moves. The way up has linear phase, so the
    // ceiling bends the waveform the standard chain's ceiling bends; the way down is the
    // oversampler's.
    EngineQuality quality = EngineQuality::standard;
    LinearPhaseUpsampler glueUpsampler;
    PolyphaseOversampler glueOversampling;

    // The glue's controls per host sample (the analog amount, each channel's reduction gain),
    // made as late as the way up makes the signal, so the colouring meets the samples its
    // detector measured: each row holds glueControlLag samples of history, then the block.
    juce::AudioBuffer<float> glueControls;
    int glueControlLag = 0;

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
