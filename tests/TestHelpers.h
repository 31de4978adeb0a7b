#pragma once

#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"
#include "tests/BufferChecks.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

namespace testing_helpers
{
inline void setParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* parameter = apvts.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline void setQuality (VelmorSaturatorAudioProcessor& processor, EngineQuality quality)
{
    setParameter (processor.apvts, Params::ID_QUALITY, quality == EngineQuality::high ? 1.0f : 0.0f);
}

inline float getParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    return apvts.getRawParameterValue (id)->load();
}

// Every parameter's normalised value, in host order.
inline std::vector<float> snapshot (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

inline juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate + 0.3 * c)));

    return buffer;
}

inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, juce::int64 seed = 1234)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

// Amplitude of the component at `frequency`, by correlation over [start, end).
inline double toneAmplitude (const float* samples, int start, int end, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;

    for (int i = start; i < end; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        re += samples[i] * std::cos (phase);
        im += samples[i] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / (end - start);
}

inline double gainDb (double out, double in)
{
    return 20.0 * std::log10 (out / in);
}

// Over the samples both have from their offsets on, or the first `maxLength` of them.
inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offsetA = 0, int offsetB = 0, int maxLength = std::numeric_limits<int>::max())
{
    auto worst = 0.0f;
    const auto length = juce::jmin (a.getNumSamples() - offsetA, b.getNumSamples() - offsetB, maxLength);

    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < length; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i + offsetA) - b.getSample (c, i + offsetB)));

    return worst;
}

// The largest sample-to-sample step over [start, end) of any channel.
inline float largestStep (const juce::AudioBuffer<float>& signal, int start, int end)
{
    auto largest = 0.0f;

    for (int c = 0; c < signal.getNumChannels(); ++c)
        for (int i = start + 1; i < end; ++i)
            largest = juce::jmax (largest, std::abs (signal.getSample (c, i) - signal.getSample (c, i - 1)));

    return largest;
}

// The largest step a switch from one chain to another may make over [start, end) of its output:
// the larger of the two chains' own largest steps there, plus what blending two outputs a few
// samples apart adds at the slope of a crossfade of fadeLength samples.
inline float allowedSwitchStep (const juce::AudioBuffer<float>& switched, const juce::AudioBuffer<float>& from, const juce::AudioBuffer<float>& to, int start, int end, int fadeLength)
{
    const auto ownSteps = juce::jmax (largestStep (from, start, end), largestStep (to, start, end));
    return ownSteps + 2.0f * switched.getMagnitude (start, end - start) / static_cast<float> (fadeLength);
}

// Engine settings for the shaping stages; everything else at the engine's neutral values.
inline TessunEngine::Settings shapingSettings (int mode, float saturation, float oddEven, float analog, int autoGain = 0, int channelMode = 0)
{
    TessunEngine::Settings settings;
    settings.mode = mode;
    settings.saturation = saturation;
    settings.oddEvenMix = oddEven;
    settings.analog = analog;
    settings.autoGain = autoGain;
    settings.channelMode = channelMode;
    return settings;
}

// Runs a stage in place over samples [start, start + length) of the buffer.
template <typename Stage>
void processRange (Stage& stage, juce::AudioBuffer<float>& buffer, int start, int length)
{
    juce::dsp::AudioBlock<float> block (buffer);
    auto range = block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));
    stage.process (juce::dsp::ProcessContextReplacing<float> (range));
}

// A processor as a host drives it: buses set, prepared, fed block by block.
struct Host
{
    explicit Host (int numChannels = 2, double rate = 48000.0, int blockSize = 512)
        : sampleRate (rate), maxBlock (blockSize)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
    }

    void set (const juce::String& id, float value) { setParameter (processor.apvts, id, value); }

    void prepare() { processor.prepareToPlay (sampleRate, maxBlock); }

    // Renders the whole buffer in place in blocks of `blockSize` (default: the prepared size).
    void render (juce::AudioBuffer<float>& buffer, int blockSize = 0)
    {
        blockSize = blockSize > 0 ? blockSize : maxBlock;
        juce::MidiBuffer midi;

        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            processor.processBlock (view, midi);
        }
    }

    VelmorSaturatorAudioProcessor processor;
    double sampleRate;
    int maxBlock;
};
} // namespace testing_helpers
