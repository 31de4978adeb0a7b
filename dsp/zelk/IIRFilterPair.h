#pragma once

#include <juce_dsp/juce_dsp.h>

namespace zelk
{
// A first- or second-order IIR filter for one or two channels sharing one coefficient set, with
// the arithmetic, state and block-end snapping of a juce::dsp::ProcessorDuplicator of
// juce::dsp::IIR::Filter<float>, bit for bit. Both channels run side by side with their states in
// registers, so the two recurrences overlap instead of running one after the other.
class IIRFilterPair
{
public:
    IIRFilterPair();

    // The shared coefficient set; write it in place to change both channels at once.
    juce::dsp::IIR::Coefficients<float>::Ptr state;

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void reset() noexcept;

private:
    float memory[2][2] {};
};
} // namespace zelk
