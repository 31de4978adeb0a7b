#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace OrlantRender
{
// The sample rates a file may have to be rendered.
inline constexpr double minSampleRate = 8000.0;
inline constexpr double maxSampleRate = 384000.0;

// A WAV or AIFF file opened for rendering, trusted only as far as it was checked. Before any of
// JUCE's readers sees the file, its own chunks are walked: every format chunk must describe one
// or two channels at 8 to 384 kHz in a sample format that decodes (PCM of 8, 16, 24 or 32 bits,
// float of 32 or 64 bits), and the frames the header promises must all be in the file. Reading
// then checks that every byte asked for came from the file and that every sample is a finite
// number. Every refusal is one line naming the file and what is wrong with it.
class AudioInput
{
public:
    AudioInput();
    ~AudioInput();

    juce::Result open (const juce::File& file);

    double getSampleRate() const noexcept;
    int getNumChannels() const noexcept;
    juce::int64 getNumFrames() const noexcept;

    // Reads numFrames frames, starting at frame `start`, into the start of the buffer, which has
    // the file's channel count and room for them.
    juce::Result read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numFrames);

private:
    class CountingStream;

    juce::Result damaged (juce::int64 presentFrames) const;

    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    CountingStream* stream = nullptr; // owned by the reader
    int bytesPerFrame = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioInput)
};
} // namespace OrlantRender
