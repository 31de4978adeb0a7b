#include "dsp/SaturationProcessor.h"

SaturationProcessor::SaturationProcessor (EngineQuality quality)
    : treatments (treatmentsFor (quality))
{
}

SaturationProcessor::~SaturationProcessor() = default;

std::array<SaturationModes::Treatment, SaturationModes::count> SaturationProcessor::treatmentsFor (EngineQuality quality) noexcept
{
    std::array<Treatment, SaturationModes::count> result {};

    for (size_t i = 0; i < result.size(); ++i)
        result[i] = quality == EngineQuality::high ? SaturationModes::modes[i].highQuality : Treatment::plain;

    return result;
}

void SaturationProcessor::setParameters (const Settings& newSettings) noexcept
{
    settings = newSettings;
    currentMode = juce::jlimit (0, SaturationModes::count - 1, settings.mode);
}

void SaturationProcessor::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    dcFilter.prepare (spec);
    oversampling.initProcessing (spec.maximumBlockSize);
    const auto numOversampled = spec.maximumBlockSize * oversampling.getOversamplingFactor();
    driveRun.assign (numOversampled, 0.0f);

    const auto uses = [this] (Treatment treatment)
    { return std::find (treatments.begin(), treatments.end(), treatment) != treatments.end(); };

    if (uses (Treatment::antiderivative))
        antiderivativeScratch.assign (SaturationCurves::antiderivativeScratchSize (numOversampled), 0.0f);

    if (uses (Treatment::doubledRate))
    {
        doubler.prepare (numOversampled);
    }

    lastMode = -1;

    smoothedSaturation.reset (spec.sampleRate, 0.02);
    smoothedSaturation.setCurrentAndTargetValue (settings.saturation);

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
    const auto& mode = SaturationModes::modes[static_cast<size_t> (currentMode)];
    smoothedSaturation.setTargetValue (settings.saturation);
    const auto m = settings.oddEvenMix * settings.oddEvenMix;

    // The drive ramps at the oversampled rate; both channels share each sample's drive.
    const auto numOversampled = static_cast<int> (oversampled.getNumSamples());
    const float* drive = nullptr;
    auto settled = 0.0f;

    if (smoothedSaturation.isSmoothing())
    {
        auto* ramp = driveRun.data();

        for (int i = 0; i < numOversampled; ++i)
            ramp[i] = mode.drive (smoothedSaturation.getNextValue());

        drive = ramp;
    }
    else
    {
        settled = mode.drive (smoothedSaturation.getTargetValue());
    }

    const auto entered = currentMode != lastMode;
    lastMode = currentMode;

    switch (treatments[static_cast<size_t> (currentMode)])
    {
        case Treatment::antiderivative:
            return shapeThroughAntiderivative (oversampled, mode, drive, settled, m, entered);
        case Treatment::doubledRate:
            return shapeAtDoubledRate (oversampled, mode, drive, settled, m, entered);
        case Treatment::plain:
            return shapePlain (oversampled, mode, drive, settled, m);
    }
}

void SaturationProcessor::shapePlain (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m) noexcept
{
    const auto numOversampled = static_cast<int> (oversampled.getNumSamples());

    for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
    {
        if (drive != nullptr)
            mode.run.perSample (oversampled.getChannelPointer (channel), drive, numOversampled, m);
        else
            mode.run.atDrive (oversampled.getChannelPointer (channel), h, numOversampled, m);
    }
}

void SaturationProcessor::shapeThroughAntiderivative (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m, bool entered) noexcept
{
    const auto& run = *mode.antiderivative;
    const auto numOversampled = static_cast<int> (oversampled.getNumSamples());

    for (size_t channel = 0; channel < oversampled.getNumChannels(); ++channel)
    {
        auto* samples = oversampled.getChannelPointer (channel);

        // Coming from another mode, the history starts at this block's first input, so the first
        // output is the plain curve's.
        if (entered)
            antiderivativeHistory[channel] = run.startAt (samples[0], drive != nullptr ? drive[0] : h, m);

        if (drive != nullptr)
            run.perSample (samples, drive, numOversampled, m, antiderivativeHistory[channel], antiderivativeScratch.data());
        else
            run.atDrive (samples, h, numOversampled, m, antiderivativeHistory[channel], antiderivativeScratch.data());
    }
}

void SaturationProcessor::shapeAtDoubledRate (juce::dsp::AudioBlock<float>& oversampled, const SaturationModes::Mode& mode, const float* drive, float h, float m, bool entered) noexcept
{
    if (entered)
        doubler.reset();

    // Both rows of the doubled signal keep in step with the block, so each doubled sample takes
    // the drive of the oversampled sample it lies beside.
    doubler.process (oversampled, [&] (float* samples, int numSamples)
                     {
                         if (drive != nullptr)
                             mode.doubled->perSample (samples, drive, numSamples, m);
                         else
                             mode.doubled->atDrive (samples, h, numSamples, m); });
}

float SaturationProcessor::getExactLatency (int mode) const noexcept
{
    const auto factor = static_cast<float> (oversampling.getOversamplingFactor());
    const auto index = static_cast<size_t> (juce::jlimit (0, SaturationModes::count - 1, mode));

    switch (treatments[index])
    {
        case Treatment::antiderivative:
            return oversampling.getLatencyInSamples() + SaturationModes::antiderivativeLatency / factor;
        case Treatment::doubledRate:
            return oversampling.getLatencyInSamples() + doubler.getLatencyInSamples() / factor;
        case Treatment::plain:
            break;
    }

    return oversampling.getLatencyInSamples();
}

void SaturationProcessor::reset()
{
    dcFilter.reset();
    oversampling.reset();
    doubler.reset();
    antiderivativeHistory = {};
    lastMode = -1;
}

void SaturationProcessor::continueFrom (const SaturationProcessor& other) noexcept
{
    setParameters (other.settings);
    dcFilter.continueFrom (other.dcFilter);
    oversampling.continueFrom (other.oversampling);
    smoothedSaturation = other.smoothedSaturation;
    smoothedCompensation = other.smoothedCompensation;
    doubler.reset();
    lastMode = -1;
}

float SaturationProcessor::calculateModeCompensation() const noexcept
{
    const auto oddEven = settings.oddEvenMix;
    return 1.0f + SaturationModes::modes[static_cast<size_t> (currentMode)].compensation * (oddEven * oddEven);
}
