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

    auto& lowPass = filterChain.get<lowPassIndex>();
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    lowPass.setResonance (butterworthResonance);
    lowPassCutoff.store (apvts.getRawParameterValue (Params::ID_LOW_PASS_FREQ)->load());

    auto& highPass = filterChain.get<highPassIndex>();
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    highPass.setResonance (butterworthResonance);
    hiPassCutoff.store (apvts.getRawParameterValue (Params::ID_HI_PASS_FREQ)->load());

    // The filters learn the rate in prepare, so the clamped cutoffs are set once it is known.
    highPass.prepare (spec);
    lowPass.prepare (spec);
    lowPass.setCutoffFrequency (safeCutoff (lowPassCutoff.load(), sampleRate));
    highPass.setCutoffFrequency (safeCutoff (hiPassCutoff.load(), sampleRate));
}

void InputFilterVariable::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    filterChain.get<lowPassIndex>().setCutoffFrequency (safeCutoff (lowPassCutoff.load(), sampleRate));
    filterChain.get<highPassIndex>().setCutoffFrequency (safeCutoff (hiPassCutoff.load(), sampleRate));
    filterChain.process (context);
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
