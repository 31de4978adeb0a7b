#pragma once

#include <juce_dsp/juce_dsp.h>

namespace zelk
{
// A topology-preserving state-variable high-pass followed by a low-pass of the same kind, for one
// or two channels: the coefficients, arithmetic and block-end snapping of JUCE's
// juce::dsp::StateVariableTPTFilter<float> pair run as a ProcessorChain, bit for bit. All four
// filter states stay in registers for the block and the channels run side by side.
class SVFCascade
{
public:
    void prepare (double sampleRate) noexcept;
    void setCutoffs (float highPassHz, float lowPassHz) noexcept;
    void setResonance (float newResonance) noexcept;

    void process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept;
    void reset() noexcept;

    // One filter's coefficients, as JUCE derives them from cutoff, resonance and rate.
    struct Coefficients
    {
        float g = 0.0f, h = 0.0f, R2 = 0.0f;
    };

    static Coefficients design (float cutoffHz, float resonance, double sampleRate) noexcept;

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    float resonance = 0.70710677f;
    float highPassCutoff = 1000.0f, lowPassCutoff = 1000.0f;
    Coefficients highPass, lowPass;

    // s1 and s2 of each channel, high-pass then low-pass.
    float state[2][2][2] {};
};
} // namespace zelk
