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

private:
    IIRFilterPair filter;
};
} // namespace zelk
