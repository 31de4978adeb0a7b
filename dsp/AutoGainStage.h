#pragma once

#include <juce_dsp/juce_dsp.h>

// Auto gain's pass over the wet signal: each channel times a gain, plus the other channel times
// a gain across (the form a mid gain and a side gain take on left and right). The gains come
// from the settings, block by block, and ramp as fast as the saturation's drive does.
//
// When the channels the curve works on change, the curve blends its old routing into the new
// one over SwitchCrossfade's time. The gains of the two routings are blended along a straight
// line in step with it, sample by sample, as much later as the signal reaches this pass; the
// curve's blend leans to make up for it (SaturationProcessor::setBlendGains), so that each
// routing's sound keeps its own gain all through.
class AutoGainStage
{
public:
    struct Matrix
    {
        float gain = 1.0f;
        float across = 0.0f;
    };

    // Sets the ramps' length and the routing in use; delay is how much later than the curve this
    // pass hears the signal, in samples.
    void prepare (double sampleRate, int delay, int channelMode);

    // Lands a blend under way at once.
    void reset() noexcept;

    // Jumps to the gains, without a ramp.
    void snap (Matrix matrix) noexcept { current.snap (matrix); }

    // Goes on where another stage stands: its gains, ramps and blend.
    void continueFrom (const AutoGainStage& other) noexcept;

    // The routing whose gains apply, and while a blend of them runs, the one it goes to.
    int getChannelMode() const noexcept { return channelMode; }
    int getIncomingChannelMode() const noexcept { return incomingChannelMode; }
    bool isBlending() const noexcept { return blending; }

    // Before the block's curve: starts a blend if the curve is about to change routing. It does
    // so at the block's start, whenever it is not blending already; until this blend is done,
    // the curve should be asked for no other routing.
    void beginBlock (int requestedChannelMode) noexcept
    {
        if (! blending && requestedChannelMode != channelMode)
            startBlend (requestedChannelMode);
    }

    // The block through the gains: those of the routing in use, and of the incoming one while a
    // blend runs. Off and settled (a gain of 1, nothing across), it leaves the block as it is.
    // The two rows, as long as the block, hold each sample's gains meanwhile.
    void process (juce::dsp::AudioBlock<float>& block, Matrix target, Matrix incomingTarget, float* gainRow, float* acrossRow) noexcept
    {
        if (blending || target.gain != 1.0f || target.across != 0.0f || ! isUnity())
            apply (block, target, incomingTarget, gainRow, acrossRow);
    }

    // Settled at a gain of 1 and nothing across: the pass does nothing.
    bool isUnity() const noexcept
    {
        return ! blending && ! current.moving() && current.gain.getTargetValue() == 1.0f && current.across.getTargetValue() == 0.0f;
    }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void startBlend (int incomingChannelMode) noexcept;
    void apply (juce::dsp::AudioBlock<float>& block, Matrix target, Matrix incomingTarget, float* gainRow, float* acrossRow) noexcept;

    struct Ramps
    {
        Smoother gain, across;

        void snap (Matrix matrix) noexcept;
        void aim (Matrix matrix) noexcept;
        bool moving() const noexcept { return gain.isSmoothing() || across.isSmoothing(); }
    };

    Ramps current, incoming;
    int channelMode = 0;
    int incomingChannelMode = 0;
    bool blending = false;
    int blendPosition = 0; // samples since the curve's blend began
    int blendLength = 1;
    int blendDelay = 0;
};
