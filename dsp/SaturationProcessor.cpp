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
    const auto numOversampled = spec.maximumBlockSize * oversampling.getOversamplingFactor();
    driveRun.assign (numOversampled, 0.0f);

    if (quality == EngineQuality::high)
    {
        hardScratch.assign (2 * (numOversampled + 1), 0.0f);
        doubler.prepare();
        doubledDrive.assign (HalfBandDoubler::maxDoubledChunk, 0.0f);
    }

    lastMode = -1;

    // The wet path comes out this many whole samples late; the dry copy waits as long. The engine
    // adds what its own stages delay and rounds the sum.
    latencySamples = juce::roundToInt (oversampling.getLatencyInSamples());
    engine.setWetLatency (oversampling.getLatencyInSamples());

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
    const float* drive = nullptr;
    auto settled = 0.0f;

    if (smoothedSaturation.isSmoothing())
    {
        auto* ramp = driveRun.data();

        for (int i = 0; i < numOversampled; ++i)
        {
            const auto d = smoothedSaturation.getNextValue();
            ramp[i] = 0.9f * (d * d * d) + 0.1f;
        }

        drive = ramp;
    }
    else
    {
        const auto d = smoothedSaturation.getTargetValue();
        settled = 0.9f * (d * d * d) + 0.1f;
    }

    const auto entered = mode != lastMode;
    lastMode = mode;

    if (quality == EngineQuality::high && mode == SaturationCurves::hard)
    {
        // Coming from another mode, the history starts at this block's first input, so the first
        // output is the plain curve's.
        if (entered)
        {
            for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
            {
                const auto u = oversampled.getSample ((int) channel, 0) * SaturationCurves::hardGain (drive != nullptr ? drive[0] : settled, m);
                hardHistory[channel] = { u, SaturationCurves::HardAntiderivative::remainder (u) };
            }
        }

        return shapeHardAntialiased (oversampled, drive, settled, m);
    }

    if (quality == EngineQuality::high && mode == SaturationCurves::tube)
    {
        if (entered)
            doubler.reset();

        return shapeTubeDoubled (oversampled, drive, settled, m);
    }

    for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
    {
        if (drive != nullptr)
            SaturationCurves::processRun (mode, oversampled.getChannelPointer (channel), drive, numOversampled, m);
        else
            SaturationCurves::processRunAtDrive (mode, oversampled.getChannelPointer (channel), settled, numOversampled, m);
    }
}

void SaturationProcessor::shapeHardAntialiased (juce::dsp::AudioBlock<float>& oversampled, const float* drive, float h, float m) noexcept
{
    const auto numOversampled = static_cast<int> (oversampled.getNumSamples());

    for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
    {
        auto* samples = oversampled.getChannelPointer (channel);

        if (drive != nullptr)
            SaturationCurves::hardRunAntialiased (samples, drive, numOversampled, m, hardHistory[channel], hardScratch.data());
        else
            SaturationCurves::hardRunAntialiasedAtDrive (samples, h, numOversampled, m, hardHistory[channel], hardScratch.data());
    }
}

void SaturationProcessor::shapeTubeDoubled (juce::dsp::AudioBlock<float>& oversampled, const float* drive, float h, float m) noexcept
{
    doubler.process (oversampled, [&] (size_t offset, juce::dsp::AudioBlock<float> doubled)
                     {
                         const auto numDoubled = static_cast<int> (doubled.getNumSamples());

                         // A ramping drive keeps its pace: each oversampled step serves both
                         // doubled samples.
                         if (drive != nullptr)
                             for (int i = 0; i < numDoubled; ++i)
                                 doubledDrive[(size_t) i] = drive[(offset + (size_t) i) / 2];

                         for (size_t channel = 0; channel < doubled.getNumChannels(); ++channel)
                         {
                             if (drive != nullptr)
                                 SaturationCurves::processRun (SaturationCurves::tube, doubled.getChannelPointer (channel), doubledDrive.data(), numDoubled, m);
                             else
                                 SaturationCurves::processRunAtDrive (SaturationCurves::tube, doubled.getChannelPointer (channel), h, numDoubled, m);
                         } });
}

float SaturationProcessor::getExactLatency (int mode) const noexcept
{
    const auto factor = static_cast<float> (oversampling.getOversamplingFactor());
    auto latency = oversampling.getLatencyInSamples();

    if (quality == EngineQuality::high && mode == SaturationCurves::hard)
        latency += 0.5f / factor;

    if (quality == EngineQuality::high && mode == SaturationCurves::tube)
        latency += doubler.getLatencyInSamples() / factor;

    return latency;
}

void SaturationProcessor::reset()
{
    dcFilter.reset();
    oversampling.reset();
    doubler.reset();
    hardHistory = {};
    lastMode = -1;
}

float SaturationProcessor::calculateModeCompensation() const noexcept
{
    static constexpr float perMode[SaturationCurves::numModes] { 0.05f, 0.1f, 0.15f, 0.25f, 0.2f };
    const auto oddEven = oddEvenMixParam->load();
    return 1.0f + perMode[currentMode.load()] * (oddEven * oddEven);
}
