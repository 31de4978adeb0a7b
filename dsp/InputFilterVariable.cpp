/*
 * Keeps two cutoffs in Hz and hands them, clamped to the sample rate, to one filter cascade, in
 * prepare() and again whenever process() or start() begins a block.
 */
#include "dsp/InputFilterVariable.h"

namespace
{
constexpr float butterworthResonance = 0.70710677f;
}

void InputFilterVariable::setCutoffs (float lowPassHz, float hiPassHz) noexcept
{
    lowPassCutoff = lowPassHz;
    hiPassCutoff = hiPassHz;
}

float InputFilterVariable::safeCutoff (float cutoffHz, double rate) noexcept
{
    // At 32 kHz a 20 kHz cutoff becomes 15680 Hz.
    return juce::jmin (cutoffHz, static_cast<float> (rate * 0.49));
}

void InputFilterVariable::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    // The filters learn the rate first, so the clamped cutoffs are set once it is known.
    filterChain.setResonance (butterworthResonance);
    filterChain.prepare (sampleRate);
    updateCutoffs();
}

void InputFilterVariable::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    updateCutoffs();

    // A bypassed block still updates the cutoffs, but its samples stay as they are.
    if (context.isBypassed)
        return;

    filterChain.process (context.getInputBlock(), context.getOutputBlock());
}

zelk::SVFCascade::Run InputFilterVariable::start() noexcept
{
    updateCutoffs();
    return filterChain.start();
}

void InputFilterVariable::finish (zelk::SVFCascade::Run& run) noexcept
{
    filterChain.finish (run);
}

void InputFilterVariable::updateCutoffs() noexcept
{
    // The high-pass goes first here, the reverse of setCutoffs(); both are floats, so a swap would
    // still compile.
    filterChain.setCutoffs (safeCutoff (hiPassCutoff, sampleRate), safeCutoff (lowPassCutoff, sampleRate));
}

void InputFilterVariable::reset()
{
    // The stored cutoffs and sample rate are kept.
    filterChain.reset();
}
