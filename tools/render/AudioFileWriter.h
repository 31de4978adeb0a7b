#pragma once

#include "tools/render/Console.h"
#include "tools/render/OutputFormat.h"
#include "tools/render/SndFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace OrlantRender
{
// Writes an audio file through libsndfile into a temporary file beside the target, renamed over
// the target only by commit(): an interrupted or failed write never leaves a partial file under
// the target's name.
class AudioFileWriter
{
public:
    AudioFileWriter();
    ~AudioFileWriter();

    // Tags (title, artist...; see SndFile::readTags) are written where the format holds them.
    // A WAV file that will pass 4 GB (by expectedFrames) is written as RF64.
    juce::Result open (const juce::File& target, double sampleRate, int numChannels, const OutputSpec& spec, const juce::StringPairArray& tags = {}, juce::int64 expectedFrames = 0);

    // Writes the first numSamples of every channel. Samples beyond full scale are counted when
    // the format is fixed point (they clip there). Frames are handed to libsndfile some
    // thousands at a time, so small blocks cost no system call each.
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);

    juce::Result commit();

    juce::int64 getClippedSamples() const noexcept { return clippedSamples; }
    float getPeak() const noexcept { return peak; }

private:
    bool flush();

    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    SndFile::Handle handle;
    int numChannels = 0;
    int fixedPointBits = 0; // 0: float or lossy, written as floats
    juce::int64 clippedSamples = 0;
    float peak = 0.0f;
    std::vector<float> floats; // interleaved frames not yet handed over, as floats
    std::vector<int> integers; // or as 32-bit fixed point
    int pendingFrames = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioFileWriter)
};
} // namespace OrlantRender
