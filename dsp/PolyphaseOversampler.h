#pragma once

#include "dsp/zelk/StereoFrame.h"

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

    // Takes over the filter states of another oversampler of the same design.
    void continueFrom (const PolyphaseOversampler& other) noexcept;

    // The delay of the up and down paths together, in host-rate samples (about 4.43).
    float getLatencyInSamples() const noexcept { return latency; }
    size_t getOversamplingFactor() const noexcept { return factor; }

    // Returns the input, 4x oversampled, as a block with the input's channels (at most two).
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;

    // Brings the oversampled block back to the host rate into outputBlock (same channel count).
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    // The same two steps for a caller that folds its own per-frame work into the loops, so that
    // its recurrences overlap with the filters': source (i) gives host-rate frame i on the way up,
    // sink (i, frame) takes it on the way down.
    template <typename Source>
    juce::dsp::AudioBlock<float> upsample (size_t numSamples, size_t numChannels, Source&& source) noexcept;

    template <typename Sink>
    void downsample (size_t numSamples, size_t numChannels, Sink&& sink) noexcept;

    // One 2x stage: the allpass coefficients of the direct path, then those of the delayed path,
    // and per channel the state of every section in the same order. A down stage also keeps the
    // delayed path's last output, which meets the next direct output.
    struct Stage
    {
        static constexpr int maxSections = 8;

        // A half-band lowpass from JUCE's polyphase allpass design, states cleared.
        static Stage design (float transitionWidth, float stopbandDb);

        // How late low frequencies come out of this stage's filter, in samples of the higher rate.
        float delayAtDc() const noexcept;

        std::array<float, maxSections> alpha {};
        int numDirect = 0, numDelayed = 0;

        float state[2][maxSections] {};
        float delay[2] {};
    };

private:
    Kernel kernel;
    Stage up1, up2, down2, down1;
    juce::AudioBuffer<float> buffer;    // the 4x signal, one channel per input channel
    juce::AudioBuffer<float> twiceRate; // scalar kernel: the 2x signal between the stages
    juce::AudioBuffer<float> hostRate;  // scalar kernel: the frames the caller gives or takes
    float latency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (PolyphaseOversampler)
};

#include "dsp/PolyphaseKernels.h"

template <typename Source>
juce::dsp::AudioBlock<float> PolyphaseOversampler::upsample (size_t numSamples, size_t numChannels, Source&& source) noexcept
{
    const auto numChannelsUp = juce::jmin (numChannels, static_cast<size_t> (2));
    jassert (numSamples * factor <= static_cast<size_t> (buffer.getNumSamples()));

#if ORLANT_SSE2
    if (kernel == Kernel::vector)
    {
        // A mono block runs its copy through the right-hand lanes too, into a channel nobody reads.
        polyphase_kernels::upVector (up1, up2, source, buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    }
    else
#endif
    {
        using namespace polyphase_kernels;

        for (size_t i = 0; i < numSamples; ++i)
        {
            const zelk::StereoFrame x = source (i);
            hostRate.setSample (0, (int) i, x.left());
            hostRate.setSample (1, (int) i, x.right());
        }

        for (size_t c = 0; c < numChannelsUp; ++c)
            upStage (up1, (int) c, hostRate.getReadPointer ((int) c), twiceRate.getWritePointer ((int) c), numSamples);

        snapStage (up1);

        for (size_t c = 0; c < numChannelsUp; ++c)
            upStage (up2, (int) c, twiceRate.getReadPointer ((int) c), buffer.getWritePointer ((int) c), 2 * numSamples);

        snapStage (up2);
    }

    return juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, numSamples * factor).getSubsetChannelBlock (0, numChannelsUp);
}

template <typename Sink>
void PolyphaseOversampler::downsample (size_t numSamples, size_t numChannels, Sink&& sink) noexcept
{
    numChannels = juce::jmin (numChannels, static_cast<size_t> (2));
    jassert (numSamples * factor <= static_cast<size_t> (buffer.getNumSamples()));

#if ORLANT_SSE2
    if (kernel == Kernel::vector)
    {
        // Mono: the right-hand lanes run on a copy of the left channel.
        polyphase_kernels::downVector (down2, down1, buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0), sink, numSamples);
        return;
    }
#endif

    using namespace polyphase_kernels;

    for (size_t c = 0; c < numChannels; ++c)
        downStage (down2, (int) c, buffer.getReadPointer ((int) c), twiceRate.getWritePointer ((int) c), 2 * numSamples);

    snapStage (down2);

    for (size_t c = 0; c < numChannels; ++c)
        downStage (down1, (int) c, twiceRate.getReadPointer ((int) c), hostRate.getWritePointer ((int) c), numSamples);

    snapStage (down1);

    for (size_t i = 0; i < numSamples; ++i)
        sink (i, zelk::StereoFrame (hostRate.getSample (0, (int) i), hostRate.getSample (numChannels > 1 ? 1 : 0, (int) i)));
}

inline juce::dsp::AudioBlock<float> PolyphaseOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto* left = input.getChannelPointer (0);
    const auto* right = input.getChannelPointer (input.getNumChannels() > 1 ? 1 : 0);
    return upsample (input.getNumSamples(), input.getNumChannels(), [left, right] (size_t i)
                     { return zelk::StereoFrame (left[i], right[i]); });
}

inline void PolyphaseOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    auto* left = output.getChannelPointer (0);
    auto* right = output.getNumChannels() > 1 ? output.getChannelPointer (1) : nullptr;

    downsample (output.getNumSamples(), output.getNumChannels(), [left, right] (size_t i, zelk::StereoFrame y)
                {
                    left[i] = y.left();

                    if (right != nullptr)
                        right[i] = y.right(); });
}
