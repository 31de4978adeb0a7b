/*
 * Multiplies the wet block by a symmetric two-by-two gain matrix whose entries ramp towards each
 * block's target. A settled matrix is applied directly; a moving or blending one is first written
 * out per sample into two rows that the final loops read. During a routing blend two sets of ramps
 * run side by side, and the incoming set replaces the current one once its weight has reached 1.
 * prepare must come first, since it sets the ramp and blend lengths.
 */
#include "dsp/AutoGainStage.h"
#include "dsp/PolyphaseOversampler.h"
#include "dsp/SwitchCrossfade.h"

void AutoGainStage::Ramps::snap (Matrix matrix) noexcept
{
    gain.setCurrentAndTargetValue (matrix.gain);
    across.setCurrentAndTargetValue (matrix.across);
}

void AutoGainStage::Ramps::aim (Matrix matrix) noexcept
{
    gain.setTargetValue (matrix.gain);
    across.setTargetValue (matrix.across);
}

void AutoGainStage::prepare (double sampleRate, int delay, int newChannelMode)
{
    // The drive ramps over floor (0.02 rate) samples of the oversampled rate.
    const auto steps = juce::jmax (1, static_cast<int> (std::floor (0.02 * sampleRate)) / static_cast<int> (PolyphaseOversampler::factor));

    // Resetting a smoother also lands it on its target, so no ramp survives prepare.
    for (auto* smoother : { &current.gain, &current.across, &incoming.gain, &incoming.across })
        smoother->reset (steps);

    blendLength = SwitchCrossfade::lengthAt (sampleRate);
    blendDelay = delay;
    channelMode = incomingChannelMode = newChannelMode;
    blending = false;
}

void AutoGainStage::reset() noexcept
{
    if (blending)
    {
        current = incoming;
        channelMode = incomingChannelMode;
        blending = false;
    }
}

// blendLength and blendDelay stay this stage's own, from its prepare; the copied position is read
// against them.
void AutoGainStage::continueFrom (const AutoGainStage& other) noexcept
{
    current = other.current;
    incoming = other.incoming;
    channelMode = other.channelMode;
    incomingChannelMode = other.incomingChannelMode;
    blending = other.blending;
    blendPosition = other.blendPosition;
}

void AutoGainStage::startBlend (int requestedChannelMode) noexcept
{
    blending = true;
    incomingChannelMode = requestedChannelMode;
    blendPosition = 0;
}

void AutoGainStage::apply (juce::dsp::AudioBlock<float>& block, Matrix target, Matrix incomingTarget, float* gainRow, float* acrossRow) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    const auto numChannels = juce::jmin (block.getNumChannels(), static_cast<size_t> (2));
    current.aim (target);

    if (! blending)
    {
        if (! current.moving())
        {
            if (target.across == 0.0f || numChannels < 2)
            {
                if (target.gain != 1.0f)
                    block.multiplyBy (target.gain);

                return;
            }

            auto* left = block.getChannelPointer (0);
            auto* right = block.getChannelPointer (1);

            // Both inputs are read before either is written. A mid gain of 2 and a side gain of 1
            // make gain 1.5 and across 0.5: equal channels come out doubled, opposite ones
            // unchanged.
            for (int i = 0; i < numSamples; ++i)
            {
                const auto l = left[i], r = right[i];
                left[i] = target.gain * l + target.across * r;
                right[i] = target.across * l + target.gain * r;
            }

            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            gainRow[i] = current.gain.getNextValue();
            acrossRow[i] = current.across.getNextValue();
        }
    }
    else
    {
        // The incoming gains have no past to ramp from at the blend's start, so they jump while
        // their weight is still about zero.
        if (blendPosition == 0)
            incoming.snap (incomingTarget);
        else
            incoming.aim (incomingTarget);

        // The curve's blend weight of the sample this one was, blendDelay samples ago.
        const auto step = 1.0f / static_cast<float> (blendLength);

        for (int i = 0; i < numSamples; ++i)
        {
            // With a delay of 10 and a length of 100, samples 0 to 9 weigh 0, sample 10 weighs
            // 0.01 and sample 109 weighs 1.
            const auto weight = juce::jlimit (0.0f, 1.0f, static_cast<float> (blendPosition + i + 1 - blendDelay) * step);
            const auto gain = current.gain.getNextValue(), across = current.across.getNextValue();
            gainRow[i] = gain + weight * (incoming.gain.getNextValue() - gain);
            acrossRow[i] = across + weight * (incoming.across.getNextValue() - across);
        }

        blendPosition += numSamples;

        if (blendPosition - blendDelay >= blendLength)
        {
            // The copy takes the ramps' progress along, so a gain still moving goes on without a
            // step.
            current = incoming;
            channelMode = incomingChannelMode;
            blending = false;
        }
    }

    if (numChannels < 2)
    {
        // A single channel has no neighbour, so acrossRow goes unused.
        for (size_t c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (block.getChannelPointer (c), gainRow, numSamples);

        return;
    }

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i], r = right[i];
        left[i] = gainRow[i] * l + acrossRow[i] * r;
        right[i] = acrossRow[i] * l + gainRow[i] * r;
    }
}
