#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace OrlantRender
{
// The sample rates a file may have to be rendered.
inline constexpr double minSampleRate = 8000.0;
inline constexpr double maxSampleRate = 384000.0;

// A WAV (RIFF or RF64) or AIFF/AIFC file opened for rendering, trusted only as far as it was
// checked. The file's chunks are walked and its samples decoded here, with every field bounded:
// JUCE's readers trust their headers (a bad one can divide by zero, read from an unset offset,
// or turn 12- and 64-bit samples into silence), and they fill whatever the file lacks with
// silence and report success. open() refuses anything but one or two channels at 8 to 384 kHz
// in PCM of 8, 16, 24 or 32 bits or float of 32 or 64 bits, a file without frames, and a header
// that promises more frames than the file holds. read() checks again that every byte was there
// and that every sample is a finite number. Each refusal is one line naming the file.
class AudioInput
{
public:
    AudioInput();
    ~AudioInput();

    juce::Result open (const juce::File& file);

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    juce::int64 getNumFrames() const noexcept { return numFrames; }

    // Reads numFrames frames, starting at frame `start`, into the start of the buffer, which has
    // the file's channel count and room for them.
    juce::Result read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numFrames);

    // How the samples are stored.
    struct Encoding
    {
        int bits = 0;
        bool floating = false;
        bool bigEndian = false;
        bool offsetBinary = false; // WAV's unsigned 8-bit samples
    };

private:
    juce::Result damaged (juce::int64 presentFrames) const;

    juce::File file;
    std::unique_ptr<juce::FileInputStream> stream;
    Encoding encoding;
    double sampleRate = 0.0;
    int numChannels = 0;
    int bytesPerFrame = 0;
    juce::int64 numFrames = 0;
    juce::int64 dataStart = 0;
    juce::HeapBlock<char> scratch;

    JUCE_DECLARE_NON_COPYABLE (AudioInput)
};
} // namespace OrlantRender
