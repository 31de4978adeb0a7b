/*
 * Checks what the renderer's input reader makes of sound files: good ones must decode to the
 * signal they were written from, and damaged or unsuitable ones must be refused with a message
 * that says why. The fixture's inputs are built from a HandMadeFile spec, whose header fields can
 * be set to disagree with the audio behind them; put writes the bytes to the temporary folder, and
 * the file then goes to AudioInput, to a full render, or through refusal. The last test needs no
 * temporary folder: it replays a corpus folder against a table of expected answers.
 */
#include "tools/render/AudioInput.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/render/Console.h"
#include "tools/render/OfflineRenderer.h"

#include <gtest/gtest.h>

using namespace ToolTestSupport;
using Container = HandMadeFile::Container;

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 1000;

// One encoding for the table-driven tests. The same row feeds the writer's spec, the file name and
// the decoding tolerance, so its bits and floating flag must describe what is really stored.
struct Format
{
    const char* name;
    Container container;
    int bits;
    bool floating;
    // Defaulted so that a row need only mention it when it is set; an RF64 row still uses
    // Container::wav.
    bool rf64 = false;
};

// The first two tests run each row in mono and in stereo, so a row added here is covered for
// decoding and for all three kinds of damage without further code.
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

// Copies the row into a fresh spec and leaves the other fields, such as the declared frame count,
// at their defaults. The header therefore tells the truth until a test changes it.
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

// Builds names such as "wav-pcm16-2ch-whole.wav". Encoding, channel count and variant all take
// part, so no two cases in a test share a file and a failure message names its case by the file
// alone.
juce::String fileName (const Format& format, int channels, const juce::String& what)
{
    return juce::String (format.name) + "-" + juce::String (channels) + "ch-" + what + (format.container == Container::aiff ? ".aiff" : ".wav");
}

struct InputFixture : public TempFolderTest
{
    // Writes the bytes as they are, and returns the file so that the call can stand inside another
    // one.
    juce::File put (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    juce::String refusal (const juce::File& input) const { return expectRefusal (folder, input); }
};
} // namespace

TEST_F (InputFixture, EveryReadableEncodingDecodesToTheSignal)
{
    for (const auto& format : formats)
        for (const auto channels : { 1, 2 })
        {
            // A new reader is opened for each file below, so no state can carry over from one
            // encoding to the next.
            const auto audio = makeSignal (channels, frames, rate);
            const auto file = put (fileName (format, channels, "whole"), specFor (format, channels).write (audio));

            OrlantRender::AudioInput input;
            const auto opened = input.open (file);
            ASSERT_TRUE (opened.wasOk()) << file.getFileName() << ": " << opened.getErrorMessage();
            EXPECT_EQ (input.getNumChannels(), channels);
            EXPECT_EQ (input.getSampleRate(), rate);
            // Fatal, unlike the two checks above it, because the read below asks for exactly this
            // many frames.
            ASSERT_EQ (input.getNumFrames(), frames);

            juce::AudioBuffer<float> decoded (channels, frames);
            ASSERT_TRUE (input.read (decoded, 0, frames).wasOk()) << file.getFileName();

            // Floats come back exactly; PCM within half a step of its grid.
            const auto step = format.floating ? 0.0f : 1.0f / static_cast<float> (juce::int64 { 1 } << (format.bits - 1));
            // For 16 bits a step is 1/32768, so an error up to about 1.5e-5 passes; for 8 bits it
            // is 1/128, so 0.0039 passes. The shift is done in 64 bits because 1 << 31, needed for
            // 32-bit PCM, does not fit an int. The added 1e-7 leaves room for float rounding.
            EXPECT_LE (maxDifference (decoded, audio), 0.5f * step + 1.0e-7f) << file.getFileName();
        }
}

TEST_F (InputFixture, DamagedFilesAreRefusedWithWhatTheHeaderPromisesAndWhatIsThere)
{
    constexpr int kept = 600;
    // Large enough to lie far past the end of the file, yet still within a 32-bit size field: the
    // widest frame here, stereo float64, takes 16 bytes, which makes 1.6e9 bytes.
    constexpr juce::int64 farBeyond = 100000000;

    for (const auto& format : formats)
        for (const auto channels : { 1, 2 })
        {
            const auto spec = specFor (format, channels);
            const auto audio = makeSignal (channels, frames, rate);
            // Filled in by write with the offset of the first audio byte. The cuts are measured
            // from there, so they stay right whatever the length of the container's header.
            size_t dataStart = 0;
            const auto whole = spec.write (audio, &dataStart);
            const auto frameBytes = static_cast<size_t> (spec.bytesPerFrame());

            // Only the declared length differs from the honest spec. The audio written is still
            // the full 1000 frames, which is why this case expects `frames` as the number present.
            auto lying = spec;
            lying.declaredFrames = farBeyond;

            struct Cut
            {
                const char* name;
                juce::MemoryBlock bytes;
                juce::int64 promised, present;
            };

            // In 16-bit stereo a frame is 4 bytes, so the first cut keeps 2400 bytes of audio and
            // the second 2402. Both must count as 600 frames, as a part of a frame is not a frame.
            // In 8-bit mono half a frame rounds down to 0 bytes, and the two cuts are the same.
            const Cut cuts[] {
                { "cut-between-frames", juce::MemoryBlock (whole.getData(), dataStart + kept * frameBytes), frames, kept },
                { "cut-mid-frame", juce::MemoryBlock (whole.getData(), dataStart + kept * frameBytes + frameBytes / 2), frames, kept },
                { "size-far-beyond-the-end", lying.write (audio), farBeyond, frames },
            };

            for (const auto& cut : cuts)
            {
                const auto file = put (fileName (format, channels, cut.name), cut.bytes);
                // Compared as a whole, so both numbers and the wording are fixed, not only the
                // fact of a refusal.
                EXPECT_EQ (refusal (file), OrlantRender::quoted (file) + " is damaged: its header promises " + juce::String (cut.promised) + " frames but the file holds " + juce::String (cut.present));
            }
        }
}

TEST_F (InputFixture, OddFilesGetAClearAnswer)
{
    const auto audio = makeSignal (2, frames, rate);

    // Starts from a default spec and applies one change, so each row below shows just what is odd
    // about its file.
    const auto with = [] (auto change)
    {
        HandMadeFile spec;
        change (spec);
        return spec;
    };

    // A copy, so that the other cases keep finite samples. Index 1 here is "channel 2" in the
    // message, which counts channels from one but frames from zero.
    auto poisoned = audio;
    poisoned.setSample (1, 123, std::numeric_limits<float>::quiet_NaN());

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String message;
    };

    // Each message is a fragment to be found in the refusal, without the file's name. The two rows
    // with negative sizes differ: AIFF's 32-bit frame count of 0xffffffff is reported as the
    // unsigned 4294967295, while RF64's data size is 64 bits wide and is reported as negative.
    const Case cases[] {
        { "zero-channels.wav", with ([] (auto& s)
                                     { s.channels = 0; })
                                   .write (audio),
          "is damaged: it cannot be read as WAV" },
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
          "Hz; only 8000 to 384000 Hz can be rendered" }, // libsndfile reads a rate of 0 as 1
        { "rate-4ghz.wav", with ([] (auto& s)
                                 { s.sampleRate = 0xffffffff; })
                               .write (audio),
          "is damaged: it cannot be read as WAV" },
        { "rate-768khz.aiff", with ([] (auto& s)
                                    { s.container = Container::aiff; s.sampleRate = 768000; })
                                  .write (audio),
          "has a sample rate of 768000 Hz" },
        { "pcm12-odd-frames.wav", with ([] (auto& s)
                                        { s.bits = 12; })
                                      .write (audio),
          "is damaged: its header promises 750 frames but the file holds 500" },
        { "float16.wav", with ([] (auto& s)
                               { s.floating = true; })
                             .write (audio),
          "is damaged: it cannot be read as WAV" },
        { "mp3-in-wav.wav", with ([] (auto& s)
                                  { s.formatTag = 0x55; })
                                .write (audio),
          "is damaged: it cannot be read as WAV" },
        { "no-frames.wav", with ([] (auto&) {}).write (juce::AudioBuffer<float> (2, 0)), "holds no audio (0 frames)" },
        { "no-data-chunk.wav", with ([] (auto& s)
                                     { s.withData = false; })
                                   .write (audio),
          "is damaged: it cannot be read as WAV" },
        { "no-sound-chunk.aiff", with ([] (auto& s)
                                       { s.container = Container::aiff; s.withData = false; })
                                     .write (audio),
          "is damaged: it cannot be read as AIFF" },
        { "negative-frames.aiff", with ([] (auto& s)
                                        { s.container = Container::aiff; s.declaredFrames = 0xffffffff; })
                                      .write (audio),
          "is damaged: its header promises 4294967295 frames but the file holds 1000" },
        { "no-format-chunk.wav", with ([] (auto& s)
                                       { s.withFormat = false; })
                                     .write (audio),
          "is damaged: it cannot be read as WAV" },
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
        // The name must come first, followed by a space, so that the fragment checked next reads
        // as a sentence about that file.
        EXPECT_TRUE (message.startsWith (OrlantRender::quoted (folder.getChildFile (c.name)) + " ")) << c.name << ": " << message;
        EXPECT_TRUE (message.contains (c.message)) << c.name << ": " << message;
    }
}

TEST_F (InputFixture, ACutTrailingChunkLeavesTheAudioWhole)
{
    // A metadata chunk after the audio, cut off: every promised frame is still there.
    const auto audio = makeSignal (2, frames, rate);
    // The chunk is appended behind a complete file. Its header announces 100 bytes but only the
    // four of "INFO" follow, so a reader that takes any short chunk for damage would fail here.
    juce::MemoryOutputStream bytes;
    bytes << HandMadeFile().write (audio);
    bytes.write ("LIST", 4);
    bytes.writeInt (100);
    bytes.write ("INFO", 4);

    OrlantRender::Options options;
    options.input = put ("trailing.wav", bytes.getMemoryBlock());
    options.output = folder.getChildFile ("out.wav");
    // Goes through the whole render, not only the reader, so the output's length shows that the
    // chunk neither stopped the render nor cost any frames.
    VelmorSaturatorAudioProcessor processor;
    OrlantRender::RenderReport report;
    const auto result = OrlantRender::render (options, processor, report);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (readAudio (options.output).buffer.getNumSamples(), frames);
}

TEST (KeptFuzzCases, KeepTheirAnswers)
{
    struct Kept
    {
        const char* name;
        const char* refusal; // nullptr: opens, and every frame reads; else the refusal up to libsndfile's words
    };

    // The rows marked as cut show that the refusal depends on what a format states about itself: a
    // frame count, a byte count, a decoder that stops early, or an end that is missing.
    const Kept kept[] {
        { "aifc-fl32.aiff", nullptr },
        { "aifc-sowt.aiff", nullptr },
        { "aiff16-stereo.aiff", nullptr },
        { "aiff24-mono.aiff", nullptr },
        { "aiff8-cut.aiff", "is damaged: its header promises 48 frames but the file holds 16" },
        { "caf-alaw.caf", nullptr },
        { "caf-pcm16.caf", nullptr },
        { "flac16-mono.flac", nullptr },
        { "flac24-cut.flac", "is damaged: decoding stops after frame 0 of 300" },
        { "flac24-stereo.flac", nullptr },
        { "float32-stereo.wav", nullptr },
        { "float64-mono.wav", nullptr },
        { "float64-stereo-extensible.wav", nullptr },
        { "huge-aiff-rate", "is damaged: it cannot be read as AIFF" }, // a rate beyond any float
        { "mp3-cut.mp3", "is damaged: it cannot be read as MP3" },
        { "mp3-mono.mp3", nullptr },
        { "opus-mono.opus", nullptr },
        { "pcm16-cut.wav", "is damaged: its header promises 48 frames but the file holds 14" },
        { "pcm16-stereo.wav", nullptr },
        { "pcm24-mono.wav", nullptr },
        { "pcm32-stereo.wav", nullptr },
        { "pcm8-mono.wav", nullptr },
        { "rf64-pcm24.wav", nullptr },
        { "vorbis-bad-setup-leak.ogg", "is damaged: it cannot be read as Ogg" }, // libsndfile 1.2.0 leaks here
        { "vorbis-cut.ogg", "is damaged: its end is missing (the file stops inside a page)" },
        { "vorbis-mono.ogg", nullptr },
        { "w64-cut.w64", "is damaged: its header promises 48 frames but the file holds 45" },
        { "w64-float.w64", nullptr },
        { "wav-ima-adpcm-cut.wav", "is damaged: its header promises 256 bytes of sound but the file holds 220" },
        { "wav-ima-adpcm.wav", nullptr },
        { "wav-ulaw.wav", nullptr },
    };

    // Every kept input has its row here, so none goes unchecked.
    const juce::File corpus (ORLANT_RENDER_INPUT_CORPUS);
    juce::StringArray names;

    for (const auto& k : kept)
        names.add (k.name);

    names.sort (false);
    // Compares in order, hence the case-sensitive sort above. A file without a row fails here, and
    // so does a row without a file.
    EXPECT_EQ (listFolder (corpus), names);

    for (const auto& k : kept)
    {
        const auto file = corpus.getChildFile (k.name);
        OrlantRender::AudioInput input;
        const auto opened = input.open (file);
        // Holds the refusal from open, or is replaced below by the outcome of the read. Some
        // damage shows only when the samples are decoded, so both steps count as one answer.
        auto answer = opened;

        if (opened.wasOk())
        {
            // Sized from what the opened file reports and read in one call, so every frame has to
            // decode.
            juce::AudioBuffer<float> buffer (input.getNumChannels(), static_cast<int> (input.getNumFrames()));
            answer = input.read (buffer, 0, buffer.getNumSamples());
        }

        // A success has an empty message, so a file that should be refused but opens and reads
        // fails the startsWith check too.
        if (k.refusal == nullptr)
            EXPECT_TRUE (answer.wasOk()) << k.name << ": " << answer.getErrorMessage();
        else
            EXPECT_TRUE (answer.getErrorMessage().startsWith (OrlantRender::quoted (file) + " " + k.refusal)) << k.name << ": " << answer.getErrorMessage();
    }
}
