#pragma once

#include "tools/render/SndFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace OrlantRender
{
// The sample rates a file may have to be rendered.
inline constexpr double minSampleRate = 8000.0;
inline constexpr double maxSampleRate = 384000.0;

// An audio file opened for rendering through libsndfile: WAV, RF64, W64, AIFF/AIFC, CAF, FLAC,
// Ogg Vorbis, Opus or MP3. open() refuses anything but one or two channels at 8 to 384 kHz, a
// file without frames, a stream whose length is unknown, and a WAV, RF64, W64 or AIFF file that
// holds fewer frames than its header promises (see PromisedLength.h). read() refuses a stream
// that ends or stops decoding before the frames its header promised, and a sample that is not a
// finite number. Each refusal is one line naming the file.
class AudioInput
{
public:
    AudioInput();
    ~AudioInput();

    juce::Result open (const juce::File& file);

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    juce::int64 getNumFrames() const noexcept { return numFrames; }

    // libsndfile's SF_FORMAT_... code of the file, and its name for people ("FLAC (24-bit PCM)").
    int getFormat() const noexcept { return format; }
    juce::String describeFormat() const { return SndFile::describe (format); }

    // The size of one frame in the file, or 0 where frames are compressed.
    int getBytesPerFrame() const noexcept { return SndFile::bytesPerFrame (format, numChannels); }

    // Title, artist, album... as libsndfile reads them (SndFile::readTags).
    const juce::StringPairArray& getTags() const noexcept { return tags; }

    // Reads numFrames frames, starting at frame `start`, into the start of the buffer, which has
    // the file's channel count and room for them. Frames are decoded some thousands ahead, so
    // small blocks cost no system call each; reading on from where the last read ended needs no
    // seek, which compressed streams do not all do exactly.
    juce::Result read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numFrames);

private:
    juce::Result damaged (juce::int64 presentFrames) const;
    juce::Result decodeFrom (juce::int64 frame);

    juce::File file;
    SndFile::Handle handle;
    int format = 0;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numFrames = 0;
    juce::StringPairArray tags;

    // Decoded frames [decodedStart, decodedStart + decodedFrames), interleaved; the decoder
    // stands at decoderPosition.
    juce::HeapBlock<float> decoded;
    juce::int64 decodedStart = 0;
    int decodedFrames = 0;
    juce::int64 decoderPosition = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioInput)
};
} // namespace OrlantRender
