#pragma once

#include "plugin/PluginProcessor.h"
#include "tools/render/RenderOptions.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

// Files and reference renders shared by the renderer's tests.
namespace ToolTestSupport
{
// A deterministic test signal: two sines and some noise, different per channel, peak about 0.8.
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double sampleRate);

enum class FileKind
{
    wavFloat,
    wav24,
    aiff24
};

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, FileKind kind = FileKind::wavFloat);

struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = false;
};

Audio readAudio (const juce::File& file);

// Files made and read through libsndfile, with its format codes (SF_FORMAT_...).
struct SoundFile
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int format = 0;
    juce::StringPairArray tags; // as SndFile::readTags names them
};

// Writes the buffer; false when libsndfile refuses the format or rate.
bool writeSoundFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int format, const juce::StringPairArray& tags = {});

// Reads the whole file; an empty buffer when libsndfile cannot.
SoundFile readSoundFile (const juce::File& file);

// Runs the signal through a fresh processor set up directly (not through the renderer): the
// settings go into the tree and the engine takes the quality before prepareToPlay, then blocks of
// blockSize. The result is the raw output, `extra` samples longer than the input (zeros are fed
// after it).
juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize, const std::vector<OrlantRender::ParameterSetting>& settings, int extra, EngineQuality quality = EngineQuality::standard);

// The latency the processor reports when prepared in this quality.
int latencyIn (EngineQuality quality, double sampleRate = 48000.0);

// Renders one file in process, as orlant-render IN OUT does, with the options changed by `change`.
juce::Result renderFile (const juce::File& input, const juce::File& output, const std::function<void (OrlantRender::Options&)>& change = {});

// Renders the input in process over an output in the folder that exists already, expecting a
// refusal that writes nothing and keeps that output; returns the refusal.
juce::String expectRefusal (const juce::File& folder, const juce::File& input);

// Largest absolute difference over the common channels and samples; sizes must match.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offsetInB = 0);

// Every file in the folder, hidden ones too.
juce::StringArray listFolder (const juce::File& folder);

// A fresh folder for each test, removed afterwards.
struct TempFolderTest : public ::testing::Test
{
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }
};

// A WAV or AIFF file written byte by byte, so that every header field can be chosen, and broken.
struct HandMadeFile
{
    enum class Container
    {
        wav,
        aiff
    };

    Container container = Container::wav;
    int channels = 2;
    int bits = 16;
    bool floating = false;
    juce::uint32 sampleRate = 48000;
    bool rf64 = false;               // WAV only: RF64, the data size in a "ds64" chunk
    juce::uint16 formatTag = 0;      // WAV only; 0: PCM (1) or float (3) as chosen
    juce::int64 declaredFrames = -1; // what the header promises; -1: the frames written
    bool withFormat = true;
    bool withData = true;

    int bytesPerFrame() const { return channels * bits / 8; }

    // The file's bytes with the audio's frames (channel c from the audio's channel c, or
    // silence); dataStart receives the offset of the first frame.
    juce::MemoryBlock write (const juce::AudioBuffer<float>& audio, size_t* dataStart = nullptr) const;
};

// Settings that move every stage away from its default.
const std::vector<OrlantRender::ParameterSetting>& busySettings();
} // namespace ToolTestSupport
