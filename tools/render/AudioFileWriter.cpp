/*
 * Buffers planar float blocks as interleaved frames and hands them to libsndfile in batches of
 * 4096, as 32-bit fixed point for 16 and 24-bit output and as floats for the rest. The calls run
 * open(), then write() any number of times, then commit(), which flushes the last partial batch,
 * closes the file and moves it over the target. The library handle doubles as the state: it is
 * null before a successful open() and after commit(), and both write() and commit() refuse to work
 * without it.
 */
#include "tools/render/AudioFileWriter.h"

#include <sndfile.h>

namespace OrlantRender
{
namespace
{
    constexpr int framesPerWrite = 4096;

    // The container and sample type as one libsndfile code. Only WAV has a large-file variant
    // here, and the two Ogg formats ignore the depth because their codec takes its place.
    int libraryFormat (const OutputSpec& spec, bool beyond4GB)
    {
        const auto depth = spec.bitsPerSample == 16 ? SF_FORMAT_PCM_16 : (spec.bitsPerSample == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);

        switch (spec.format)
        {
            case OutputFormat::wav:
                return (beyond4GB ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | depth;
            case OutputFormat::flac:
                return SF_FORMAT_FLAC | depth;
            case OutputFormat::vorbis:
                return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            case OutputFormat::opus:
                return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        }

        return 0;
    }

    // Full scale is 2^(bits-1), the step readers divide by, so a sample comes back within half a
    // step; beyond full scale it clips to the largest code. Handed to libsndfile as 32-bit ints,
    // which it shifts down to the file's size exactly.
    int toFixedPoint (float sample, int bits) noexcept
    {
        const auto scale = static_cast<double> (juce::int64 { 1 } << (bits - 1));
        // Rounding is done in double, so scaling a float adds no error of its own. At 16 bits the
        // scale is 32768: 0.5 becomes 16384, -1.0 becomes -32768, and 1.0 would become 32768, so
        // it is limited to 32767.
        const auto code = juce::jlimit (-scale, scale - 1.0, std::round (static_cast<double> (sample) * scale));
        // Moves the code to the top of the int, multiplying rather than shifting because codes can
        // be negative. At 16 bits the factor is 65536, so 16384 becomes 1073741824, and -32768
        // lands exactly on the smallest int.
        return static_cast<int> (code) * (1 << (32 - bits));
    }
} // namespace

AudioFileWriter::AudioFileWriter() = default;

// The handle is closed while the temporary file object still exists, because some systems refuse
// to delete a file that is open.
AudioFileWriter::~AudioFileWriter()
{
    // Without commit the temporary file goes and the target stays as it was.
    handle.reset();
}

juce::Result AudioFileWriter::open (const juce::File& targetFile, double sampleRate, int channels, const OutputSpec& spec, const juce::StringPairArray& tags, juce::int64 expectedFrames)
{
    target = targetFile;
    numChannels = channels;
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::fail ("output folder " + quoted (folder) + " does not exist");

    if (target.isDirectory())
        return juce::Result::fail ("output " + quoted (target) + " is a folder");

    if (const auto rate = checkOutputRate (spec, sampleRate); rate.failed())
        return rate;

    // Sits in the target's own folder, so the final replacement is a rename within one volume
    // rather than a copy.
    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);

    // Created here first for the system's own words when the folder refuses it.
    if (juce::FileOutputStream probe (temporary->getFile()); probe.failedToOpen())
        return juce::Result::fail ("cannot write to folder " + quoted (folder) + ": " + probe.getStatus().getErrorMessage().trim().toLowerCase());

    SF_INFO info {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = channels;
    // WAV's sizes are 32-bit; a megabyte is left for the header and the tags.
    const auto dataBytes = expectedFrames * channels * spec.bitsPerSample / 8;
    // The limit is 4293918719 bytes. For stereo 24-bit audio at 6 bytes a frame, RF64 starts at
    // 715653120 frames, a little over four hours at 48 kHz. With expectedFrames left at 0 the file
    // is plain WAV.
    info.format = libraryFormat (spec, dataBytes > 0xffffffffLL - (1 << 20));
    auto opened = SndFile::open (temporary->getFile(), true, info);

    if (opened.handle == nullptr)
        return juce::Result::fail ("cannot write " + describe (spec) + " with " + juce::String (channels) + " channels at " + juce::String (info.samplerate) + " Hz: " + opened.error.trim());

    handle = std::move (opened.handle);

    // A float WAV's PEAK chunk holds the time it was written: the same render would differ.
    sf_command (handle.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    // Tags go in before the first frame is handed over, so they can be stored ahead of the audio.
    SndFile::writeTags (handle.get(), tags);
    // This one value selects the path in write() and flush(), and only the matching buffer gets
    // room. Stereo 24-bit output sizes integers to 8192 values and leaves floats empty; float and
    // lossy output do the reverse.
    fixedPointBits = isLossy (spec.format) || spec.bitsPerSample == 32 ? 0 : spec.bitsPerSample;
    const auto pendingSize = static_cast<size_t> (framesPerWrite * channels);
    integers.resize (fixedPointBits != 0 ? pendingSize : 0);
    floats.resize (fixedPointBits != 0 ? 0 : pendingSize);
    pendingFrames = 0;
    return juce::Result::ok();
}

// The buffer must hold at least the channel count given to open() and numSamples samples in each.
// A true result means the frames were accepted, though up to 4095 of them may still wait in memory
// for a later call or for commit().
bool AudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (handle == nullptr)
        return false;

    // Levels are measured on the incoming floats, before conversion limits them, so the peak can
    // exceed 1.0.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            peak = juce::jmax (peak, magnitude);

            if (fixedPointBits != 0 && magnitude > 1.0f)
                ++clippedSamples;
        }
    }

    for (int done = 0; done < numSamples;)
    {
        // Takes what fits in the current batch. With 4000 frames pending and 512 arriving, 96
        // complete the batch, it is flushed, and the other 416 start the next one.
        const auto frames = juce::jmin (numSamples - done, framesPerWrite - pendingFrames);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel, done);
            // Where this channel's first sample goes in the interleaved batch; its later samples
            // follow numChannels apart.
            const auto first = static_cast<size_t> (pendingFrames * numChannels + channel);

            for (int i = 0; i < frames; ++i)
            {
                const auto index = first + static_cast<size_t> (i * numChannels);

                if (fixedPointBits != 0)
                    integers[index] = toFixedPoint (samples[i], fixedPointBits);
                else
                    floats[index] = samples[i];
            }
        }

        pendingFrames += frames;
        done += frames;

        if (pendingFrames == framesPerWrite && ! flush())
            return false;
    }

    return true;
}

// Hands over the pending frames, a full batch from write() or the remainder from commit(). An
// empty batch counts as success, and a short count from libsndfile counts as failure.
bool AudioFileWriter::flush()
{
    const auto frames = pendingFrames;
    pendingFrames = 0;

    if (frames == 0)
        return true;

    const auto written = fixedPointBits != 0 ? sf_writef_int (handle.get(), integers.data(), frames)
                                             : sf_writef_float (handle.get(), floats.data(), frames);
    return written == frames;
}

juce::Result AudioFileWriter::commit()
{
    if (handle == nullptr)
        return juce::Result::fail ("nothing to write");

    // Closing writes the final header and the encoders' last pages.
    const auto flushed = flush();
    // release() gives up ownership, so the handle is not closed a second time on destruction. The
    // close runs even when the flush failed, and its result matters because buffered data may
    // reach the disk only now.
    const auto closed = sf_close (handle.release()) == 0;

    if (! flushed || ! closed || temporary->getFile().getSize() <= 0)
        return juce::Result::fail ("cannot finish writing " + quoted (temporary->getFile()) + " (disk full?)");

    // Reached only once the file is closed and not empty, so until this point the existing target
    // is untouched.
    if (! temporary->overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + quoted (target) + " with the rendered file");

    return juce::Result::ok();
}
} // namespace OrlantRender
