#pragma once

#include "tools/render/RenderOptions.h"

#include <atomic>
#include <functional>

namespace OrlantRender
{
struct RenderReport
{
    juce::String inputFormat; // "FLAC (24-bit PCM)"
    OutputSpec output;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    int latencySamples = 0;
    juce::int64 clippedSamples = 0;
    float peak = 0.0f;
};

// Called now and then with the fraction done, 0 to 1.
using ProgressCallback = std::function<void (double)>;

// Renders options.input into options.output through the processor, which is set up here
// (layout, state, parameters, prepareToPlay), in the format chooseOutputSpec picks, with the
// input's tags. Streams block by block, so files of any length fit. When cancel becomes true the
// render stops and nothing is written. On a thread other than the message thread, the message
// loop must run meanwhile (BatchRenderer::run does): the setup takes the message manager's lock.
juce::Result render (const Options& options,
                     juce::AudioProcessor& processor,
                     RenderReport& report,
                     const ProgressCallback& progress = {},
                     const std::atomic<bool>* cancel = nullptr);

// Checks that a state file (or a VST3 preset) holds a whole state this processor reads, then
// loads it.
juce::Result loadStateFile (const juce::File& file, juce::AudioProcessor& processor);

// Loads the preset options.presetName names, a factory preset or one of the user's, as presets
// load: the view and the quality stay as they are.
juce::Result loadPreset (const Options& options, juce::AudioProcessor& processor);

// Sets the processor up for mono or stereo at the given rate and block size, with the settings
// applied before prepareToPlay so nothing ramps at the start; under the message manager's lock.
juce::Result prepareProcessor (juce::AudioProcessor& processor, const Options& options, double sampleRate, int numChannels);
} // namespace OrlantRender
