#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// 4x up- and down-sampling for one or two channels through two 2x polyphase IIR half-band stages:
// the filters, arithmetic, block-end snapping and latency of juce::dsp::Oversampling<float> built
// for 2 channels, factor 4, filterHalfBandPolyphaseIIR, maximum quality and fractional latency,
// bit for bit. Its speed comes from running left, right, the direct and the delayed allpass paths
// as four lanes of one vector, with every filter state in a register for the whole block.
class PolyphaseOversampler
{
public:
    static constexpr size_t factor = 4;

    // vector: four SSE2 lanes at once, where the target has SSE2 (else the scalar kernel runs);
    // scalar: one stage, channel and path at a time, the plain form the lanes must equal.
    enum class Kernel
    {
        vector,
        scalar
    };

    explicit PolyphaseOversampler (Kernel kernel = Kernel::vector);

    // Sizes the oversampled buffer for blocks of up to this many host-rate samples; clears state.
    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);
    void reset() noexcept;

    // The delay of the up and down paths together, in host-rate samples (about 4.43).
    float getLatencyInSamples() const noexcept { return latency; }
    size_t getOversamplingFactor() const noexcept { return factor; }

    // Returns the input, 4x oversampled, as a block with the input's channels (at most two).
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;

    // Brings the oversampled block back to the host rate into outputBlock (same channel count).
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    // One 2x stage: the allpass coefficients of the direct path, then those of the delayed path,
    // and per channel the state of every section in the same order. A down stage also keeps the
    // delayed path's last output, which meets the next direct output.
    struct Stage
    {
        static constexpr int maxSections = 8;

        std::array<float, maxSections> alpha {};
        int numDirect = 0, numDelayed = 0;

        float state[2][maxSections] {};
        float delay[2] {};
    };

private:
    void processUpScalar (const juce::dsp::AudioBlock<const float>& input, size_t numChannels) noexcept;
    void processDownScalar (juce::dsp::AudioBlock<float>& output, size_t numChannels) noexcept;

    Kernel kernel;
    Stage up1, up2, down2, down1;
    juce::AudioBuffer<float> buffer;    // the 4x signal, one channel per input channel
    juce::AudioBuffer<float> twiceRate; // scalar kernel: the 2x signal between the stages
    float latency = 0.0f;
    size_t numChannelsUp = 0;

    JUCE_DECLARE_NON_COPYABLE (PolyphaseOversampler)
};
