#pragma once

#include "dsp/zelk/IIRFilterPair.h"

namespace zelk
{
// First-order high-pass at 20 Hz: takes away the offset the asymmetric curves leave behind.
class DCFilter : public juce::dsp::ProcessorBase
{
public:
    ~DCFilter() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        *filter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderHighPass (spec.sampleRate, 20.0f);
        filter.prepare (spec);
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        filter.process (context);
    }

    void reset() override
    {
        filter.reset();
    }

    void continueFrom (const DCFilter& other) noexcept { filter.continueFrom (other.filter); }

    // Frame by frame inside a caller's loop: start() before the block, finish() after it.
    IIRFilterPair::Run<1> start() const noexcept { return filter.start<1>(); }
    void finish (IIRFilterPair::Run<1>& run) noexcept { filter.finish (run); }

private:
    IIRFilterPair filter;
};
} // namespace zelk
