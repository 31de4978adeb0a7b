/*
 * Opens an audio file through libsndfile, checks that it can be rendered, and serves its frames as
 * planar floats from a block decoded ahead. open() must succeed before read(); it resets all
 * state, runs its checks from the file system down to the frame count, and keeps the handle only
 * when they all pass. read() copies from the decoded block and calls decodeFrom() whenever the
 * wanted frame lies outside it. The decoder's position is tracked separately from the block, so
 * reading straight through never seeks.
 */
#include "tools/render/AudioInput.h"
#include "tools/render/Console.h"
#include "tools/render/PromisedLength.h"

#include <optional>
#include <sndfile.h>

namespace OrlantRender
{
namespace
{
    // Also the capacity of the decoded block, which open() allocates as this many frames times the
    // channel count.
    constexpr int framesPerRead = 4096;
    constexpr const char* readableFormats = "WAV, RF64, W64, AIFF, CAF, FLAC, Ogg Vorbis, Opus or MP3";

    bool isReadable (int format)
    {
        // The mask leaves only the container and drops the sample type and byte order, so a listed
        // container passes whatever encoding it holds.
        switch (format & SF_FORMAT_TYPEMASK)
        {
            case SF_FORMAT_WAV:
            case SF_FORMAT_WAVEX:
            case SF_FORMAT_RF64:
            case SF_FORMAT_W64:
            case SF_FORMAT_AIFF:
            case SF_FORMAT_CAF:
            case SF_FORMAT_FLAC:
            case SF_FORMAT_OGG:
            case SF_FORMAT_MPEG:
                return true;
            default:
                return false;
        }
    }

    // The kind of file its first bytes announce, for a file libsndfile could not open.
    juce::String announcedFormat (juce::InputStream& in)
    {
        // Zeroed, so a file of only 4 to 11 bytes is compared against defined values. Comparison
        // is case-sensitive, which is what tells "RIFF" from the "riff" of W64.
        juce::uint8 head[12] = {};
        in.setPosition (0);

        if (in.read (head, sizeof (head)) < 4)
            return {};

        const auto starts = [&head] (const char* tag)
        { return std::memcmp (head, tag, std::strlen (tag)) == 0; };

        if (starts ("RIFF") || starts ("RF64"))
            return "WAV";
        if (starts ("riff"))
            return "W64";
        if (starts ("FORM"))
            return "AIFF";
        if (starts ("caff"))
            return "CAF";
        if (starts ("fLaC"))
            return "FLAC";
        if (starts ("OggS"))
            return "Ogg";
        // An MP3 without an ID3 tag starts with a frame header, whose first 11 bits are all set.
        // For example, 0xff 0xfb matches because 0xfb & 0xe0 is 0xe0.
        if (starts ("ID3") || (head[0] == 0xff && (head[1] & 0xe0) == 0xe0))
            return "MP3";
        return {};
    }

    juce::String hertz (double value)
    {
        // Whole rates print without decimals, 44100 as "44100", and others with three, 44100.5 as
        // "44100.500". The bound keeps the cast within the range of a 64-bit integer.
        return value == std::floor (value) && std::abs (value) < 1.0e15 ? juce::String (static_cast<juce::int64> (value))
                                                                        : juce::String (value, 3);
    }

    // libsndfile's texts read "Error : flac decoder lost sync."
    juce::String libraryReason (const juce::String& text)
    {
        auto reason = text.trim();

        // The prefix is 8 characters long. The example above comes out as "flac decoder lost
        // sync", ready to stand inside a longer sentence.
        if (reason.startsWith ("Error : "))
            reason = reason.substring (8);

        return reason.trimCharactersAtEnd (".").trim();
    }

    // Empty text gives an empty string, so callers can append the result without checking whether
    // there is a reason.
    juce::String inParentheses (const juce::String& text)
    {
        return text.isEmpty() ? juce::String() : " (" + text + ")";
    }
} // namespace

AudioInput::AudioInput() = default;
AudioInput::~AudioInput() = default;

juce::Result AudioInput::damaged (juce::int64 presentFrames) const
{
    return juce::Result::fail (quoted (file) + " is damaged: its header promises " + juce::String (numFrames) + " frames but the file holds " + juce::String (presentFrames));
}

juce::Result AudioInput::open (const juce::File& fileToOpen)
{
    // Everything from an earlier file goes first. A stale decodedFrames would let read() answer
    // with the previous file's samples, and decoderPosition must be 0 because a newly opened
    // stream stands at its first frame.
    handle.reset();
    format = 0;
    numFrames = 0;
    numChannels = 0;
    sampleRate = 0.0;
    decodedStart = 0;
    decodedFrames = 0;
    decoderPosition = 0;
    tags.clear();
    file = fileToOpen;
    const auto name = quoted (file);

    if (file.isDirectory())
        return juce::Result::fail ("cannot read " + name + ": it is a folder");

    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read " + name + ": no such file");

    if (! file.hasReadAccess())
        return juce::Result::fail ("cannot read " + name + ": permission denied");

    // A second stream on the same file, independent of libsndfile's: it supplies the system's own
    // error text, the first bytes for announcedFormat(), and the data for findShortfall().
    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return juce::Result::fail ("cannot read " + name + ": " + in.getStatus().getErrorMessage().trim().toLowerCase());

    SF_INFO info {};
    auto opened = SndFile::open (file, false, info);

    if (opened.handle == nullptr)
    {
        const auto announced = announcedFormat (in);

        if (announced.isEmpty())
            return juce::Result::fail ("cannot read " + name + ": not an audio file that can be read (" + readableFormats + ")");

        // libsndfile reports every MP3 it cannot open as a missing file.
        const auto reason = announced == "MP3" ? juce::String() : inParentheses (libraryReason (opened.error));
        return juce::Result::fail (name + " is damaged: it cannot be read as " + announced + reason);
    }

    // Stored before the check because describeFormat() reads the member.
    format = info.format;

    if (! isReadable (format))
        return juce::Result::fail ("cannot read " + name + ": it holds " + describeFormat() + ", not one of the formats that can be rendered (" + readableFormats + ")");

    if (info.channels != 1 && info.channels != 2)
        return juce::Result::fail (name + " has " + juce::String (info.channels) + " channels; only mono and stereo files can be rendered");

    if (! (info.samplerate >= minSampleRate && info.samplerate <= maxSampleRate))
        return juce::Result::fail (name + " has a sample rate of " + hertz (info.samplerate) + " Hz; only " + hertz (minSampleRate) + " to " + hertz (maxSampleRate) + " Hz can be rendered");

    // These must be set before the shortfall check, since getBytesPerFrame() works from the format
    // and the channel count.
    numChannels = info.channels;
    sampleRate = info.samplerate;
    numFrames = info.frames;

    if (const auto shortfall = findShortfall (in, getBytesPerFrame()); shortfall.isNotEmpty())
        return juce::Result::fail (name + " is damaged: " + shortfall);

    // An Ogg stream states its length only on its last page.
    if (numFrames < 0 || numFrames == SF_COUNT_MAX)
        return juce::Result::fail (name + " is damaged: its end is missing, so its length is unknown");

    if (numFrames == 0)
        return juce::Result::fail (name + " holds no audio (0 frames)");

    tags = SndFile::readTags (opened.handle.get());
    // At most 4096 * 2 = 8192 floats. They are left uninitialised, as read() looks only at the
    // decodedFrames that decodeFrom() has filled.
    decoded.allocate (static_cast<size_t> (framesPerRead * numChannels), false);
    // Moved last, so a failed open() leaves the handle null; until here the local variable closes
    // the file on each early return.
    handle = std::move (opened.handle);
    return juce::Result::ok();
}

// Replaces the decoded block with one that starts at the given frame. On success it holds at least
// one frame, which read() relies on to make progress.
juce::Result AudioInput::decodeFrom (juce::int64 frame)
{
    // The block is marked empty before anything can fail, so a failed seek leaves no old samples
    // filed under the new start.
    decodedStart = frame;
    decodedFrames = 0;

    if (frame != decoderPosition)
    {
        if (sf_seek (handle.get(), frame, SEEK_SET) != frame)
            return damaged (frame);

        decoderPosition = frame;
    }

    // The last block is shorter: in a file of 10000 frames, decoding from 8192 asks for 1808.
    // Asking for no more than the header promised makes any shorter result a sign of damage.
    const auto wanted = static_cast<int> (juce::jmin (static_cast<juce::int64> (framesPerRead), numFrames - frame));

    if (wanted <= 0)
        return damaged (frame);

    // Only the MP3 decoder talks on stderr.
    std::optional<QuietLibraries> quiet;

    // The optional lives until the function returns, so the silence covers the decoding call below
    // and ends by itself on every path.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        quiet.emplace();

    // A negative count is treated as no frames, which keeps the position and the block's range
    // valid.
    decodedFrames = juce::jmax (0, static_cast<int> (sf_readf_float (handle.get(), decoded, wanted)));
    decoderPosition += decodedFrames;

    // The stream ended, or stopped decoding, before the frames its header promised.
    if (decodedFrames < wanted)
    {
        const auto stop = frame + decodedFrames;

        // Separates a decoder that reported an error, whose reason is passed on, from a stream
        // that simply ended early, for which the two frame counts say enough.
        if (sf_error (handle.get()) != SF_ERR_NO_ERROR)
            return juce::Result::fail (quoted (file) + " is damaged: decoding stops after frame " + juce::String (stop) + " of " + juce::String (numFrames) + inParentheses (libraryReason (SndFile::errorText (handle.get()))));

        return damaged (stop);
    }

    return juce::Result::ok();
}

// With blocks of 512 frames read in order, the first call decodes 4096 frames and the next seven
// are served from memory. On failure the buffer may already be partly filled.
juce::Result AudioInput::read (juce::AudioBuffer<float>& buffer, juce::int64 start, int framesToRead)
{
    jassert (handle != nullptr && buffer.getNumChannels() == numChannels && buffer.getNumSamples() >= framesToRead);
    jassert (start >= 0 && start + framesToRead <= numFrames);

    for (int done = 0; done < framesToRead;)
    {
        const auto frame = start + done;

        // The block's range excludes its end. Reading 512 frames from 4000 takes 96 from the block
        // at 0, then decodes from 4096 for the remaining 416.
        if (frame < decodedStart || frame >= decodedStart + decodedFrames)
            if (const auto decodedAhead = decodeFrom (frame); decodedAhead.failed())
                return decodedAhead;

        const auto offset = static_cast<int> (frame - decodedStart);
        const auto frames = juce::jmin (framesToRead - done, decodedFrames - offset);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = buffer.getWritePointer (channel, done);
            // Starts at this channel's sample within the wanted interleaved frame; the loop then
            // steps by whole frames.
            const auto* in = decoded.get() + offset * numChannels + channel;

            for (int i = 0; i < frames; ++i)
            {
                out[i] = in[i * numChannels];

                // Checked as each sample is copied, so the message can name the exact place.
                // Frames count from 0 and channels from 1.
                if (! std::isfinite (out[i]))
                    return juce::Result::fail (quoted (file) + " holds an unusable sample (infinite or not a number) at frame " + juce::String (frame + i) + ", channel " + juce::String (channel + 1));
            }
        }

        done += frames;
    }

    return juce::Result::ok();
}
} // namespace OrlantRender
