/*
 * Runs a block through one shared coefficient set, a stereo frame at a time. The order and the
 * bypass flag select one of four loops; the loop takes coefficients and memories out with start,
 * advances them in locals and stores the memories back with finish, which is how the signal's past
 * reaches the next block.
 */
#include "dsp/zelk/IIRFilterPair.h"

namespace zelk
{
// b0 = 1, b1 = 0, a0 = 1, a1 = 0 gives y = x, so the filter passes its input unchanged until state
// is written.
IIRFilterPair::IIRFilterPair()
    : state (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 0.0f))
{
}

void IIRFilterPair::prepare (const juce::dsp::ProcessSpec&) noexcept
{
    // The memory is two channels whatever the spec says, so there is nothing to size.
    reset();
}

void IIRFilterPair::reset() noexcept
{
    for (auto& channel : memory)
        channel[0] = channel[1] = 0.0f;
}

// A bypassed block keeps its samples while the state runs on. Mono runs its channel through both
// sides; only the left one is written.
template <int order, bool bypassed>
void IIRFilterPair::run (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto* inLeft = input.getChannelPointer (0);
    const auto* inRight = input.getChannelPointer (input.getNumChannels() > 1 ? 1 : 0);
    auto* outLeft = output.getChannelPointer (0);
    auto* outRight = output.getNumChannels() > 1 ? output.getChannelPointer (1) : nullptr;
    auto filter = start<order>();

    for (size_t i = 0; i < output.getNumSamples(); ++i)
    {
        const auto y = filter.process (StereoFrame (inLeft[i], inRight[i]));

        if (! bypassed)
        {
            outLeft[i] = y.left();

            if (outRight != nullptr)
                outRight[i] = y.right();
        }
    }

    finish (filter);
}

void IIRFilterPair::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& input = context.getInputBlock();
    auto& output = context.getOutputBlock();

    if (output.getNumChannels() == 0)
        return;

    if (state->getFilterOrder() == 2)
        context.isBypassed ? run<2, true> (input, output) : run<2, false> (input, output);
    else
        context.isBypassed ? run<1, true> (input, output) : run<1, false> (input, output);
}
} // namespace zelk
