#pragma once

#include "dsp/EngineQuality.h"
#include "dsp/HalfBandDoubler.h"
#include "dsp/PolyphaseOversampler.h"
#include "dsp/SaturationCurves.h"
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

    // The stage with the work of its neighbours folded into its two host-rate loops, so that
    // their recurrences overlap with the oversampler's: before (frame) shapes each input frame on
    // its way up, after (frame) each finished output frame on its way out.
    template <typename Before, typename After>
    void process (const juce::dsp::ProcessContextReplacing<float>& context, Before&& before, After&& after) noexcept;

    float calculateModeCompensation() const noexcept;

    // Takes effect at the next prepare, which sizes the buffers for that quality only.
    void setQuality (EngineQuality newQuality) noexcept { quality = newQuality; }
    EngineQuality getQuality() const noexcept { return quality; }

    int getLatencyInSamples() const noexcept { return latencySamples; }
    int getCurrentMode() const noexcept { return currentMode.load(); }

    // How late the stage's output really is for a mode, in host samples, in the prepared quality:
    // the oversampler's delay, plus in high quality HARD's half oversampled sample (its output is
    // the mean over the last step) or the doubler around TUBE.
    float getExactLatency (int mode) const noexcept;

private:
    static int modeFromValue (float value) noexcept;

    // Runs the mode's curve over every oversampled sample, with the drive ramping per sample.
    void shape (juce::dsp::AudioBlock<float>& oversampled) noexcept;

    // The high-quality forms of the two modes that need them: HARD through its antiderivative,
    // TUBE at twice the oversampled rate. drive is null when the drive is settled at h.
    void shapeHardAntialiased (juce::dsp::AudioBlock<float>& oversampled, const float* drive, float h, float m) noexcept;
    void shapeTubeDoubled (juce::dsp::AudioBlock<float>& oversampled, const float* drive, float h, float m) noexcept;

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

    // High quality only, sized in prepare when chosen: HARD's last input per channel and the runs
    // its passes work in; the doubler around TUBE and its drive per doubled sample.
    EngineQuality quality = EngineQuality::standard;
    int lastMode = -1;
    std::array<SaturationCurves::HardHistory, 2> hardHistory {};
    std::vector<float> hardScratch;
    HalfBandDoubler doubler;
    std::vector<float> doubledDrive;

    JUCE_DECLARE_NON_COPYABLE (SaturationProcessor)
};

template <typename Before, typename After>
void SaturationProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context, Before&& before, After&& after) noexcept
{
    const auto& input = context.getInputBlock();
    auto& output = context.getOutputBlock();
    const auto numSamples = output.getNumSamples();
    const auto numChannels = juce::jmin (output.getNumChannels(), static_cast<size_t> (2));

    if (numChannels == 0)
        return;

    // Mono material travels as a frame with its channel on both sides.
    const auto* inLeft = input.getChannelPointer (0);
    const auto* inRight = input.getChannelPointer (numChannels - 1);
    auto oversampled = oversampling.upsample (numSamples, numChannels, [&] (size_t i) noexcept
                                              { return before (zelk::StereoFrame (inLeft[i], inRight[i])); });

    shape (oversampled);

    // Back at the host rate: the compensation gain, then DC removal, then the caller's work.
    smoothedCompensation.setTargetValue (calculateModeCompensation());
    const auto ramping = smoothedCompensation.isSmoothing();
    const auto settled = smoothedCompensation.getTargetValue();
    auto* outLeft = output.getChannelPointer (0);
    auto* outRight = numChannels > 1 ? output.getChannelPointer (1) : nullptr;
    auto dc = dcFilter.start();

    oversampling.downsample (numSamples, numChannels, [&] (size_t i, zelk::StereoFrame y) noexcept
                             {
                                 const auto gain = ramping ? smoothedCompensation.getNextValue() : settled;
                                 y = after (dc.process (y * zelk::StereoFrame (gain)));
                                 outLeft[i] = y.left();

                                 if (outRight != nullptr)
                                     outRight[i] = y.right(); });

    dcFilter.finish (dc);
}
