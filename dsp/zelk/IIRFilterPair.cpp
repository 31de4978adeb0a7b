// Built with -ffp-contract=off (see dsp/CMakeLists.txt) so every product rounds on its own.
#include "dsp/zelk/IIRFilterPair.h"

namespace zelk
{
namespace
{
    inline void snapToZero (float& x) noexcept
    {
        if (! (x < -1.0e-8f || x > 1.0e-8f))
            x = 0.0f;
    }

    // Transposed direct form II. A bypassed block keeps its samples while the state runs on.
    template <int order, bool bypassed, int numChannels>
    void run (const float* c, float (&memory)[2][2], const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
    {
        const auto b0 = c[0], b1 = c[1];
        const auto b2 = order == 2 ? c[2] : 0.0f;
        const auto a1 = c[order == 2 ? 3 : 2];
        const auto a2 = order == 2 ? c[4] : 0.0f;

        const float* in[numChannels];
        float* out[numChannels];
        float lv1[numChannels], lv2[numChannels];

        for (int ch = 0; ch < numChannels; ++ch)
        {
            in[ch] = input.getChannelPointer ((size_t) ch);
            out[ch] = output.getChannelPointer ((size_t) ch);
            lv1[ch] = memory[ch][0];
            lv2[ch] = memory[ch][1];
        }

        for (size_t i = 0; i < output.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto x = in[ch][i];
                const auto y = (x * b0) + lv1[ch];
                out[ch][i] = bypassed ? x : y;

                if constexpr (order == 2)
                {
                    lv1[ch] = (x * b1) - (y * a1) + lv2[ch];
                    lv2[ch] = (x * b2) - (y * a2);
                }
                else
                {
                    lv1[ch] = (x * b1) - (y * a1);
                }
            }
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            snapToZero (lv1[ch]);
            memory[ch][0] = lv1[ch];

            if constexpr (order == 2)
            {
                snapToZero (lv2[ch]);
                memory[ch][1] = lv2[ch];
            }
        }
    }

    template <int order, bool bypassed>
    void runChannels (const float* c, float (&memory)[2][2], const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
    {
        if (output.getNumChannels() >= 2)
            run<order, bypassed, 2> (c, memory, input, output);
        else if (output.getNumChannels() == 1)
            run<order, bypassed, 1> (c, memory, input, output);
    }
} // namespace

IIRFilterPair::IIRFilterPair()
    : state (new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 0.0f))
{
}

void IIRFilterPair::prepare (const juce::dsp::ProcessSpec&) noexcept
{
    reset();
}

void IIRFilterPair::reset() noexcept
{
    for (auto& channel : memory)
        channel[0] = channel[1] = 0.0f;
}

void IIRFilterPair::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& input = context.getInputBlock();
    auto& output = context.getOutputBlock();
    const auto* c = state->getRawCoefficients();
    const auto order = state->getFilterOrder();
    jassert (order == 1 || order == 2);

    if (order == 2)
        context.isBypassed ? runChannels<2, true> (c, memory, input, output) : runChannels<2, false> (c, memory, input, output);
    else
        context.isBypassed ? runChannels<1, true> (c, memory, input, output) : runChannels<1, false> (c, memory, input, output);
}
} // namespace zelk
