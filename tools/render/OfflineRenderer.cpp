#include "tools/render/OfflineRenderer.h"
#include "tools/render/WavFileWriter.h"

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

    juce::Result openInput (const juce::File& file, std::unique_ptr<juce::AudioFormatReader>& reader)
    {
        if (file.isDirectory())
            return juce::Result::fail ("cannot read " + quoted (file) + ": it is a folder");

        if (! file.existsAsFile())
            return juce::Result::fail ("cannot read " + quoted (file) + ": no such file");

        if (! file.hasReadAccess())
            return juce::Result::fail ("cannot read " + quoted (file) + ": permission denied");

        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);

        // Chooses by content, not by the file name's extension.
        for (auto* format : formats)
        {
            auto stream = std::make_unique<juce::FileInputStream> (file);

            if (stream->failedToOpen())
                return juce::Result::fail ("cannot read " + quoted (file) + ": "
                                           + stream->getStatus().getErrorMessage().trim().toLowerCase());

            reader.reset (format->createReaderFor (stream.get(), false));

            if (reader != nullptr)
            {
                stream.release();
                break;
            }
        }

        if (reader == nullptr)
            return juce::Result::fail ("cannot read " + quoted (file) + ": not a WAV or AIFF file");

        if (reader->numChannels != 1 && reader->numChannels != 2)
            return juce::Result::fail (quoted (file) + " has " + juce::String (reader->numChannels)
                                       + " channels; only mono and stereo files can be rendered");

        if (reader->sampleRate <= 0.0)
            return juce::Result::fail (quoted (file) + " has no valid sample rate");

        return juce::Result::ok();
    }
} // namespace

juce::Result loadStateFile (const juce::File& file, juce::AudioProcessor& processor)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read state " + quoted (file) + ": no such file");

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return juce::Result::fail ("cannot read state " + quoted (file));

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), static_cast<int> (data.getSize()));

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.getName()))
        return juce::Result::fail (quoted (file) + " is not a saved " + processor.getName() + " state");

    processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
    return juce::Result::ok();
}

juce::Result prepareProcessor (juce::AudioProcessor& processor, const Options& options, double sampleRate, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the effect refuses " + juce::String (numChannels) + " channels");

    if (options.stateFile != juce::File())
        if (const auto loaded = loadStateFile (options.stateFile, processor); loaded.failed())
            return loaded;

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

    std::unique_ptr<juce::AudioFormatReader> reader;

    if (const auto opened = openInput (options.input, reader); opened.failed())
        return opened;

    report.sampleRate = reader->sampleRate;
    report.numChannels = static_cast<int> (reader->numChannels);
    report.numSamples = reader->lengthInSamples;

    // The output folder is checked before any work is done.
    WavFileWriter writer;

    if (const auto opened = writer.open (options.output, report.sampleRate, report.numChannels, options.bitsPerSample); opened.failed())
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

        if (fromFile > 0 && ! reader->read (&buffer, 0, static_cast<int> (fromFile), position, true, true))
            return juce::Result::fail ("cannot read " + quoted (options.input) + " at sample " + juce::String (position));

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
    processor.releaseResources();

    report.clippedSamples = writer.getClippedSamples();
    report.peak = writer.getPeak();
    return writer.commit();
}
} // namespace OrlantRender
