/*
 * Runs one of two prepared engines and, on a change of quality, both for a short while, blending
 * their outputs. A request only sets a value; process acts on it at the start of a block, once no
 * fade is under way. fadePosition counts the samples blended so far, and equal to fadeLength it
 * means that a single engine runs. prepare has to come first, since it sizes the copy buffer and
 * the fade.
 */
#include "dsp/QualitySwitch.h"

QualitySwitch::QualitySwitch()
    : engines { { TessunEngine { EngineQuality::standard }, TessunEngine { EngineQuality::high } } }
{
}

void QualitySwitch::setParameters (const TessunEngine::Settings& settings) noexcept
{
    for (auto& each : engines)
        each.setParameters (settings);
}

void QualitySwitch::prepare (const juce::dsp::ProcessSpec& spec, EngineQuality quality)
{
    for (const auto each : { EngineQuality::standard, EngineQuality::high })
        latencies[index (each)] = engine (each).prepare (spec);

    incoming.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize));
    fadeLength = SwitchCrossfade::lengthAt (spec.sampleRate);
    fadePosition = fadeLength;
    requested = running = previous = quality;
}

void QualitySwitch::jumpTo (EngineQuality quality) noexcept
{
    // If a fade towards this quality is under way, its engine already holds the current state, so
    // only the fade is cut short.
    if (quality != running)
        engine (quality).continueFrom (engine (running));

    requested = running = previous = quality;
    fadePosition = fadeLength;
}

void QualitySwitch::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();

    if (! isCrossfading() && requested != running)
    {
        previous = running;
        running = requested;
        // The state is handed over before either engine sees this block, so both start the fade
        // from the same point.
        engine (running).continueFrom (engine (previous));
        fadePosition = 0;
    }

    // A fadeLength of 0 also ends up here, so crossfade never divides by zero.
    if (! isCrossfading())
        return engine (running).process (context);

    crossfade (block, engine (previous), engine (running));
}

void QualitySwitch::crossfade (juce::dsp::AudioBlock<float>& block, TessunEngine& from, TessunEngine& to) noexcept
{
    // Both engines take the same input; the incoming one works on a copy.
    const auto numChannels = juce::jmin (block.getNumChannels(), static_cast<size_t> (incoming.getNumChannels()));
    const auto numSamples = block.getNumSamples();
    juce::dsp::AudioBlock<float> copy (incoming);
    // The block may not exceed the maximumBlockSize given to prepare, which sized this buffer.
    auto theirs = copy.getSubBlock (0, numSamples).getSubsetChannelBlock (0, numChannels);
    theirs.copyFrom (block);

    from.process (juce::dsp::ProcessContextReplacing<float> (block));
    to.process (juce::dsp::ProcessContextReplacing<float> (theirs));

    // A straight line from the old output to the new one: the two are the same sound, but for
    // their latency and their aliasing.
    const auto step = 1.0f / static_cast<float> (fadeLength);

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto* out = block.getChannelPointer (c);
        const auto* in = theirs.getChannelPointer (c);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // With a fadeLength of 480, the first sample gets 1/480 and the 480th gets 1; the rest
            // of that block stays at 1.
            const auto gain = juce::jmin (1.0f, static_cast<float> (fadePosition + static_cast<int> (i) + 1) * step);
            out[i] += gain * (in[i] - out[i]);
        }
    }

    fadePosition = juce::jmin (fadeLength, fadePosition + static_cast<int> (numSamples));
}

void QualitySwitch::reset() noexcept
{
    for (auto& each : engines)
        each.reset();

    // Drops a fade half done, but leaves requested alone: a switch still waiting begins at the
    // next process.
    fadePosition = fadeLength;
    previous = running;
}
