#pragma once

#include "dsp/ChannelModes.h"
#include "dsp/EngineQuality.h"
#include "dsp/HalfBandDoubler.h"
#include "dsp/PolyphaseOversampler.h"
#include "dsp/SaturationModes.h"
#include "dsp/zelk/DCFilter.h"

#include <juce_dsp/juce_dsp.h>

// The wet heart of the effect: 4x oversampled shaping in one of the characters of
// SaturationModes, on left and right or on mid and side (ChannelModes), a per-mode level
// compensation and DC removal.
class SaturationProcessor : public juce::dsp::ProcessorBase
{
public:
    // One block's values: "saturation", "oddEvenMix", the "saturationMode" index and the
    // ChannelModes index of the channels the curve works on.
    struct Settings
    {
        float saturation = 0.0f;
        float oddEvenMix = 0.0f;
        int mode = 0;
        int channelMode = ChannelModes::stereo;
    };

    // The quality fixes which treatment each character gets, for the stage's life.
    explicit SaturationProcessor (EngineQuality quality = EngineQuality::standard);
    ~SaturationProcessor() override;

    // Before prepare, and once per block before process.
    void setParameters (const Settings& settings) noexcept;

    // The channels to work in from now on, the rest of the settings as they are.
    void setChannelMode (int channelMode) noexcept { settings.channelMode = channelMode; }

    // Every channel passes as one the curve leaves clean (see TessunEngine::bypassCurve).
    void bypassCurve (bool bypassed) noexcept { curveBypassed = bypassed; }

    // The gains the mid and the side of the old and of the new routing will get after the stage
    // (auto gain's) while a change of routing is blended; 1 where nothing follows. The blend
    // leans so that, with those gains applied along a straight line, each routing's sound keeps
    // its own gain all through. Once per block, before process.
    struct PartGains
    {
        float mid = 1.0f;
        float side = 1.0f;
    };

    void setBlendGains (PartGains from, PartGains to) noexcept { blendGains = { from, to }; }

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

    // The ChannelModes index the curve works in; while a change of it is being blended, the one
    // it goes to.
    int getChannelModeInUse() const noexcept { return channelModeInUse; }
    bool isChangingChannels() const noexcept { return fadePosition < fadeLength; }
    int getIncomingChannelMode() const noexcept { return incomingChannelMode; }

    // How late the stage's output really is for a mode, in host samples: the oversampler's delay
    // plus what the mode's treatment adds.
    float getExactLatency (int mode) const noexcept;

private:
    using Treatment = SaturationModes::Treatment;

    // Runs the mode's curve over every oversampled sample, with the drive ramping per sample.
    void shape (juce::dsp::AudioBlock<float>& oversampled) noexcept;

    // Calls apply (routing, slot, channels, offset, numSamples) on the two channels in the
    // routing in use, or while a change of routing is blended, on them in the old routing and on
    // a copy in the new one, a chunk at a time, and blends the two. offset is where the chunk
    // starts in the block, slot the routing's own memories (see below).
    template <typename Apply>
    void routed (float* const* channels, size_t numChannels, int numSamples, Apply&& apply) noexcept;

    // Starts a change of routing if one is asked for and none is under way; ends a change whose
    // blend is complete.
    void beginChannelChange (size_t numChannels) noexcept;
    void advanceChannelChange (int numOversampled) noexcept;

    // The treatments; drive is null when the drive is settled at h.
    void shapePlain (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m) noexcept;
    void shapeThroughAntiderivative (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m) noexcept;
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
    // input per channel and the runs its passes work in; the doubler. A clean channel takes the
    // linear counterpart of the antiderivative's mean, the mean of its last sample and this one.
    // What a treatment remembers of each channel lives in a slot per routing, so that while a
    // change of channels is blended, both routings run on with memories of their own.
    int lastMode = -1;
    std::array<std::array<SaturationCurves::AntiderivativeHistory, 2>, 2> antiderivativeHistory {};
    std::array<std::array<float, 2>, 2> cleanHistory {};
    std::array<bool, 2> slotStarting {}; // the slot's memories start at this block's first sample
    std::vector<float> antiderivativeScratch;
    HalfBandDoubler doubler;

    // The routing in use and its slot; during a change, the routing it goes to (in the other
    // slot), how far the blend has come and how long it takes, in oversampled samples, and the
    // gains that follow each.
    int channelModeInUse = ChannelModes::stereo;
    int incomingChannelMode = ChannelModes::stereo;
    int slot = 0;
    int fadePosition = 0;
    int fadeLength = 0;
    std::array<PartGains, 2> blendGains {};
    bool curveBypassed = false;

    // The copy the incoming routing shapes during a change, a chunk of each channel at a time.
    static constexpr int fadeChunk = 256;
    std::vector<float> fadeScratch;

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
