#include "dsp/TessunEngine.h"
#include "dsp/GlueCurves.h"
#include "dsp/GlueDetector.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"

#include <cstring>

namespace
{
float onePoleCoefficient (double seconds, double sampleRate)
{
    return static_cast<float> (std::exp (-1.0 / (seconds * sampleRate)));
}
} // namespace

TessunEngine::TessunEngine (juce::AudioProcessorValueTreeState& tree, VelmorSaturatorAudioProcessor& owner)
    : apvts (tree),
      processor (owner),
      inputFilter (tree),
      saturationProcessor (tree, *this)
{
    mixParam = apvts.getRawParameterValue (Params::ID_MIX);
    toneParam = apvts.getRawParameterValue (Params::ID_TONE);
    widthParam = apvts.getRawParameterValue (Params::ID_WIDTH);
    analogParam = apvts.getRawParameterValue (Params::ID_ANALOG);
    outputParam = apvts.getRawParameterValue (Params::ID_OUTPUT);

    // The shared coefficient set lives for the engine's life; blocks rewrite it in place.
    toneFilter.state = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, 2000.0f, 0.7f, 1.0f);
}

TessunEngine::~TessunEngine() = default;

std::array<std::pair<TessunEngine::Smoother*, std::atomic<float>*>, 5> TessunEngine::smootherBindings() noexcept
{
    return { { { &smoothedMix, mixParam },
               { &smoothedTone, toneParam },
               { &smoothedWidth, widthParam },
               { &smoothedAnalog, analogParam },
               { &smoothedOutput, outputParam } } };
}

void TessunEngine::setWetLatency (int samples)
{
    dryDelay.delaySamples = samples;
    processor.setLatencySamples (samples);
}

void TessunEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    dryBuffer.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize));
    glueScratch.setSize (3, static_cast<int> (spec.maximumBlockSize));
    wetRamp.assign (spec.maximumBlockSize, 0.0f);
    glueScratch.clear();
    sampleRate = spec.sampleRate;

    attackCoefficient = onePoleCoefficient (0.01, sampleRate);
    fastReleaseCoefficient = onePoleCoefficient (0.06, sampleRate);
    slowReleaseCoefficient = onePoleCoefficient (0.5, sampleRate);
    averageCoefficient = onePoleCoefficient (0.1, sampleRate);

    inputFilter.prepare (spec);
    saturationProcessor.prepare (spec);
    dryDelay.prepare (spec);
    toneFilter.prepare (spec);

    for (const auto& [smoother, param] : smootherBindings())
    {
        smoother->reset (sampleRate, 0.02);
        smoother->setCurrentAndTargetValue (param->load());
    }

    updateToneFilter (smoothedTone.getCurrentValue());
}

void TessunEngine::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto& block = context.getOutputBlock();
    const auto numSamples = block.getNumSamples();

    smoothedMix.setTargetValue (mixParam->load());
    smoothedWidth.setTargetValue (widthParam->load());
    smoothedAnalog.setTargetValue (analogParam->load());
    smoothedOutput.setTargetValue (outputParam->load());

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

    inputFilter.process (context);
    saturationProcessor.process (context);

    smoothedTone.setTargetValue (toneParam->load());
    smoothedTone.skip (static_cast<int> (numSamples));
    updateToneFilter (smoothedTone.getCurrentValue());
    toneFilter.process (context);

    applyGlue (block);
    applyMix (block);
    applyWidth (block);
    applyOutput (block);

    recoverFromNonFiniteOutput (block);
}

void TessunEngine::reset()
{
    inputFilter.reset();
    saturationProcessor.reset();
    toneFilter.reset();

    for (int c = 0; c < 2; ++c)
        gainReductionDb[c] = envelope[c] = averageEnvelope[c] = 0.0f;

    for (const auto& [smoother, param] : smootherBindings())
        smoother->setCurrentAndTargetValue (param->load());
}

void TessunEngine::updateToneFilter (float toneDb) noexcept
{
    // Written into the existing coefficient set: same numbers as makeHighShelf, no allocation.
    *toneFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate,
                                                                                 2000.0f,
                                                                                 0.7f,
                                                                                 juce::Decibels::decibelsToGain (toneDb));
}

void TessunEngine::applyGlue (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    auto* amounts = glueScratch.getWritePointer (0);

    if (smoothedAnalog.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            amounts[i] = smoothedAnalog.getNextValue();
    }
    else
    {
        // Settled at zero the stage is off and its detector stays frozen.
        if (smoothedAnalog.getTargetValue() <= 0.0f)
            return;

        std::fill (amounts, amounts + numSamples, smoothedAnalog.getTargetValue());
    }

    // The recurrences run sample by sample, both channels side by side; the logarithms and powers
    // between them run over whole blocks so they vectorise.
    const auto numChannels = static_cast<int> (juce::jmin (block.getNumChannels(), static_cast<size_t> (2)));

    if (numChannels == 0)
        return;

    float* samples[2] { block.getChannelPointer (0), block.getChannelPointer (numChannels > 1 ? 1 : 0) };
    float* levels[2] { glueScratch.getWritePointer (1), glueScratch.getWritePointer (2) };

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

    for (int c = 0; c < numChannels; ++c)
        GlueCurves::colourRun (samples[c], amounts, levels[c], numSamples);
}

float TessunEngine::softCeiling (float z) noexcept
{
    return GlueCurves::softCeiling (z);
}

void TessunEngine::applyMix (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), static_cast<size_t> (dryBuffer.getNumChannels()));
    const auto numSamples = block.getNumSamples();
    const auto smoothing = smoothedMix.isSmoothing();

    for (size_t i = 0; i < (smoothing ? numSamples : 0); ++i)
        wetRamp[i] = smoothedMix.getNextValue();

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto* out = block.getChannelPointer (c);
        const auto* dry = dryBuffer.getReadPointer (static_cast<int> (c));

        if (smoothing)
        {
            for (size_t i = 0; i < numSamples; ++i)
                out[i] = out[i] * wetRamp[i] + dry[i] * (1.0f - wetRamp[i]);
        }
        else
        {
            const auto w = smoothedMix.getTargetValue();

            for (size_t i = 0; i < numSamples; ++i)
                out[i] = out[i] * w + dry[i] * (1.0f - w);
        }
    }
}

void TessunEngine::applyWidth (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();

    if (block.getNumChannels() < 2)
    {
        smoothedWidth.skip (static_cast<int> (numSamples));
        return;
    }

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto smoothing = smoothedWidth.isSmoothing();
    const auto settled = smoothedWidth.getTargetValue();

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto s = smoothing ? smoothedWidth.getNextValue() : settled;
        const auto mid = (left[i] + right[i]) * 0.5f;
        const auto side = (left[i] - right[i]) * 0.5f * s;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

void TessunEngine::applyOutput (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! smoothedOutput.isSmoothing())
    {
        block.multiplyBy (juce::Decibels::decibelsToGain (smoothedOutput.getTargetValue()));
        return;
    }

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const auto gain = juce::Decibels::decibelsToGain (smoothedOutput.getNextValue());

        for (size_t c = 0; c < block.getNumChannels(); ++c)
            block.getChannelPointer (c)[i] *= gain;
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
