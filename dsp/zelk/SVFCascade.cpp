// Built with -ffp-contract=off (see dsp/CMakeLists.txt) so every product rounds on its own.
#include "dsp/zelk/SVFCascade.h"

namespace zelk
{
namespace
{
    inline void snapToZero (float& x) noexcept
    {
        if (! (x < -1.0e-8f || x > 1.0e-8f))
            x = 0.0f;
    }

    struct Filter
    {
        SVFCascade::Coefficients c;
        float gR2; // g + R2, which every sample needs
        float s1, s2;

        // Returns the high-pass and the low-pass output of one sample.
        template <bool highPass>
        float process (float x) noexcept
        {
            const auto yHP = c.h * (x - s1 * gR2 - s2);
            const auto yBP = yHP * c.g + s1;
            s1 = yHP * c.g + yBP;
            const auto yLP = yBP * c.g + s2;
            s2 = yBP * c.g + yLP;
            return highPass ? yHP : yLP;
        }
    };

    template <int numChannels>
    void run (const SVFCascade::Coefficients& hp, const SVFCascade::Coefficients& lp, float (&state)[2][2][2], const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
    {
        Filter highPass[numChannels], lowPass[numChannels];
        const float* in[numChannels];
        float* out[numChannels];

        for (int ch = 0; ch < numChannels; ++ch)
        {
            highPass[ch] = { hp, hp.g + hp.R2, state[ch][0][0], state[ch][0][1] };
            lowPass[ch] = { lp, lp.g + lp.R2, state[ch][1][0], state[ch][1][1] };
            in[ch] = input.getChannelPointer ((size_t) ch);
            out[ch] = output.getChannelPointer ((size_t) ch);
        }

        for (size_t i = 0; i < output.getNumSamples(); ++i)
            for (int ch = 0; ch < numChannels; ++ch)
                out[ch][i] = lowPass[ch].template process<false> (highPass[ch].template process<true> (in[ch][i]));

        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (auto* filter : { &highPass[ch], &lowPass[ch] })
            {
                snapToZero (filter->s1);
                snapToZero (filter->s2);
            }

            state[ch][0][0] = highPass[ch].s1;
            state[ch][0][1] = highPass[ch].s2;
            state[ch][1][0] = lowPass[ch].s1;
            state[ch][1][1] = lowPass[ch].s2;
        }
    }
} // namespace

SVFCascade::Coefficients SVFCascade::design (float cutoffHz, float resonance, double sampleRate) noexcept
{
    Coefficients c;
    c.g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate));
    c.R2 = static_cast<float> (1.0 / resonance);
    c.h = static_cast<float> (1.0 / (1.0 + c.R2 * c.g + c.g * c.g));
    return c;
}

void SVFCascade::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    update();
    reset();
}

void SVFCascade::setCutoffs (float highPassHz, float lowPassHz) noexcept
{
    // Two tangents per change, none for a block whose cutoffs stay put.
    if (highPassHz != highPassCutoff || lowPassHz != lowPassCutoff)
    {
        highPassCutoff = highPassHz;
        lowPassCutoff = lowPassHz;
        update();
    }
}

void SVFCascade::setResonance (float newResonance) noexcept
{
    resonance = newResonance;
    update();
}

void SVFCascade::update() noexcept
{
    highPass = design (highPassCutoff, resonance, sampleRate);
    lowPass = design (lowPassCutoff, resonance, sampleRate);
}

void SVFCascade::reset() noexcept
{
    std::fill (&state[0][0][0], &state[0][0][0] + 8, 0.0f);
}

void SVFCascade::process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
{
    if (output.getNumChannels() >= 2)
        run<2> (highPass, lowPass, state, input, output);
    else if (output.getNumChannels() == 1)
        run<1> (highPass, lowPass, state, input, output);
}
} // namespace zelk
