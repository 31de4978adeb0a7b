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
    auto& highPass = filterChain.get<highPassIndex>();
    auto& lowPass = filterChain.get<lowPassIndex>();
    lowPass.setCutoffFrequency (safeCutoff (lowPassCutoff.load(), sampleRate));
    highPass.setCutoffFrequency (safeCutoff (hiPassCutoff.load(), sampleRate));

    if (context.isBypassed)
        return;

    // The chain's own arithmetic, high-pass then low-pass, sample by sample with the channels side
    // by side: each filter's recurrence is a chain of dependent operations, and running the four
    // of them together lets the processor overlap them. Same numbers as running the chain.
    const auto& input = context.getInputBlock();
    auto& output = context.getOutputBlock();
    const auto numChannels = static_cast<int> (output.getNumChannels());
    const auto numSamples = output.getNumSamples();

    if (numChannels == 2)
    {
        const auto* inLeft = input.getChannelPointer (0);
        const auto* inRight = input.getChannelPointer (1);
        auto* outLeft = output.getChannelPointer (0);
        auto* outRight = output.getChannelPointer (1);

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto left = highPass.processSample (0, inLeft[i]);
            const auto right = highPass.processSample (1, inRight[i]);
            outLeft[i] = lowPass.processSample (0, left);
            outRight[i] = lowPass.processSample (1, right);
        }
    }
    else
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* in = input.getChannelPointer (static_cast<size_t> (channel));
            auto* out = output.getChannelPointer (static_cast<size_t> (channel));

            for (size_t i = 0; i < numSamples; ++i)
                out[i] = lowPass.processSample (channel, highPass.processSample (channel, in[i]));
        }
    }

    highPass.snapToZero();
    lowPass.snapToZero();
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
