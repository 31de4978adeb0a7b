/*
 * Renders go to a temporary WAV file that replaces the target only at the end. The calls run in
 * order: open() checks the target and creates the writer, write() appends blocks while updating
 * the peak and clip count, and commit() closes the file and moves it into place. A null writer
 * marks the states before a successful open() and after commit(), in which write() and commit()
 * both fail.
 */
#include "tools/render/WavFileWriter.h"

namespace OrlantRender
{
juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

WavFileWriter::~WavFileWriter()
{
    // Without commit the temporary file goes and the target stays as it was.
    writer.reset();
}

juce::Result WavFileWriter::open (const juce::File& targetFile, double sampleRate, int numChannels, int bitsPerSample)
{
    target = targetFile;
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::fail ("output folder " + quoted (folder) + " does not exist");

    if (target.isDirectory())
        return juce::Result::fail ("output " + quoted (target) + " is a folder");

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile());

    if (stream->failedToOpen())
        return juce::Result::fail ("cannot write to folder " + quoted (folder) + ": "
                                   + stream->getStatus().getErrorMessage().trim().toLowerCase());

    juce::WavAudioFormat wav;
    // The writer takes over the stream only on success. On failure the unique_ptr still owns it
    // and closes it, so release() must wait until after the null check.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels),
                                       bitsPerSample, {}, 0));

    if (writer == nullptr)
        return juce::Result::fail ("cannot write a " + juce::String (bitsPerSample) + "-bit WAV file with "
                                   + juce::String (numChannels) + " channels at " + juce::String (sampleRate) + " Hz");

    stream.release(); // the writer owns it now
    // At 32 bits the samples are floats, and values beyond 1.0 are stored unclipped.
    fixedPoint = bitsPerSample < 32;
    return juce::Result::ok();
}

bool WavFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr)
        return false;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            peak = juce::jmax (peak, magnitude);

            // Counts samples, not frames: 1.2 in both channels of one stereo frame adds 2, while
            // exactly 1.0 adds nothing.
            if (fixedPoint && magnitude > 1.0f)
                ++clippedSamples;
        }
    }

    return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

juce::Result WavFileWriter::commit()
{
    if (writer == nullptr)
        return juce::Result::fail ("nothing to write");

    // Flushed separately because destroying the writer returns no result to check.
    const auto flushed = writer->flush();
    writer.reset(); // writes the final header and closes the file

    if (! flushed || temporary->getFile().getSize() <= 0)
        return juce::Result::fail ("cannot finish writing " + quoted (temporary->getFile()) + " (disk full?)");

    // The writer is already closed here, which matters on Windows, where an open file generally
    // cannot be renamed.
    if (! temporary->overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + quoted (target) + " with the rendered file");

    return juce::Result::ok();
}
} // namespace OrlantRender
