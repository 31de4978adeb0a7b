/*
 * Keeps the cascade's coefficients and its eight state values between blocks. Setters store
 * cutoffs or resonance and derive both filters' coefficients again through update; start copies
 * coefficients and states into a Run, which process advances frame by frame, and finish stores the
 * states back. A change made between start and finish therefore takes effect with the next start.
 */
#include "dsp/zelk/SVFCascade.h"

namespace zelk
{
SVFCascade::Run SVFCascade::start() const noexcept
{
    const auto filter = [this] (const Coefficients& c, int index) -> Filter
    {
        return { StereoFrame (c.g),
                 StereoFrame (c.h),
                 StereoFrame (c.g + c.R2),
                 StereoFrame (state[0][index][0], state[1][index][0]),
                 StereoFrame (state[0][index][1], state[1][index][1]) };
    };

    return { filter (highPass, 0), filter (lowPass, 1) };
}

// Index 0 is the high-pass and index 1 the low-pass, as in start; if the two methods disagreed,
// the filters would swap memories at every block boundary.
void SVFCascade::finish (Run& run) noexcept
{
    for (const auto& [filter, index] : { std::pair { &run.highPass, 0 }, std::pair { &run.lowPass, 1 } })
    {
        const float s1[2] { filter->s1.left(), filter->s1.right() };
        const float s2[2] { filter->s2.left(), filter->s2.right() };

        for (int ch = 0; ch < 2; ++ch)
        {
            state[ch][index][0] = s1[ch];
            state[ch][index][1] = s2[ch];
            juce::dsp::util::snapToZero (state[ch][index][0]);
            juce::dsp::util::snapToZero (state[ch][index][1]);
        }
    }
}

SVFCascade::Coefficients SVFCascade::design (float cutoffHz, float resonance, double sampleRate) noexcept
{
    Coefficients c;
    // Needs a cutoff below half the sample rate, where the tangent grows without bound. For 12000
    // Hz at 48000 Hz, g = tan(pi / 4) = 1; with resonance 0.7071, R2 = 1.4142 and h = 1 / (1 +
    // 1.4142 + 1) = 0.293.
    c.g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate));
    c.R2 = static_cast<float> (1.0 / resonance);
    c.h = static_cast<float> (1.0 / (1.0 + c.R2 * c.g + c.g * c.g));
    return c;
}

void SVFCascade::prepare (double newSampleRate) noexcept
{
    // The rate must be stored first, since update reads it.
    sampleRate = newSampleRate;
    update();
    reset();
}

void SVFCascade::setCutoffs (float highPassHz, float lowPassHz) noexcept
{
    // Two tangents per change, none for a block whose cutoffs stay put.
    if (highPassHz != highPassCutoff || lowPassHz != lowPassCutoff)
    {
        // The states are left alone, so a cutoff change does not restart the filters.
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
    if (output.getNumChannels() == 0)
        return;

    // Mono runs its channel through both sides; only the left one is written.
    const auto* inLeft = input.getChannelPointer (0);
    const auto* inRight = input.getChannelPointer (input.getNumChannels() > 1 ? 1 : 0);
    auto* outLeft = output.getChannelPointer (0);
    auto* outRight = output.getNumChannels() > 1 ? output.getChannelPointer (1) : nullptr;
    auto run = start();

    for (size_t i = 0; i < output.getNumSamples(); ++i)
    {
        const auto y = run.process (StereoFrame (inLeft[i], inRight[i]));
        outLeft[i] = y.left();

        if (outRight != nullptr)
            outRight[i] = y.right();
    }

    finish (run);
}
} // namespace zelk
