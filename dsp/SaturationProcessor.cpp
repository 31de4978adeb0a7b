#include "dsp/SaturationProcessor.h"
#include "dsp/SaturationCurves.h"
#include "dsp/TessunEngine.h"
#include "plugin/Params.h"

SaturationProcessor::SaturationProcessor (juce::AudioProcessorValueTreeState& tree, TessunEngine& owner)
    : apvts (tree),
      engine (owner)
{
    apvts.addParameterListener (Params::ID_SATURATION, this);
    apvts.addParameterListener (Params::ID_ODD_EVEN_MIX, this);
    apvts.addParameterListener (Params::ID_SATURATION_MODE, this);

    oddEvenMixParam = apvts.getRawParameterValue (Params::ID_ODD_EVEN_MIX);
    saturationParam = apvts.getRawParameterValue (Params::ID_SATURATION);
    modeParam = apvts.getRawParameterValue (Params::ID_SATURATION_MODE);
}

SaturationProcessor::~SaturationProcessor()
{
    apvts.removeParameterListener (Params::ID_SATURATION, this);
    apvts.removeParameterListener (Params::ID_ODD_EVEN_MIX, this);
    apvts.removeParameterListener (Params::ID_SATURATION_MODE, this);
}

int SaturationProcessor::modeFromValue (float value) noexcept
{
    return juce::jlimit (0, SaturationCurves::numModes - 1, juce::roundToInt (value));
}

void SaturationProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == Params::ID_SATURATION_MODE)
        currentMode.exchange (modeFromValue (newValue));
}

void SaturationProcessor::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    dcFilter.prepare (spec);
    oversampling.initProcessing (spec.maximumBlockSize);
    driveRun.assign (spec.maximumBlockSize * oversampling.getOversamplingFactor(), 0.0f);

    // The wet path comes out this many whole samples late; the dry copy waits as long.
    latencySamples = juce::roundToInt (oversampling.getLatencyInSamples());
    engine.setWetLatency (latencySamples);

    currentMode.store (modeFromValue (modeParam->load()));

    smoothedSaturation.reset (spec.sampleRate, 0.02);
    smoothedSaturation.setCurrentAndTargetValue (saturationParam->load());

    smoothedCompensation.reset (spec.sampleRate, 0.02);
    smoothedCompensation.setCurrentAndTargetValue (calculateModeCompensation());
}

void SaturationProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    process (
        context, [] (zelk::StereoFrame x) noexcept
        { return x; },
        [] (zelk::StereoFrame y) noexcept
        { return y; });
}

void SaturationProcessor::shape (juce::dsp::AudioBlock<float>& oversampled) noexcept
{
    smoothedSaturation.setTargetValue (saturationParam->load());
    const auto oddEven = oddEvenMixParam->load();
    const auto m = oddEven * oddEven;
    const auto mode = currentMode.load();

    // The drive ramps at the oversampled rate; both channels share each sample's drive.
    const auto numOversampled = static_cast<int> (oversampled.getNumSamples());

    if (smoothedSaturation.isSmoothing())
    {
        auto* drive = driveRun.data();

        for (int i = 0; i < numOversampled; ++i)
        {
            const auto d = smoothedSaturation.getNextValue();
            drive[i] = 0.9f * (d * d * d) + 0.1f;
        }

        for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
            SaturationCurves::processRun (mode, oversampled.getChannelPointer (channel), drive, numOversampled, m);
    }
    else
    {
        const auto d = smoothedSaturation.getTargetValue();

        for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
            SaturationCurves::processRunAtDrive (mode, oversampled.getChannelPointer (channel), 0.9f * (d * d * d) + 0.1f, numOversampled, m);
    }
}

void SaturationProcessor::reset()
{
    dcFilter.reset();
    oversampling.reset();
}

float SaturationProcessor::calculateModeCompensation() const noexcept
{
    static constexpr float perMode[SaturationCurves::numModes] { 0.05f, 0.1f, 0.15f, 0.25f, 0.2f };
    const auto oddEven = oddEvenMixParam->load();
    return 1.0f + perMode[currentMode.load()] * (oddEven * oddEven);
}
