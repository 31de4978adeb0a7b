#include "dsp/InputFilterVariable.h"
#include "plugin/Params.h"

namespace
{
constexpr float butterworthResonance = 0.70710677f;
}

InputFilterVariable::InputFilterVariable (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree)
{
    apvts.addParameterListener (Params::ID_LOW_PASS_FREQ, this);
    apvts.addParameterListener (Params::ID_HI_PASS_FREQ, this);
}

InputFilterVariable::~InputFilterVariable()
{
    apvts.removeParameterListener (Params::ID_LOW_PASS_FREQ, this);
    apvts.removeParameterListener (Params::ID_HI_PASS_FREQ, this);
}

float InputFilterVariable::safeCutoff (float cutoffHz, double rate) noexcept
{
    return juce::jmin (cutoffHz, static_cast<float> (rate * 0.49));
}

void InputFilterVariable::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lowPassCutoff.store (apvts.getRawParameterValue (Params::ID_LOW_PASS_FREQ)->load());
    hiPassCutoff.store (apvts.getRawParameterValue (Params::ID_HI_PASS_FREQ)->load());

    // The filters learn the rate first, so the clamped cutoffs are set once it is known.
    filterChain.setResonance (butterworthResonance);
    filterChain.prepare (sampleRate);
    updateCutoffs();
}

void InputFilterVariable::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    updateCutoffs();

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
    filterChain.setCutoffs (safeCutoff (hiPassCutoff.load(), sampleRate), safeCutoff (lowPassCutoff.load(), sampleRate));
}

void InputFilterVariable::reset()
{
    filterChain.reset();
}

void InputFilterVariable::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == Params::ID_LOW_PASS_FREQ)
        lowPassCutoff.exchange (newValue);
    else if (parameterID == Params::ID_HI_PASS_FREQ)
        hiPassCutoff.exchange (newValue);
}
