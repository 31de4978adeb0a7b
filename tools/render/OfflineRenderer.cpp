#include "tools/render/OfflineRenderer.h"
#include "formats/presets/PresetFiles.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PluginState.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetState.h"
#include "presets/UserPresets.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/AudioInput.h"

#include <filesystem>

namespace OrlantRender
{
namespace
{
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;

        if (! a.exists() || ! b.exists())
            return false;

        std::error_code error;
        return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
    }

    // Loads a whole state into the processor, or refuses it with a line that starts with `what`
    // and leaves the processor as it was. A state read from a file must hold all its header
    // promises: the processor would read what is there of a broken copy.
    juce::Result loadState (const juce::MemoryBlock& state, juce::AudioProcessor& processor, const juce::String& what)
    {
        if (const auto loaded = PluginState::loadState (state.getData(), state.getSize(), processor, PluginState::ShortBlocks::refuse); ! loaded)
            return juce::Result::fail (what + " " + loaded.refusal);

        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        return juce::Result::ok();
    }
} // namespace

juce::Result loadStateFile (const juce::File& file, juce::AudioProcessor& processor)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read state " + quoted (file) + ": no such file");

    // Anything much larger than the biggest state the processor reads is not one.
    if (file.getSize() > PluginState::maxXmlBytes + 64)
        return juce::Result::fail (quoted (file) + " " + PluginState::notAState());

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return juce::Result::fail ("cannot read state " + quoted (file));

    // A VST3 preset carries the state as its component chunk.
    if (PresetFiles::Vst3::looksLikePreset (data))
    {
        juce::MemoryBlock state;

        if (const auto read = PresetFiles::Vst3::read (data, PresetFiles::Vst3::componentClassId(), state); read.failed())
            return juce::Result::fail (quoted (file) + " " + read.getErrorMessage());

        data.swapWith (state);
    }

    return loadState (data, processor, quoted (file));
}

juce::Result loadPreset (const Options& options, juce::AudioProcessor& processor)
{
    if (options.userPreset)
    {
        // Read again here: the file may have gone or changed since the command line was read.
        const auto loaded = UserPresets (processor).load (options.presetName);

        if (! loaded)
            return juce::Result::fail (loaded.error);

        const auto applied = PresetState::apply (loaded.state, processor);
        return applied.wasOk() ? applied : juce::Result::fail ("your preset '" + options.presetName + "' " + applied.getErrorMessage());
    }

    const auto presets = FactoryPresets::builtIn (processor);
    const auto* preset = FactoryPresets::find (presets, options.presetName);

    if (preset == nullptr)
        return juce::Result::fail ("no factory preset '" + options.presetName + "'");

    const auto applied = PresetState::apply (FactoryPresets::toState (*preset), processor);
    return applied.wasOk() ? applied : juce::Result::fail ("factory preset '" + preset->name + "' " + applied.getErrorMessage());
}

juce::Result prepareProcessor (juce::AudioProcessor& processor, const Options& options, double sampleRate, int numChannels)
{
    // In a host this is the message thread's work. A renderer thread does it holding the message
    // manager's lock, so that nothing the message thread runs for the processor (the parameter
    // tree's timer, the undo manager's listeners) runs beside a state being replaced.
    const juce::MessageManagerLock lock;

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the effect refuses " + juce::String (numChannels) + " channels");

    if (options.stateFile != juce::File())
        if (const auto loaded = loadStateFile (options.stateFile, processor); loaded.failed())
            return loaded;

    if (options.presetName.isNotEmpty())
        if (const auto loaded = loadPreset (options, processor); loaded.failed())
            return loaded;

    // The quality too: prepareToPlay then reports the latency that goes with it.
    applySettings (processor, options.settings);

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);
    return juce::Result::ok();
}

juce::Result render (const Options& options,
                     juce::AudioProcessor& processor,
                     RenderReport& report,
                     const ProgressCallback& progress,
                     const std::atomic<bool>* cancel)
{
    if (sameFile (options.input, options.output))
        return juce::Result::fail ("output " + quoted (options.output) + " is the input file; choose another name");

    AudioInput input;

    if (const auto opened = input.open (options.input); opened.failed())
        return opened;

    report.inputFormat = input.describeFormat();
    report.sampleRate = input.getSampleRate();
    report.numChannels = input.getNumChannels();
    report.numSamples = input.getNumFrames();

    if (const auto chosen = chooseOutputSpec (options, options.output, report.output); chosen.failed())
        return chosen;

    // The tool that made the input did not make the output.
    auto tags = input.getTags();
    tags.remove ("software");

    // The output folder is checked before any work is done.
    AudioFileWriter writer;

    if (const auto opened = writer.open (options.output, report.sampleRate, report.numChannels, report.output, tags, report.numSamples); opened.failed())
        return opened;

    if (const auto prepared = prepareProcessor (processor, options, report.sampleRate, report.numChannels); prepared.failed())
        return prepared;

    report.latencySamples = processor.getLatencySamples();

    // With compensation the first `latency` output samples are dropped and as many samples of
    // silence are fed after the input, so the output lines up with the input at equal length.
    const auto skip = static_cast<juce::int64> (options.compensateLatency ? report.latencySamples : 0);
    const auto totalIn = report.numSamples + skip;

    juce::AudioBuffer<float> buffer (report.numChannels, options.blockSize);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    juce::int64 written = 0;

    while (position < totalIn)
    {
        if (cancel != nullptr && cancel->load())
            return juce::Result::fail ("interrupted; nothing written");

        const auto length = static_cast<int> (juce::jmin (static_cast<juce::int64> (options.blockSize), totalIn - position));
        buffer.setSize (report.numChannels, length, false, false, true);
        buffer.clear();

        const auto fromFile = juce::jmin (static_cast<juce::int64> (length), report.numSamples - position);

        if (fromFile > 0)
            if (const auto read = input.read (buffer, position, static_cast<int> (fromFile)); read.failed())
                return read;

        processor.processBlock (buffer, midi);

        // Output sample n of the block is output sample position + n of the stream.
        const auto dropped = juce::jlimit (static_cast<juce::int64> (0), static_cast<juce::int64> (length), skip - position);
        const auto keep = static_cast<int> (length - dropped);

        if (keep > 0)
        {
            juce::AudioBuffer<float> kept (buffer.getArrayOfWritePointers(), report.numChannels, static_cast<int> (dropped), keep);

            if (! writer.write (kept, keep))
                return juce::Result::fail ("cannot write " + quoted (options.output) + " (disk full?)");

            written += keep;
        }

        position += length;

        if (progress)
            progress (static_cast<double> (position) / static_cast<double> (juce::jmax (static_cast<juce::int64> (1), totalIn)));
    }

    jassert (written == report.numSamples);
    juce::ignoreUnused (written);
    processor.releaseResources();

    report.clippedSamples = writer.getClippedSamples();
    report.peak = writer.getPeak();
    return writer.commit();
}
} // namespace OrlantRender
