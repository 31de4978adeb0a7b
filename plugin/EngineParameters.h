/*
 * Turns parameter IDs into pointers to the tree's atomics, then loads those and converts them to
 * the types the engine takes. The processor uses it in prepareToPlay and again before each chunk
 * in processBlock, so a change made on another thread is picked up at the next chunk. Each load is
 * atomic on its own but the set is not: a read during a state restore can mix old and new values.
 */
#pragma once

#include "dsp/TessunEngine.h"
#include "plugin/ParameterLayout.h"
#include "plugin/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The parameters that shape the sound and the quality, as the engine takes them: the tree's raw
// values, looked up once, read together once per block on the audio thread (atomic loads only).
class EngineParameters
{
public:
    // The tree must already hold these parameters, since an unknown ID gives a null pointer that
    // read would dereference, and it must outlive this object.
    explicit EngineParameters (juce::AudioProcessorValueTreeState& apvts)
        : saturation (apvts.getRawParameterValue (Params::ID_SATURATION)),
          oddEvenMix (apvts.getRawParameterValue (Params::ID_ODD_EVEN_MIX)),
          mode (apvts.getRawParameterValue (Params::ID_SATURATION_MODE)),
          lowPass (apvts.getRawParameterValue (Params::ID_LOW_PASS_FREQ)),
          hiPass (apvts.getRawParameterValue (Params::ID_HI_PASS_FREQ)),
          mix (apvts.getRawParameterValue (Params::ID_MIX)),
          tone (apvts.getRawParameterValue (Params::ID_TONE)),
          width (apvts.getRawParameterValue (Params::ID_WIDTH)),
          analog (apvts.getRawParameterValue (Params::ID_ANALOG)),
          output (apvts.getRawParameterValue (Params::ID_OUTPUT)),
          qualityIndex (apvts.getRawParameterValue (Params::ID_QUALITY))
    {
    }

    TessunEngine::Settings read() const noexcept
    {
        // Filled by position, so the order must match the fields of Settings.
        return { saturation->load(),
                 oddEvenMix->load(),
                 juce::roundToInt (mode->load()),
                 lowPass->load(),
                 hiPass->load(),
                 mix->load(),
                 tone->load(),
                 width->load(),
                 analog->load(),
                 output->load() };
    }

    EngineQuality quality() const noexcept { return ParameterLayout::qualityOf (qualityIndex->load()); }

private:
    const std::atomic<float>* saturation;
    const std::atomic<float>* oddEvenMix;
    const std::atomic<float>* mode;
    const std::atomic<float>* lowPass;
    const std::atomic<float>* hiPass;
    const std::atomic<float>* mix;
    const std::atomic<float>* tone;
    const std::atomic<float>* width;
    const std::atomic<float>* analog;
    const std::atomic<float>* output;
    const std::atomic<float>* qualityIndex;
};
