#include "dsp/TessunEngine.h"
#include "dsp/AutoGain.h"
#include "dsp/GlueCurves.h"
#include "dsp/GlueDetector.h"

#include <cstring>

namespace
{
float onePoleCoefficient (double seconds, double sampleRate)
{
    return static_cast<float> (std::exp (-1.0 / (seconds * sampleRate)));
}
} // namespace

TessunEngine::TessunEngine (EngineQuality engineQuality)
    : quality (engineQuality)
{
    // The shared coefficient set lives for the engine's life; blocks rewrite it in place.
    toneFilter.state = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, 2000.0f, 0.7f, 1.0f);
}

TessunEngine::~TessunEngine() = default;

std::array<std::pair<TessunEngine::Smoother*, float>, 5> TessunEngine::smootherBindings() noexcept
{
    return { { { &smoothedMix, settings.mix },
               { &smoothedTone, settings.toneDb },
               { &smoothedWidth, settings.width },
               { &smoothedAnalog, settings.analog },
               { &smoothedOutput, settings.outputDb } } };
}

void TessunEngine::setParameters (const Settings& newSettings) noexcept
{
    settings = newSettings;
    inputFilter.setCutoffs (settings.lowPassHz, settings.hiPassHz);
    saturationProcessor.setParameters ({ settings.saturation, settings.oddEvenMix, settings.mode, settings.channelMode });
}

float TessunEngine::getExactWetLatency (int mode) const noexcept
{
    return saturationProcessor.getExactLatency (mode) + glueLatency();
}

float TessunEngine::glueLatency() const noexcept
{
    return quality == EngineQuality::high ? glueUpsampler.getLatencyInSamples() + glueDownsampler.getLatencyInSamples() : 0.0f;
}

int TessunEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    dryBuffer.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize));
    scratch.setSize (3, static_cast<int> (spec.maximumBlockSize));
    scratch.clear();
    sampleRate = spec.sampleRate;

    attackCoefficient = onePoleCoefficient (0.01, sampleRate);
    fastReleaseCoefficient = onePoleCoefficient (0.06, sampleRate);
    slowReleaseCoefficient = onePoleCoefficient (0.5, sampleRate);
    averageCoefficient = onePoleCoefficient (0.1, sampleRate);

    if (quality == EngineQuality::high)
    {
        glueUpsampler.prepare (spec.maximumBlockSize);
        glueDownsampler.prepare (spec.maximumBlockSize);
        glueControlLag = juce::roundToInt (glueUpsampler.getLatencyInSamples());
        glueControls.setSize (3, glueControlLag + static_cast<int> (spec.maximumBlockSize));
        glueControls.clear();
        glueFactors.setSize (2, static_cast<int> (spec.maximumBlockSize));
    }

    inputFilter.prepare (spec);
    saturationProcessor.prepare (spec);
    toneFilter.prepare (spec);

    // The dry copy waits out the whole wet path, rounded to whole samples.
    dryDelay.prepare (spec);
    dryDelay.delaySamples = juce::roundToInt (saturationProcessor.getSharedLatency() + glueLatency());

    for (const auto& [smoother, value] : smootherBindings())
    {
        smoother->reset (sampleRate, 0.02);
        smoother->setCurrentAndTargetValue (value);
    }

    // The curve sits halfway through the oversampler's delay; the rest of the wet path's delay
    // lies between it and auto gain.
    autoGain.prepare (sampleRate, juce::roundToInt (saturationProcessor.getSharedLatency() * 0.5f + glueLatency()), saturationProcessor.getChannelModeInUse());
    autoGain.snap (autoGainMatrix (autoGain.getChannelMode()));

    updateToneFilter (smoothedTone.getCurrentValue());
    return dryDelay.delaySamples;
}

void TessunEngine::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numSamples = block.getNumSamples();

    smoothedMix.setTargetValue (settings.mix);
    smoothedWidth.setTargetValue (settings.width);
    smoothedAnalog.setTargetValue (settings.analog);
    smoothedOutput.setTargetValue (settings.outputDb);

    const auto& input = context.getInputBlock();
    const auto dryChannels = juce::jmin (static_cast<size_t> (dryBuffer.getNumChannels()), input.getNumChannels());

    for (size_t channel = 0; channel < dryChannels; ++channel)
        juce::FloatVectorOperations::copy (dryBuffer.getWritePointer (static_cast<int> (channel)),
                                           input.getChannelPointer (channel),
                                           static_cast<int> (numSamples));

    // The dry copy waits out the oversampler's latency so dry and wet meet in step.
    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
    auto dry = dryBlock.getSubBlock (0, numSamples);
    dryDelay.process (juce::dsp::ProcessContextReplacing<float> (dry));

    // The tone shelf's coefficients for this block are set before the wet path runs: the shelf
    // runs inside the saturation stage's output loop.
    smoothedTone.setTargetValue (settings.toneDb);
    smoothedTone.skip (static_cast<int> (numSamples));
    updateToneFilter (smoothedTone.getCurrentValue());

    // A change of the channels the curve works on starts here; until auto gain has blended its
    // gains along, the curve is asked for no other.
    autoGain.beginBlock (ChannelModes::forChannels (settings.channelMode, block.getNumChannels()));

    if (autoGain.isBlending())
    {
        saturationProcessor.setChannelMode (autoGain.getIncomingChannelMode());
        const auto parts = [] (AutoGainStage::Matrix matrix) noexcept
        { return SaturationProcessor::PartGains { matrix.gain + matrix.across, matrix.gain - matrix.across }; };

        saturationProcessor.setBlendGains (parts (autoGainMatrix (autoGain.getChannelMode())), parts (autoGainMatrix (autoGain.getIncomingChannelMode())));
    }

    // The input filters and the tone shelf run inside the saturation stage's host-rate loops,
    // frame by frame, so that their chains of dependent arithmetic overlap with the oversampler's
    // instead of following them.
    const auto bypassed = context.isBypassed;
    auto filters = inputFilter.start();
    auto tone = toneFilter.start<2>();

    saturationProcessor.process (
        context,
        [&] (zelk::StereoFrame x) noexcept
        { return bypassed ? x : filters.process (x); },
        [&] (zelk::StereoFrame y) noexcept
        {
            const auto toned = tone.process (y);
            return bypassed ? y : toned;
        });

    if (! bypassed)
        inputFilter.finish (filters);

    toneFilter.finish (tone);

    applyGlue (block);

    if (settings.autoGain != 0 || ! autoGain.isUnity())
        applyAutoGain (block);
    applyMixWidthAndOutput (block);

    recoverFromNonFiniteOutput (block);
}

void TessunEngine::reset() noexcept
{
    inputFilter.reset();
    saturationProcessor.reset();
    toneFilter.reset();
    glueUpsampler.reset();
    glueDownsampler.reset();
    glueControls.clear();

    for (int c = 0; c < 2; ++c)
        gainReductionDb[c] = envelope[c] = averageEnvelope[c] = 0.0f;

    for (const auto& [smoother, value] : smootherBindings())
        smoother->setCurrentAndTargetValue (value);

    autoGain.reset();
    autoGain.snap (autoGainMatrix (autoGain.getChannelMode()));
}

void TessunEngine::continueFrom (const TessunEngine& other) noexcept
{
    settings = other.settings;
    inputFilter.continueFrom (other.inputFilter);
    saturationProcessor.continueFrom (other.saturationProcessor);
    dryDelay.continueFrom (other.dryDelay);
    toneFilter.continueFrom (other.toneFilter);

    smoothedMix = other.smoothedMix;
    smoothedTone = other.smoothedTone;
    smoothedWidth = other.smoothedWidth;
    smoothedAnalog = other.smoothedAnalog;
    smoothedOutput = other.smoothedOutput;
    autoGain.continueFrom (other.autoGain);
    updateToneFilter (smoothedTone.getCurrentValue());

    for (int c = 0; c < 2; ++c)
    {
        gainReductionDb[c] = other.gainReductionDb[c];
        envelope[c] = other.envelope[c];
        averageEnvelope[c] = other.averageEnvelope[c];
    }

    glueUpsampler.reset();
    glueDownsampler.reset();
    glueControls.clear();
}

void TessunEngine::updateToneFilter (float toneDb) noexcept
{
    // Written into the existing coefficient set: same numbers as makeHighShelf, no allocation.
    *toneFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate,
                                                                                 2000.0f,
                                                                                 0.7f,
                                                                                 juce::Decibels::decibelsToGain (toneDb));
}

bool TessunEngine::measureGlue (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    const auto numChannels = static_cast<int> (juce::jmin (block.getNumChannels(), static_cast<size_t> (2)));
    auto* amounts = scratch.getWritePointer (0);

    if (smoothedAnalog.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            amounts[i] = smoothedAnalog.getNextValue();
    }
    else
    {
        // Settled at zero the stage is off and its detector stays frozen.
        if (smoothedAnalog.getTargetValue() <= 0.0f)
            return false;

        std::fill (amounts, amounts + numSamples, smoothedAnalog.getTargetValue());
    }

    if (numChannels == 0)
        return false;

    // The recurrences run sample by sample, both channels side by side; the logarithms and powers
    // between them run over whole blocks so they vectorise.
    const float* samples[2] { block.getChannelPointer (0), block.getChannelPointer ((size_t) numChannels - 1) };
    float* levels[2] { scratch.getWritePointer (1), scratch.getWritePointer (2) };

    GlueDetector::track ({ attackCoefficient, slowReleaseCoefficient, fastReleaseCoefficient, averageCoefficient },
                         envelope,
                         averageEnvelope,
                         samples,
                         numChannels,
                         amounts,
                         levels,
                         numSamples);

    for (int c = 0; c < numChannels; ++c)
        GlueCurves::targetRun (levels[c], amounts, numSamples);

    GlueDetector::smooth (gainReductionDb, amounts, levels, numChannels, numSamples);
    return true;
}

void TessunEngine::applyGlue (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    const auto active = measureGlue (block);
    const auto* amounts = scratch.getReadPointer (0);

    if (quality == EngineQuality::standard)
    {
        if (active)
            for (size_t c = 0; c < juce::jmin (block.getNumChannels(), static_cast<size_t> (2)); ++c)
                GlueCurves::colourRun (block.getChannelPointer (c), amounts, scratch.getReadPointer (1 + (int) c), numSamples);

        return;
    }

    // The pair runs whether or not the stage colours, so the wet path's delay never changes.
    const auto numChannels = static_cast<int> (juce::jmin (block.getNumChannels(), static_cast<size_t> (2)));

    if (numChannels == 0)
        return;

    // This block's controls go in behind the history; the colouring reads them that much later.
    const auto lag = glueControlLag;
    auto* delayedAmounts = glueControls.getWritePointer (0);
    auto anyAmount = active;

    if (active)
        std::copy (amounts, amounts + numSamples, delayedAmounts + lag);
    else
        std::fill (delayedAmounts + lag, delayedAmounts + lag + numSamples, 0.0f);

    for (int i = 0; i < lag; ++i)
        anyAmount = anyAmount || delayedAmounts[i] > 0.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* delayedGains = glueControls.getWritePointer (1 + c);

        if (active)
        {
            auto* gains = scratch.getWritePointer (1 + c);
            GlueCurves::reductionGainRun (gains, numSamples);
            std::copy (gains, gains + numSamples, delayedGains + lag);
        }

        // Each of the four rows of the 4x signal is coloured as a host-rate run, with the factors
        // of its host samples.
        const auto up = glueUpsampler.process (c, block.getChannelPointer ((size_t) c), numSamples);
        const auto down = glueDownsampler.getRows (c, numSamples);
        auto* linear = glueFactors.getWritePointer (0);
        auto* curve = glueFactors.getWritePointer (1);

        if (anyAmount)
            GlueCurves::colourFactorsRun (linear, curve, delayedAmounts, delayedGains, numSamples);

        for (size_t p = 0; p < up.size(); ++p)
        {
            if (anyAmount)
                GlueCurves::colourRunWithFactors (down[p], up[p], delayedAmounts, linear, curve, numSamples);
            else
                std::copy (up[p], up[p] + numSamples, down[p]);
        }

        std::copy (delayedGains + numSamples, delayedGains + numSamples + lag, delayedGains);
    }

    std::copy (delayedAmounts + numSamples, delayedAmounts + numSamples + lag, delayedAmounts);
    float* out[2] { block.getChannelPointer (0), block.getChannelPointer ((size_t) numChannels - 1) };
    glueDownsampler.process (out, numChannels, numSamples);
}

AutoGainStage::Matrix TessunEngine::autoGainMatrix (int channelMode) const noexcept
{
    if (settings.autoGain == 0)
        return {};

    const auto& tables = *SaturationModes::at (settings.mode).autoGain;
    const auto gainOf = [this] (const AutoGain::Table& table)
    { return juce::Decibels::decibelsToGain (AutoGain::decibels (table, settings.saturation, settings.oddEvenMix, settings.analog)); };

    if (! ChannelModes::at (channelMode).midSide)
        return { gainOf (tables.stereo), 0.0f };

    // Mid and side each take their own gain, gm and gs: L = gm M + gs S and R = gm M - gs S, that
    // is (gm + gs) / 2 of each channel and (gm - gs) / 2 of the other.
    const auto& pair = AutoGain::pairFor (tables, channelMode);
    const auto mid = gainOf (pair.mid);
    const auto side = gainOf (pair.side);
    return { 0.5f * (mid + side), 0.5f * (mid - side) };
}

void TessunEngine::applyAutoGain (juce::dsp::AudioBlock<float>& block) noexcept
{
    autoGain.process (block,
                      autoGainMatrix (autoGain.getChannelMode()),
                      autoGain.isBlending() ? autoGainMatrix (autoGain.getIncomingChannelMode()) : AutoGainStage::Matrix {},
                      scratch.getWritePointer (0),
                      scratch.getWritePointer (1));
}

float TessunEngine::softCeiling (float z) noexcept
{
    return GlueCurves::softCeiling (z);
}

void TessunEngine::applyMixWidthAndOutput (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());

    // Each value per sample index: its ramp while it moves, else its settled value.
    const auto fillRamp = [numSamples] (Smoother& smoother, float* ramp, auto&& toValue)
    {
        if (smoother.isSmoothing())
            for (int i = 0; i < numSamples; ++i)
                ramp[i] = toValue (smoother.getNextValue());
        else
            std::fill (ramp, ramp + numSamples, toValue (smoother.getTargetValue()));
    };

    const auto same = [] (float value)
    { return value; };
    auto* wet = scratch.getWritePointer (0);
    auto* width = scratch.getWritePointer (1);
    auto* gain = scratch.getWritePointer (2);
    fillRamp (smoothedMix, wet, same);
    fillRamp (smoothedOutput, gain, [] (float db)
              { return juce::Decibels::decibelsToGain (db); });

    // The three passes in one: dry/wet mix against the delayed dry copy, mid/side width, output.
    if (block.getNumChannels() >= 2 && dryBuffer.getNumChannels() >= 2)
    {
        fillRamp (smoothedWidth, width, same);
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (1);
        const auto* dryLeft = dryBuffer.getReadPointer (0);
        const auto* dryRight = dryBuffer.getReadPointer (1);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto l = left[i] * wet[i] + dryLeft[i] * (1.0f - wet[i]);
            const auto r = right[i] * wet[i] + dryRight[i] * (1.0f - wet[i]);
            const auto mid = (l + r) * 0.5f;
            const auto side = (l - r) * 0.5f * width[i];
            left[i] = (mid + side) * gain[i];
            right[i] = (mid - side) * gain[i];
        }

        return;
    }

    // One channel: width has nothing to act on, but its ramp keeps time.
    smoothedWidth.skip (numSamples);

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        auto* out = block.getChannelPointer (c);
        const auto* dry = dryBuffer.getReadPointer (juce::jmin (static_cast<int> (c), dryBuffer.getNumChannels() - 1));

        for (int i = 0; i < numSamples; ++i)
            out[i] = (out[i] * wet[i] + dry[i] * (1.0f - wet[i])) * gain[i];
    }
}

void TessunEngine::recoverFromNonFiniteOutput (juce::dsp::AudioBlock<float>& block) noexcept
{
    // A NaN or infinity from upstream would live on in every filter memory. One cheap scan of the
    // output (all-ones exponent bits) finds it; the block is silenced and every memory cleared,
    // so clean input sounds again from the next block. Finite input never takes this branch.
    juce::uint32 nonFinite = 0;

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            nonFinite |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
        }
    }

    if (nonFinite == 0)
        return;

    block.clear();
    reset();
    dryDelay.reset();
}
