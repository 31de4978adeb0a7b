#pragma once

#include "dsp/zelk/StereoFrame.h"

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

    // Takes over another filter's memories (not its coefficients).
    void continueFrom (const IIRFilterPair& other) noexcept { std::copy (&other.memory[0][0], &other.memory[0][0] + 4, &memory[0][0]); }

    // The filter over one block, frame by frame, for a caller that runs it inside its own loop:
    // start() takes the coefficients and states out, finish() snaps the states and puts them back.
    // Transposed direct form II, both channels at once.
    template <int order>
    struct Run
    {
        StereoFrame b0, b1, b2, a1, a2;
        StereoFrame lv1, lv2;

        StereoFrame process (StereoFrame x) noexcept
        {
            const auto y = (x * b0) + lv1;

            if constexpr (order == 2)
            {
                lv1 = (x * b1) - (y * a1) + lv2;
                lv2 = (x * b2) - (y * a2);
            }
            else
            {
                lv1 = (x * b1) - (y * a1);
            }

            return y;
        }
    };

    template <int order>
    Run<order> start() const noexcept
    {
        jassert (state->getFilterOrder() == order);
        const auto* c = state->getRawCoefficients();
        return { StereoFrame (c[0]),
                 StereoFrame (c[1]),
                 StereoFrame (order == 2 ? c[2] : 0.0f),
                 StereoFrame (c[order == 2 ? 3 : 2]),
                 StereoFrame (order == 2 ? c[4] : 0.0f),
                 StereoFrame (memory[0][0], memory[1][0]),
                 StereoFrame (memory[0][1], memory[1][1]) };
    }

    template <int order>
    void finish (const Run<order>& run) noexcept
    {
        const float lv1[2] { run.lv1.left(), run.lv1.right() };
        const float lv2[2] { run.lv2.left(), run.lv2.right() };

        for (int channel = 0; channel < 2; ++channel)
        {
            memory[channel][0] = lv1[channel];
            juce::dsp::util::snapToZero (memory[channel][0]);

            if constexpr (order == 2)
            {
                memory[channel][1] = lv2[channel];
                juce::dsp::util::snapToZero (memory[channel][1]);
            }
        }
    }

private:
    template <int order, bool bypassed>
    void run (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept;

    float memory[2][2] {};
};
} // namespace zelk
