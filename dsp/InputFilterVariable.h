#pragma once

#include "dsp/zelk/SVFCascade.h"

#include <juce_dsp/juce_dsp.h>

// Band-limits the wet signal before saturation: 12 dB/octave high-pass, then low-pass.
class InputFilterVariable : public juce::dsp::ProcessorBase
{
public:
    InputFilterVariable() = default;
    ~InputFilterVariable() override = default;

    // The "lowPassFreq" and "hiPassFreq" values in Hz: before prepare, and once per block.
    void setCutoffs (float lowPassHz, float hiPassHz) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    void continueFrom (const InputFilterVariable& other) noexcept { filterChain.continueFrom (other.filterChain); }

    // For a caller that runs the filters frame by frame in its own loop: start() picks up the
    // cutoffs as process() does and takes the states out, finish() puts them back.
    zelk::SVFCascade::Run start() noexcept;
    void finish (zelk::SVFCascade::Run& run) noexcept;

    // The cutoff the filters really get: the design only holds below half the sample rate, so
    // cutoffs are kept a little under it. Nothing changes at 44.1 kHz and above.
    static float safeCutoff (float cutoffHz, double sampleRate) noexcept;

private:
    void updateCutoffs() noexcept;

    float lowPassCutoff = 20000.0f;
    float hiPassCutoff = 20.0f;

    // Butterworth TPT state-variable filters: the high-pass, then the low-pass.
    zelk::SVFCascade filterChain;
    double sampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE (InputFilterVariable)
};
