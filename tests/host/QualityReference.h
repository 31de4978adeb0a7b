#pragma once

// What a hosted ORLANT is held to in either quality: its latency, and what orlant-render makes of
// the same input with the same values. Needs ORLANT_RENDER_PATH from the build.

#include "plugin/ParameterTable.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>

namespace QualityReference
{
inline float valueOf (EngineQuality quality)
{
    return quality == EngineQuality::high ? 1.0f : 0.0f;
}

// The latency a host must see in the quality: Standard's 4 samples, as always; High's what a
// processor prepared in it reports (a figure that follows the chain).
inline int latencyOf (EngineQuality quality, double rate, int blockSize)
{
    if (quality == EngineQuality::standard)
        return 4;

    VelmorSaturatorAudioProcessor processor;
    processor.apvts.getParameter (Params::ID_QUALITY)->setValueNotifyingHost (valueOf (quality));
    processor.prepareToPlay (rate, blockSize);
    return processor.getLatencySamples();
}

// orlant-render's output for the input, in blocks of blockSize, each value (plain units) given as
// its option and the quality as --quality; the renderer removes the latency itself. Empty, with
// the reason in error, when it fails.
inline juce::AudioBuffer<float> orlantRender (const juce::AudioBuffer<float>& input, double rate, int blockSize, const std::map<juce::String, float>& values, juce::String& error)
{
    const auto fail = [&error] (const juce::String& why)
    {
        error = why;
        return juce::AudioBuffer<float>();
    };

    const juce::TemporaryFile in (".wav"), out (".wav");
    {
        auto stream = std::make_unique<juce::FileOutputStream> (in.getFile());
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, static_cast<unsigned int> (input.getNumChannels()), 32, {}, 0));

        if (writer == nullptr)
            return fail ("cannot write " + in.getFile().getFullPathName());

        stream.release();
        writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
    }

    juce::StringArray command { ORLANT_RENDER_PATH, in.getFile().getFullPathName(), out.getFile().getFullPathName(), "--block", juce::String (blockSize) };

    // Whole numbers as such (the switch reads "0" and "1"), others with every digit a float has.
    for (const auto& [id, value] : values)
    {
        if (id == Params::ID_QUALITY)
            command.addArray ({ "--quality", ParameterTable::qualityOf (value) == EngineQuality::high ? "high" : "standard" });
        else
            command.addArray ({ "--" + id, value == std::floor (value) ? juce::String (static_cast<int> (value)) : juce::String (value, 9) });
    }

    juce::ChildProcess renderer;

    if (! renderer.start (command))
        return fail ("cannot start " ORLANT_RENDER_PATH);

    const auto said = renderer.readAllProcessOutput();

    if (! renderer.waitForProcessToFinish (60000) || renderer.getExitCode() != 0)
        return fail ("orlant-render failed: " + said);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out.getFile()));

    if (reader == nullptr)
        return fail ("cannot read orlant-render's output");

    juce::AudioBuffer<float> output (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&output, 0, output.getNumSamples(), 0, true, true);
    return output;
}

// The largest difference between a hosted render, which comes `latency` samples late, and the
// renderer's, which does not, from sample `from` of the renderer's to the end of the hosted one.
inline float largestDifference (const juce::AudioBuffer<float>& hosted, const juce::AudioBuffer<float>& rendered, int latency, int from)
{
    if (hosted.getNumChannels() != rendered.getNumChannels() || hosted.getNumSamples() != rendered.getNumSamples())
        return INFINITY;

    auto worst = 0.0f;

    for (int channel = 0; channel < hosted.getNumChannels(); ++channel)
        for (int i = from; i + latency < hosted.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (hosted.getSample (channel, i + latency) - rendered.getSample (channel, i)));

    return worst;
}
} // namespace QualityReference
