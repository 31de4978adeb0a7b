#include "tools/render/AudioInput.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/WavFileWriter.h"

#include <gtest/gtest.h>

using namespace ToolTestSupport;
using Container = HandMadeFile::Container;

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 1000;

struct Format
{
    const char* name;
    Container container;
    int bits;
    bool floating;
    bool rf64 = false;
};

const Format formats[] {
    { "wav-pcm8", Container::wav, 8, false },
    { "wav-pcm16", Container::wav, 16, false },
    { "wav-pcm24", Container::wav, 24, false },
    { "wav-pcm32", Container::wav, 32, false },
    { "wav-float32", Container::wav, 32, true },
    { "wav-float64", Container::wav, 64, true },
    { "aiff16", Container::aiff, 16, false },
    { "aiff24", Container::aiff, 24, false },
    { "aiff32", Container::aiff, 32, false },
    { "rf64-pcm24", Container::wav, 24, false, true },
};

HandMadeFile specFor (const Format& format, int channels)
{
    HandMadeFile spec;
    spec.container = format.container;
    spec.channels = channels;
    spec.bits = format.bits;
    spec.floating = format.floating;
    spec.rf64 = format.rf64;
    return spec;
}

juce::String fileName (const Format& format, int channels, const juce::String& what)
{
    return juce::String (format.name) + "-" + juce::String (channels) + "ch-" + what + (format.container == Container::aiff ? ".aiff" : ".wav");
}

struct InputFixture : public TempFolderTest
{
    juce::File put (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // Renders the file in process; a refusal writes nothing and keeps an existing output.
    juce::String refusal (const juce::File& input)
    {
        const auto keep = folder.getChildFile ("keep.wav");
        keep.replaceWithText ("previous result");
        const auto before = listFolder (folder);

        OrlantRender::Options options;
        options.input = input;
        options.output = keep;
        VelmorSaturatorAudioProcessor processor;
        OrlantRender::RenderReport report;
        const auto result = OrlantRender::render (options, processor, report);

        EXPECT_TRUE (result.failed()) << input.getFileName();
        EXPECT_EQ (keep.loadFileAsString(), "previous result") << input.getFileName();
        EXPECT_EQ (listFolder (folder), before) << input.getFileName();
        return result.getErrorMessage();
    }
};
} // namespace

TEST_F (InputFixture, EveryReadableEncodingDecodesToTheSignal)
{
    for (const auto& format : formats)
        for (const auto channels : { 1, 2 })
        {
            const auto audio = makeSignal (channels, frames, rate);
            const auto file = put (fileName (format, channels, "whole"), specFor (format, channels).write (audio));

            OrlantRender::AudioInput input;
            const auto opened = input.open (file);
            ASSERT_TRUE (opened.wasOk()) << file.getFileName() << ": " << opened.getErrorMessage();
            EXPECT_EQ (input.getNumChannels(), channels);
            EXPECT_EQ (input.getSampleRate(), rate);
            ASSERT_EQ (input.getNumFrames(), frames);

            juce::AudioBuffer<float> decoded (channels, frames);
            ASSERT_TRUE (input.read (decoded, 0, frames).wasOk()) << file.getFileName();

            // Floats come back exactly; PCM within half a step of its grid.
            const auto step = format.floating ? 0.0f : 1.0f / static_cast<float> (juce::int64 { 1 } << (format.bits - 1));
            EXPECT_LE (maxDifference (decoded, audio), 0.5f * step + 1.0e-7f) << file.getFileName();
        }
}

TEST_F (InputFixture, DamagedFilesAreRefusedWithWhatTheHeaderPromisesAndWhatIsThere)
{
    constexpr int kept = 600;
    constexpr juce::int64 farBeyond = 100000000;

    for (const auto& format : formats)
        for (const auto channels : { 1, 2 })
        {
            const auto spec = specFor (format, channels);
            const auto audio = makeSignal (channels, frames, rate);
            size_t dataStart = 0;
            const auto whole = spec.write (audio, &dataStart);
            const auto frameBytes = static_cast<size_t> (spec.bytesPerFrame());

            auto lying = spec;
            lying.declaredFrames = farBeyond;

            struct Cut
            {
                const char* name;
                juce::MemoryBlock bytes;
                juce::int64 promised, present;
            };

            const Cut cuts[] {
                { "cut-between-frames", juce::MemoryBlock (whole.getData(), dataStart + kept * frameBytes), frames, kept },
                { "cut-mid-frame", juce::MemoryBlock (whole.getData(), dataStart + kept * frameBytes + frameBytes / 2), frames, kept },
                { "size-far-beyond-the-end", lying.write (audio), farBeyond, frames },
            };

            for (const auto& cut : cuts)
            {
                const auto file = put (fileName (format, channels, cut.name), cut.bytes);
                EXPECT_EQ (refusal (file), OrlantRender::quoted (file) + " is damaged: its header promises " + juce::String (cut.promised) + " frames but the file holds " + juce::String (cut.present));
            }
        }
}

TEST_F (InputFixture, OddFilesGetAClearAnswer)
{
    const auto audio = makeSignal (2, frames, rate);

    const auto with = [] (auto change)
    {
        HandMadeFile spec;
        change (spec);
        return spec;
    };

    auto poisoned = audio;
    poisoned.setSample (1, 123, std::numeric_limits<float>::quiet_NaN());

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String message;
    };

    const Case cases[] {
        { "zero-channels.wav", with ([] (auto& s)
                                     { s.channels = 0; })
                                   .write (audio),
          "has 0 channels; only mono and stereo files can be rendered" },
        { "three-channels.aiff", with ([] (auto& s)
                                       { s.container = Container::aiff; s.channels = 3; })
                                     .write (audio),
          "has 3 channels" },
        { "rate-1hz.wav", with ([] (auto& s)
                                { s.sampleRate = 1; })
                              .write (audio),
          "has a sample rate of 1 Hz; only 8000 to 384000 Hz can be rendered" },
        { "rate-0hz.aiff", with ([] (auto& s)
                                 { s.container = Container::aiff; s.sampleRate = 0; })
                               .write (audio),
          "has a sample rate of 0 Hz" },
        { "rate-4ghz.wav", with ([] (auto& s)
                                 { s.sampleRate = 0xffffffff; })
                               .write (audio),
          "has a sample rate of 4294967295 Hz" },
        { "rate-768khz.aiff", with ([] (auto& s)
                                    { s.container = Container::aiff; s.sampleRate = 768000; })
                                  .write (audio),
          "has a sample rate of 768000 Hz" },
        { "pcm12.wav", with ([] (auto& s)
                             { s.bits = 12; })
                           .write (audio),
          "holds 12-bit PCM samples, which cannot be read" },
        { "float16.wav", with ([] (auto& s)
                               { s.floating = true; })
                             .write (audio),
          "holds 16-bit float samples, which cannot be read" },
        { "mp3-in-wav.wav", with ([] (auto& s)
                                  { s.formatTag = 0x55; })
                                .write (audio),
          "holds samples encoded as WAV format 85, which cannot be read" },
        { "no-frames.wav", with ([] (auto&) {}).write (juce::AudioBuffer<float> (2, 0)), "holds no audio (0 frames)" },
        { "no-data-chunk.wav", with ([] (auto& s)
                                     { s.withData = false; })
                                   .write (audio),
          "holds no audio (0 frames)" },
        { "no-sound-chunk.aiff", with ([] (auto& s)
                                       { s.container = Container::aiff; s.withData = false; })
                                     .write (audio),
          "is damaged: its header promises 1000 frames but the file holds 0" },
        { "negative-frames.aiff", with ([] (auto& s)
                                        { s.container = Container::aiff; s.declaredFrames = 0xffffffff; })
                                      .write (audio),
          "is damaged: its header promises 4294967295 frames but the file holds 1000" },
        { "no-format-chunk.wav", with ([] (auto& s)
                                       { s.withFormat = false; })
                                     .write (audio),
          "is damaged: it has no format chunk" },
        { "rf64-negative-size.wav", with ([] (auto& s)
                                          { s.rf64 = true; s.declaredFrames = -1000000; })
                                        .write (audio),
          "is damaged: its data size is negative" },
        { "nan-sample.wav", with ([] (auto& s)
                                  { s.floating = true; s.bits = 32; })
                                .write (poisoned),
          "holds an unusable sample (infinite or not a number) at frame 123, channel 2" },
    };

    for (const auto& c : cases)
    {
        const auto message = refusal (put (c.name, c.bytes));
        EXPECT_TRUE (message.startsWith (OrlantRender::quoted (folder.getChildFile (c.name)) + " ")) << c.name << ": " << message;
        EXPECT_TRUE (message.contains (c.message)) << c.name << ": " << message;
    }
}

TEST_F (InputFixture, ACutTrailingChunkLeavesTheAudioWhole)
{
    // A metadata chunk after the audio, cut off: every promised frame is still there.
    const auto audio = makeSignal (2, frames, rate);
    juce::MemoryOutputStream bytes;
    bytes << HandMadeFile().write (audio);
    bytes.write ("LIST", 4);
    bytes.writeInt (100);
    bytes.write ("INFO", 4);

    OrlantRender::Options options;
    options.input = put ("trailing.wav", bytes.getMemoryBlock());
    options.output = folder.getChildFile ("out.wav");
    VelmorSaturatorAudioProcessor processor;
    OrlantRender::RenderReport report;
    const auto result = OrlantRender::render (options, processor, report);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (readAudio (options.output).buffer.getNumSamples(), frames);
}
