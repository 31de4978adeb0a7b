#pragma once

#include "dsp/zelk/StereoFrame.h"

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

    // Takes over another cascade's memories, so this one goes on where that one stands.
    void continueFrom (const SVFCascade& other) noexcept { std::copy (&other.state[0][0][0], &other.state[0][0][0] + 8, &state[0][0][0]); }

    // One filter's coefficients, as JUCE derives them from cutoff, resonance and rate.
    struct Coefficients
    {
        float g = 0.0f, h = 0.0f, R2 = 0.0f;
    };

    static Coefficients design (float cutoffHz, float resonance, double sampleRate) noexcept;

    // One filter of both channels, with their two states each.
    struct Filter
    {
        StereoFrame g, h, gR2; // gR2 = g + R2, which every sample needs
        StereoFrame s1, s2;

        // Returns the high-pass or the low-pass output of one frame.
        template <bool highPass>
        StereoFrame process (StereoFrame x) noexcept
        {
            const auto yHP = h * (x - s1 * gR2 - s2);
            const auto yBP = yHP * g + s1;
            s1 = yHP * g + yBP;
            const auto yLP = yBP * g + s2;
            s2 = yBP * g + yLP;
            return highPass ? yHP : yLP;
        }
    };

    // The cascade over one block, frame by frame, for a caller that runs it inside its own loop:
    // start() takes the states out, finish() snaps them and puts them back.
    struct Run
    {
        Filter highPass, lowPass;

        StereoFrame process (StereoFrame x) noexcept { return lowPass.process<false> (highPass.process<true> (x)); }
    };

    Run start() const noexcept;
    void finish (Run& run) noexcept;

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
