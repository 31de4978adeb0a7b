#pragma once

#include "dsp/EngineQuality.h"
#include "dsp/HalfBandDoubler.h"
#include "dsp/PolyphaseOversampler.h"
#include "dsp/SaturationModes.h"
#include "dsp/zelk/DCFilter.h"

#include <juce_dsp/juce_dsp.h>

// The wet heart of the effect: 4x oversampled shaping in one of the characters of
// SaturationModes, a per-mode level compensation and DC removal.
class SaturationProcessor : public juce::dsp::ProcessorBase
{
public:
    // One block's values: "saturation", "oddEvenMix" and the "saturationMode" index.
    struct Settings
    {
        float saturation = 0.0f;
        float oddEvenMix = 0.0f;
        int mode = 0;
    };

    // The quality fixes which treatment each character gets, for the stage's life.
    explicit SaturationProcessor (EngineQuality quality = EngineQuality::standard);
    ~SaturationProcessor() override;

    // Before prepare, and once per block before process.
    void setParameters (const Settings& settings) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    // Goes on where another stage (of any quality, prepared alike) stands: its filters, ramps and
    // values; what only this stage's treatments hold starts afresh.
    void continueFrom (const SaturationProcessor& other) noexcept;

    // The stage with the work of its neighbours folded into its two host-rate loops, so that
    // their recurrences overlap with the oversampler's: before (frame) shapes each input frame on
    // its way up, after (frame) each finished output frame on its way out.
    template <typename Before, typename After>
    void process (const juce::dsp::ProcessContextReplacing<float>& context, Before&& before, After&& after) noexcept;

    float calculateModeCompensation() const noexcept;

    // The oversampler's delay in host samples, fractional: the part of the stage's delay that
    // every mode shares, and what the dry copy waits for. Rounded to whole samples below.
    float getSharedLatency() const noexcept { return oversampling.getLatencyInSamples(); }
    int getLatencyInSamples() const noexcept { return juce::roundToInt (getSharedLatency()); }

    int getCurrentMode() const noexcept { return currentMode; }

    // How late the stage's output really is for a mode, in host samples: the oversampler's delay
    // plus what the mode's treatment adds.
    float getExactLatency (int mode) const noexcept;

private:
    using Treatment = SaturationModes::Treatment;

    // Runs the mode's curve over every oversampled sample, with the drive ramping per sample.
    void shape (juce::dsp::AudioBlock<float>& oversampled) noexcept;

    // The treatments; drive is null when the drive is settled at h.
    void shapePlain (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m) noexcept;
    void shapeThroughAntiderivative (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m, bool entered) noexcept;
    void shapeAtDoubledRate (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m, bool entered) noexcept;

    // The one place where quality meets mode: standard runs every curve plain.
    static std::array<Treatment, SaturationModes::count> treatmentsFor (EngineQuality quality) noexcept;
    const std::array<Treatment, SaturationModes::count> treatments;

    Settings settings;
    int currentMode = 0;
    juce::dsp::ProcessSpec spec {};

    zelk::DCFilter dcFilter;
    // 4x, two half-band polyphase IIR stages at maximum quality, fractional latency.
    PolyphaseOversampler oversampling;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedSaturation { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedCompensation { 0.0f };

    // Effective drive of each oversampled sample of the current block, sized in prepare.
    std::vector<float> driveRun;

    // For the treatments, sized in prepare where the quality uses them: the antiderivative's last
    // input per channel and the runs its passes work in; the doubler.
    int lastMode = -1;
    std::array<SaturationCurves::AntiderivativeHistory, 2> antiderivativeHistory {};
    std::vector<float> antiderivativeScratch;
    HalfBandDoubler doubler;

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
