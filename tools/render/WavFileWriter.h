#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace OrlantRender
{
// Writes a WAV file through a temporary file beside the target, renamed over the target only by
// commit(): an interrupted or failed write never leaves a partial file under the target's name.
class WavFileWriter
{
public:
    WavFileWriter() = default;
    ~WavFileWriter();

    // 32 bits means IEEE float; 16 and 24 are fixed point.
    juce::Result open (const juce::File& target, double sampleRate, int numChannels, int bitsPerSample);

    // Writes the first numSamples of every channel. Samples beyond full scale are counted when
    // the format is fixed point (they clip there).
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);

    juce::Result commit();

    juce::int64 getClippedSamples() const noexcept { return clippedSamples; }
    float getPeak() const noexcept { return peak; }

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool fixedPoint = false;
    juce::int64 clippedSamples = 0;
    float peak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (WavFileWriter)
};

// Describes a file for messages: its path as given, in quotes.
juce::String quoted (const juce::File& file);
} // namespace OrlantRender
