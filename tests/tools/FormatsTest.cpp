/*
 * Checks the single-file renderer across the sound formats it reads and writes. Inputs are made
 * with libsndfile in a temporary folder and outputs are read back with it, so results are judged
 * by a path other than the renderer's own. The tests cover exact decoding, output precision, the
 * choice of format, tags, damaged files, unknown chunks and unsupported files. For damage, a small
 * set of byte helpers edits whole files in place: find locates a field, the put and get functions
 * change it, and promiseTooMuch and audioStart hold what is known of each container's layout.
 */
#include "tests/tools/ToolTestSupport.h"
#include "tools/render/Console.h"
#include "tools/render/OfflineRenderer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

using namespace ToolTestSupport;

namespace
{
constexpr double rates[] { 44100.0, 48000.0, 96000.0 };
constexpr double seconds = 0.25;
// Marks a format without a fixed precision. It is negative so that it cannot be mistaken for 0,
// which means exact floats.
constexpr int lossy = -1;

// Gives 11025, 12000 and 24000 frames for the three rates, all whole numbers, so the cast drops
// nothing.
int framesAt (double rate)
{
    return static_cast<int> (rate * seconds);
}

// Opus codes at 48 kHz (and lower rates below this table's); MP3 stops at 48 kHz.
bool writesAt (int format, double rate)
{
    // Opus is recognised by its encoding, since it shares the Ogg container with Vorbis. MP3 is
    // recognised by its container type. With the rates above, Opus runs at 48 kHz only and MP3 at
    // all but 96 kHz.
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS)
        return rate == 48000.0;

    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        return rate <= 48000.0;

    return true;
}

// One row per format to be read. Several containers share the .wav extension, so the name, not the
// extension, keeps the files of different rows apart.
struct ReadFormat
{
    const char* name;
    const char* extension;
    int format;
    int bits; // stored precision: 0 exact floats, 16 or 24 fixed point, or lossy
};

const ReadFormat readFormats[] {
    { "wav-pcm16", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16 },
    { "wav-pcm24", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24 },
    { "wav-float", ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0 },
    { "wav-double", ".wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0 },
    { "wavex-pcm24", ".wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24 },
    { "rf64-float", ".wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 0 },
    { "w64-pcm24", ".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 24 },
    { "aiff-pcm16", ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16 },
    { "aifc-float", ".aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0 },
    { "caf-pcm24", ".caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 24 },
    { "caf-float", ".caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 0 },
    { "flac16", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16 },
    { "flac24", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24 },
    { "vorbis", ".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, lossy },
    { "opus", ".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, lossy },
    { "mp3", ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, lossy },
};

// Half a step of the stored grid, where readers put full scale at 2^(bits-1), and the rounding
// of a float near full scale on the way in and out.
float halfStep (int bits)
{
    // For 16 bits this is 0.5/32768 plus 2.4e-7, about 1.55e-5. For exact floats it is 0, so a
    // comparison against it demands equality. The lossy marker also gives 0, which is no useful
    // limit; callers treat lossy formats before they get here.
    return bits > 0 ? 0.5f / static_cast<float> (1 << (bits - 1)) + 2.0f * std::numeric_limits<float>::epsilon() : 0.0f;
}

// Signal to error of a lossy copy, in dB.
double signalToError (const juce::AudioBuffer<float>& copy, const juce::AudioBuffer<float>& original)
{
    // The loops follow the original's size, so the copy must have at least as many channels and
    // samples. Callers check that first.
    double signal = 0.0, error = 0.0;

    for (int c = 0; c < original.getNumChannels(); ++c)
        for (int i = 0; i < original.getNumSamples(); ++i)
        {
            signal += juce::square (static_cast<double> (original.getSample (c, i)));
            error += juce::square (static_cast<double> (copy.getSample (c, i) - original.getSample (c, i)));
        }

    // The floor keeps an exact copy from dividing by zero. These are energies, hence the factor of
    // 10: an error with a hundredth of the signal's energy gives 20 dB.
    return 10.0 * std::log10 (signal / juce::jmax (error, 1.0e-30));
}

// Builds names such as "flac16-2ch-44100", used both for files and in failure messages. All three
// loop variables are in it, so no case overwrites another's files.
juce::String caseName (const char* format, int channels, double rate)
{
    return juce::String (format) + "-" + juce::String (channels) + "ch-" + juce::String (juce::roundToInt (rate));
}

// Has the form renderFile expects for a change to its options, so tests can pass it by name or
// call it from a lambda that changes more.
void setBusy (OrlantRender::Options& options)
{
    options.settings = busySettings();
}

struct FormatFixture : public TempFolderTest
{
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::String refusal (const juce::File& input) const { return expectRefusal (folder, input); }
};
} // namespace

TEST_F (FormatFixture, EveryReadableFormatRendersExactlyAsItsDecodedSamples)
{
    for (const auto& format : readFormats)
        for (const auto channels : { 1, 2 })
            for (const auto rate : rates)
            {
                // The codec cannot store this rate, so there is no input to test with.
                if (! writesAt (format.format, rate))
                    continue;

                const auto name = caseName (format.name, channels, rate);
                const auto source = makeSignal (channels, framesAt (rate), rate);
                const auto input = file (name + format.extension);
                ASSERT_TRUE (writeSoundFile (input, source, rate, format.format)) << name;

                // What the file holds, as libsndfile decodes it: the signal on the format's grid,
                // or for lossy formats what the codec kept.
                const auto decoded = readSoundFile (input);
                // Holds for the lossy formats too: whatever delay or padding the codec adds must
                // be gone from the decoded length.
                ASSERT_EQ (decoded.buffer.getNumSamples(), source.getNumSamples()) << name;

                // libsndfile, which made the file, scales full scale to one step less than readers
                // do: a step more.
                if (format.bits != lossy)
                {
                    // Storing costs up to half a step, and the difference in scale up to one more.
                    // That makes 1.5 steps, or three half steps: about 4.7e-5 for 16 bits. For
                    // float formats the limit is 0.
                    EXPECT_LE (maxDifference (decoded.buffer, source), 3.0f * halfStep (format.bits)) << name;
                }

                // The same samples from a float WAV give the same render, bit for bit.
                const auto asWav = file (name + "-decoded.wav");
                // Saving the decoded samples as floats takes the codec out of the comparison. Even
                // a lossy input can then be held to an exact match, because both renders start
                // from the same numbers.
                ASSERT_TRUE (writeSoundFile (asWav, decoded.buffer, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT));

                const auto fromFormat = file (name + "-out.wav");
                const auto fromWav = file (name + "-decoded-out.wav");
                const auto rendered = renderFile (input, fromFormat, setBusy);
                ASSERT_TRUE (rendered.wasOk()) << name << ": " << rendered.getErrorMessage();
                ASSERT_TRUE (renderFile (asWav, fromWav, setBusy).wasOk()) << name;

                const auto a = readSoundFile (fromFormat);
                const auto b = readSoundFile (fromWav);
                EXPECT_EQ (a.sampleRate, rate) << name;
                ASSERT_EQ (a.buffer.getNumChannels(), channels) << name;
                // The lengths are checked before the samples, so the comparison below cannot run
                // on buffers of different sizes or on a failed, empty read.
                ASSERT_EQ (a.buffer.getNumSamples(), source.getNumSamples()) << name;
                ASSERT_EQ (b.buffer.getNumSamples(), source.getNumSamples()) << name;
                EXPECT_EQ (maxDifference (a.buffer, b.buffer), 0.0f) << name;
                // Guards the equality above: two renders that passed the input straight through
                // would match as well. The output must differ clearly from the input.
                EXPECT_GT (maxDifference (a.buffer, decoded.buffer), 0.05f) << name << ": the effect acted";
            }
}

TEST_F (FormatFixture, EveryWrittenFormatHoldsTheRenderWithinItsPrecision)
{
    // One row per output. The name's extension and the bit depth are what the renderer is given;
    // `expected` is the libsndfile format that must come of them.
    struct WriteFormat
    {
        const char* name;
        const char* extension;
        int bits; // --bits, 0 for the default
        int expected;
        int precision; // 0 exact floats, 16 or 24 fixed point, or lossy
        // Used only by lossy rows, the others being held to their precision instead.
        double minSignalToError = 0.0;
    };

    const WriteFormat writeFormats[] {
        { "wav-float", ".wav", 0, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0 },
        { "wav-24", ".wav", 24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24 },
        { "wav-16", ".wav", 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16 },
        { "flac-24", ".flac", 0, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24 },
        { "flac-16", ".flac", 16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16 },
        // The codecs give the signal's noise back as noise of the same colour, not the same
        // waveform: about 20 dB here. A copy one sample out of line would give less than 0 dB.
        { "vorbis", ".ogg", 0, SF_FORMAT_OGG | SF_FORMAT_VORBIS, lossy, 15.0 },
        { "opus", ".opus", 0, SF_FORMAT_OGG | SF_FORMAT_OPUS, lossy, 15.0 },
    };

    for (const auto channels : { 1, 2 })
        for (const auto rate : rates)
        {
            const auto input = file (caseName ("in", channels, rate) + ".wav");
            ASSERT_TRUE (writeSoundFile (input, makeSignal (channels, framesAt (rate), rate), rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
            const auto referenceFile = file (caseName ("reference", channels, rate) + ".wav");
            ASSERT_TRUE (renderFile (input, referenceFile, setBusy).wasOk());
            // The default float WAV output loses nothing, so it stands for the render itself.
            // Every other format is measured against it.
            const auto reference = readSoundFile (referenceFile).buffer;

            for (const auto& format : writeFormats)
            {
                // The output keeps the input's rate, so a format that cannot store that rate is
                // left out for it.
                if (! writesAt (format.expected, rate))
                    continue;

                const auto name = caseName (format.name, channels, rate);
                const auto output = file (name + format.extension);
                const auto rendered = renderFile (input, output, [&format] (auto& options)
                                                  { setBusy (options); options.bitsPerSample = format.bits; });
                ASSERT_TRUE (rendered.wasOk()) << name << ": " << rendered.getErrorMessage();

                const auto written = readSoundFile (output);
                EXPECT_EQ (written.format, format.expected) << name;
                EXPECT_EQ (written.sampleRate, rate) << name;
                ASSERT_EQ (written.buffer.getNumChannels(), channels) << name;
                ASSERT_EQ (written.buffer.getNumSamples(), reference.getNumSamples()) << name;

                if (format.precision == lossy)
                {
                    // The threshold of 15 dB lies between the roughly 20 dB of a good copy and the
                    // negative value of a shifted one, so it catches a misaligned stream without
                    // depending on the codec's exact quality.
                    EXPECT_GE (signalToError (written.buffer, reference), format.minSignalToError) << name;
                    continue;
                }

                // Fixed point holds full scale minus a step at most.
                auto expected = reference;

                // A float render may go beyond full scale, where fixed point has to clip. The
                // reference is clipped in the same way first: for 16 bits to the range from -1 to
                // 1 - 1/32768. Without this, loud samples would count as errors.
                if (format.precision > 0)
                    for (int c = 0; c < channels; ++c)
                        juce::FloatVectorOperations::clip (expected.getWritePointer (c), expected.getReadPointer (c), -1.0f, 1.0f - 1.0f / static_cast<float> (1 << (format.precision - 1)), expected.getNumSamples());

                // For float output the limit is 0, so a second render of the same input must
                // repeat the reference exactly.
                EXPECT_LE (maxDifference (written.buffer, expected), halfStep (format.precision)) << name;
            }
        }
}

TEST_F (FormatFixture, OutputFormatFollowsTheNameOrFormatOption)
{
    ASSERT_TRUE (writeSoundFile (file ("in.wav"), makeSignal (2, 4800, 44100.0), 44100.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16));

    // `format` is what --format would set. Left empty, the output's extension decides; when set,
    // it wins even over a name such as "f.out".
    struct Case
    {
        const char* output;
        std::optional<OrlantRender::OutputFormat> format;
        int expected;
    };

    // "d.WAV" shows that the case of the extension does not matter, and "g" that a set format
    // needs no extension at all.
    const Case cases[] {
        { "a.flac", std::nullopt, SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "b.ogg", std::nullopt, SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "c.oga", std::nullopt, SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "d.WAV", std::nullopt, SF_FORMAT_WAV | SF_FORMAT_FLOAT },
        { "e.out", std::nullopt, SF_FORMAT_WAV | SF_FORMAT_FLOAT }, // an unknown name stays WAV
        { "f.out", OrlantRender::OutputFormat::flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "g", OrlantRender::OutputFormat::vorbis, SF_FORMAT_OGG | SF_FORMAT_VORBIS },
    };

    for (const auto& c : cases)
    {
        const auto result = renderFile (file ("in.wav"), file (c.output), [&c] (auto& options)
                                        { options.format = c.format; });
        ASSERT_TRUE (result.wasOk()) << c.output << ": " << result.getErrorMessage();
        EXPECT_EQ (readSoundFile (file (c.output)).format, c.expected) << c.output;
    }

    // Opus at 44.1 kHz and Vorbis at 384 kHz cannot be written: refused before anything is.
    const auto before = listFolder (folder);
    // The input's 44.1 kHz is not a rate Opus takes. The refusal suggests other formats; the
    // renderer does not resample.
    const auto opus = renderFile (file ("in.wav"), file ("x.opus"));
    EXPECT_EQ (opus.getErrorMessage(), "Opus output needs a sample rate of 8000, 12000, 16000, 24000 or 48000 Hz, not 44100 Hz (write FLAC or Ogg Vorbis instead)");

    ASSERT_TRUE (writeSoundFile (file ("fast.wav"), makeSignal (1, 4000, 384000.0), 384000.0, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const auto vorbis = renderFile (file ("fast.wav"), file ("x.ogg"));
    EXPECT_EQ (vorbis.getErrorMessage(), "Ogg Vorbis output takes rates up to 192000 Hz, not 384000 Hz (write FLAC instead)");

    const auto flac = renderFile (file ("in.wav"), file ("x.flac"), [] (auto& options)
                                  { options.bitsPerSample = 32; });
    EXPECT_EQ (flac.getErrorMessage(), "FLAC output holds 16 or 24 bits, not 32 (--bits 16 or 24)");

    // The only new file is the input written in between. Not one of the refused outputs may exist,
    // not even as an empty file.
    EXPECT_EQ (listFolder (folder).size(), before.size() + 1); // fast.wav
}

TEST_F (FormatFixture, TagsGoFromInputToOutput)
{
    juce::StringPairArray tags;
    // The bytes beyond ASCII check that text other than plain letters survives each format's own
    // way of storing tags.
    tags.set ("title", "Stem 3 \xe2\x80\x93 bass");
    tags.set ("artist", "Zelk");
    tags.set ("album", "Sessions");
    tags.set ("date", "2026");
    tags.set ("comment", "take 2");

    struct Input
    {
        const char* name;
        int format;
    };

    const Input inputs[] {
        { "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
        { "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
        { "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "in.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS },
        { "in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
        { "in.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT },
    };

    for (const auto& input : inputs)
    {
        ASSERT_TRUE (writeSoundFile (file (input.name), makeSignal (2, 9600, 48000.0), 48000.0, input.format, tags));
        // Makes sure that the input itself carries the tags, so a failure further down can only
        // come from the render.
        ASSERT_EQ (readSoundFile (file (input.name)).tags, tags) << input.name;

        // The inputs are at 48 kHz, a rate that all four outputs can store, Opus included.
        for (const auto* extension : { ".wav", ".flac", ".ogg", ".opus" })
        {
            // Turns "in.wav" into "in-wav.flac" and so on. With the old extension kept in the
            // name, no output lands on an input or on the output of another input.
            const auto output = file (juce::String (input.name).replaceCharacter ('.', '-') + extension);
            ASSERT_TRUE (renderFile (file (input.name), output).wasOk()) << input.name << " -> " << extension;
            EXPECT_EQ (readSoundFile (output).tags, tags) << input.name << " -> " << extension;
        }
    }
}

namespace
{
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Does no bounds check: the offset must lie within the block. The put and get helpers below rely
// on their callers in the same way.
juce::uint8* byteAt (juce::MemoryBlock& bytes, size_t offset)
{
    return static_cast<juce::uint8*> (bytes.getData()) + offset;
}

// Where a four-byte tag first appears at or after `from`; the size of the block when it does not.
size_t find (const juce::MemoryBlock& bytes, const char* tag, size_t from = 0)
{
    // The bound is written as i + 4 <= size because sizes are unsigned: size - 4 would wrap around
    // for a block shorter than a tag.
    const auto* data = static_cast<const char*> (bytes.getData());

    for (auto i = from; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, tag, 4) == 0)
            return i;

    return bytes.getSize();
}

void putLittleEndian (juce::MemoryBlock& bytes, size_t offset, juce::uint64 value, int size)
{
    // Lowest byte first, as in WAV and W64: 0x7ffffff0 in four bytes becomes f0 ff ff 7f.
    for (int i = 0; i < size; ++i)
        *byteAt (bytes, offset + static_cast<size_t> (i)) = static_cast<juce::uint8> (value >> (8 * i));
}

void putBigEndian (juce::MemoryBlock& bytes, size_t offset, juce::uint64 value, int size)
{
    // Highest byte first, as in AIFF and CAF: the same value becomes 7f ff ff f0.
    for (int i = 0; i < size; ++i)
        *byteAt (bytes, offset + static_cast<size_t> (i)) = static_cast<juce::uint8> (value >> (8 * (size - 1 - i)));
}

juce::uint64 getBigEndian (juce::MemoryBlock& bytes, size_t offset, int size)
{
    // Shifts in one byte at a time, so the bytes 01 02 give 0x0102. Up to eight bytes fit the
    // result.
    juce::uint64 value = 0;

    for (int i = 0; i < size; ++i)
        value = (value << 8) | *byteAt (bytes, offset + static_cast<size_t> (i));

    return value;
}

// Makes the header promise far more sound than the file holds; false where no field states it.
bool promiseTooMuch (const char* kind, juce::MemoryBlock& bytes)
{
    // The offsets count from the start of the chunk's tag. WAV and CAF keep the size right behind
    // the four-byte tag. In RF64's "ds64" chunk, tag, chunk size and the eight-byte RIFF size come
    // first, which makes 16. W64's tag is part of a 16-byte identifier; its search starts at 40,
    // past the file header. In AIFF's "COMM" chunk, tag, size and a two-byte channel count make
    // 10; its count is multiplied by 100, so 48000 frames become 4800000.
    const juce::String k (kind);

    // WAV's data size, RF64's in its "ds64" chunk, W64's; AIFF's frame count; CAF's data size.
    if (k == "wav")
        putLittleEndian (bytes, find (bytes, "data") + 4, 0x7ffffff0, 4);
    else if (k == "rf64")
        putLittleEndian (bytes, find (bytes, "ds64") + 16, juce::uint64 { 1 } << 40, 8);
    else if (k == "w64")
        putLittleEndian (bytes, find (bytes, "data", 40) + 16, juce::uint64 { 1 } << 40, 8);
    else if (k == "aiff")
        putBigEndian (bytes, find (bytes, "COMM") + 10, getBigEndian (bytes, find (bytes, "COMM") + 10, 4) * 100, 4);
    else if (k == "caf")
        putBigEndian (bytes, find (bytes, "data", 8) + 4, juce::uint64 { 1 } << 40, 8);

    if (k == "wav" || k == "rf64" || k == "w64" || k == "aiff" || k == "caf")
        return true;

    // Eight bytes of file marker and block header precede STREAMINFO, and the count starts in the
    // low half of its byte 13. Setting those four bits adds 15 times 2^32 frames. The OR leaves
    // the upper half alone, which belongs to the bit depth.
    if (k == "flac")
    {
        // STREAMINFO's 36-bit sample count: its top four bits end byte 21 of the file.
        *byteAt (bytes, 21) |= 0x0f;
        return true;
    }

    if (k == "mp3")
    {
        // The encoder's header is marked "Xing" or "Info". The search for the other one yields the
        // block's size, so the smaller result is the one that was found. Tag and flags take four
        // bytes each, then comes the frame count, here multiplied by four.
        const auto xing = juce::jmin (find (bytes, "Xing"), find (bytes, "Info"));
        putBigEndian (bytes, xing + 8, getBigEndian (bytes, xing + 8, 4) * 4, 4);
        return true;
    }

    return false; // Ogg states its length on its last page only
}

// Where the coded audio starts after a header that is left whole; 0 for uncompressed formats.
size_t audioStart (const char* kind, juce::MemoryBlock& bytes)
{
    const juce::String k (kind);

    if (k == "flac")
    {
        // Skips the four-byte "fLaC" marker and then walks the metadata blocks.
        size_t position = 4;

        for (auto last = false; ! last && position + 4 <= bytes.getSize();)
        {
            // Each block header is one byte, whose top bit marks the last block, and a three-byte
            // length. A file with nothing but the 34 bytes of STREAMINFO gives 4 + 4 + 34 = 42.
            // The loop also ends when no full header is left, so it never reads past the block.
            last = (*byteAt (bytes, position) & 0x80) != 0;
            position += 4 + static_cast<size_t> (getBigEndian (bytes, position + 1, 3));
        }

        return position;
    }

    // The granule position is eight bytes at offset 6 of a page. It is stored little-endian, but
    // for a test against zero the order of the bytes makes no difference. The first page with
    // another value is the first with audio.
    if (k == "vorbis" || k == "opus")
    {
        // The header pages carry a granule position of 0.
        for (auto page = find (bytes, "OggS"); page < bytes.getSize(); page = find (bytes, "OggS", page + 4))
            if (getBigEndian (bytes, page + 6, 8) != 0)
                return page;
    }

    if (k == "mp3")
    {
        // After an ID3v2 tag, the first frame holds the encoder's Xing header; the audio follows.
        size_t first = 0;

        // The tag's length is four bytes of seven bits each: 00 00 02 01 gives 2 * 128 + 1 = 257.
        // It leaves out the tag's own ten-byte header, which is added afterwards.
        if (find (bytes, "ID3") == 0)
            for (size_t i = 6; i < 10; ++i)
                first = (first << 7) | (*byteAt (bytes, i) & 0x7fu);

        first += find (bytes, "ID3") == 0 ? 10 : 0;

        // MPEG-1 layer III: 144 bytes per kbit/s over the rate, plus the padding byte.
        constexpr int kbits[] { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
        constexpr int hertz[] { 44100, 48000, 32000, 0 };
        // In the frame header, bits 12 to 15 index the bit rate, bits 10 and 11 the sample rate,
        // and bit 9 tells of a padding byte. At 128 kbit/s and 48 kHz the frame is 144 * 128000 /
        // 48000 = 384 bytes long, so the audio starts 384 bytes after the first frame does.
        const auto header = getBigEndian (bytes, first, 4);
        const auto rate = hertz[(header >> 10) & 3];
        // A reserved sample rate index gives 0 in the table. Returning 0 then avoids a division by
        // zero, and the caller leaves its case out.
        return rate == 0 ? 0 : first + static_cast<size_t> (144 * 1000 * kbits[(header >> 12) & 15] / rate + ((header >> 9) & 1));
    }

    // Also reached by an Ogg file in which no page has a granule position other than zero.
    return 0;
}
} // namespace

TEST_F (FormatFixture, DamagedFilesOfEveryFormatAreRefused)
{
    // `kind` selects the layout in promiseTooMuch and audioStart, so it has to be one of the names
    // they compare with.
    struct Damageable
    {
        const char* kind;
        const char* extension;
        int format;
    };

    const Damageable formats[] {
        { "wav", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
        { "rf64", ".wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT },
        { "w64", ".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24 },
        { "aiff", ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
        { "caf", ".caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24 },
        { "flac", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "vorbis", ".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "opus", ".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS },
        { "mp3", ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
    };

    for (const auto& format : formats)
    {
        const auto whole = file (juce::String ("whole-") + format.kind + format.extension);
        ASSERT_TRUE (writeSoundFile (whole, makeSignal (2, 48000, 48000.0), 48000.0, format.format)) << format.kind;
        // The undamaged file must render first. Otherwise a format that is refused altogether
        // would pass every case below.
        ASSERT_TRUE (renderFile (whole, file ("whole-out.wav")).wasOk()) << format.kind;
        file ("whole-out.wav").deleteFile();

        // The whole file stays untouched in here. Each damaged variant is a copy made from it, so
        // no two kinds of damage add up.
        const auto bytes = contentsOf (whole);
        std::vector<std::pair<juce::String, juce::MemoryBlock>> damaged;

        // Cut in the middle of the audio (an odd length: in the middle of a frame too), and twice
        // inside the header.
        damaged.emplace_back ("cut-in-the-audio", juce::MemoryBlock (bytes.getData(), (bytes.getSize() * 6 / 10) | 1));
        damaged.emplace_back ("cut-at-16", juce::MemoryBlock (bytes.getData(), 16));
        damaged.emplace_back ("cut-at-40", juce::MemoryBlock (bytes.getData(), 40));

        // Ogg cut between pages: every page left is whole, but the last does not end the stream.
        if (juce::String (format.kind) == "vorbis" || juce::String (format.kind) == "opus")
        {
            // The loop keeps the position of the last page, and the cut then drops that page
            // entirely. With it goes the mark that ends the stream, the only sign that something
            // is missing.
            size_t lastPage = 0;

            for (auto page = find (bytes, "OggS"); page < bytes.getSize(); page = find (bytes, "OggS", page + 4))
                lastPage = page;

            damaged.emplace_back ("cut-between-pages", juce::MemoryBlock (bytes.getData(), lastPage));
        }

        // Works on a copy, which is added only if the format states a length at all. For Ogg the
        // call returns false and there is no such case.
        if (auto lying = bytes; promiseTooMuch (format.kind, lying))
            damaged.emplace_back ("size-beyond-the-end", lying);

        // A start of 0 leaves this case out. In coded formats random bytes break the frames or
        // their checksums, whereas in uncompressed PCM any bytes are valid samples and nothing
        // would show the damage.
        if (auto garbled = bytes; const auto start = audioStart (format.kind, garbled))
        {
            // The fixed seed gives the same bytes on every run, so a failure can be repeated.
            juce::Random random (17);

            for (auto i = start; i < garbled.getSize(); ++i)
                *byteAt (garbled, i) = static_cast<juce::uint8> (random.nextInt (256));

            damaged.emplace_back ("garbage-after-the-header", garbled);
        }

        for (const auto& [what, content] : damaged)
        {
            const auto input = file (juce::String (format.kind) + "-" + what + format.extension);
            ASSERT_TRUE (input.replaceWithData (content.getData(), content.getSize()));
            const auto message = refusal (input);
            // Only the opening is fixed, because the rest depends on the format and on where the
            // damage is noticed. A refusal for another reason, such as an unsupported format, does
            // not pass.
            EXPECT_TRUE (message.startsWith (OrlantRender::quoted (input) + " is damaged: ")) << message;
            input.deleteFile();
        }
    }
}

TEST_F (FormatFixture, UnknownChunksDoNotStopAFile)
{
    struct Chunky
    {
        const char* name;
        int format;
        // The start of the audio chunk: "data" in WAV and CAF, "SSND" in AIFF.
        const char* before; // the chunk an unknown one goes in front of
    };

    const Chunky formats[] {
        { "riff.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "data" },
        { "form.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "SSND" },
        { "caff.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, "data" },
    };

    for (const auto& format : formats)
    {
        const auto clean = file (juce::String ("clean-") + format.name);
        ASSERT_TRUE (writeSoundFile (clean, makeSignal (2, 5000, 48000.0), 48000.0, format.format));
        const auto bytes = contentsOf (clean);
        const auto isCaf = (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_CAF;
        const auto isAiff = (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
        // The search skips the first 12 bytes, where WAV and AIFF hold their container header. The
        // result points at the tag itself, so the new chunk fits exactly between two existing
        // ones.
        const auto at = find (bytes, format.before, 12);

        // An unknown chunk of 5 bytes before the audio; WAV and AIFF pad it to an even length.
        juce::MemoryOutputStream chunky;
        chunky.write (bytes.getData(), at);
        chunky.write ("zelk", 4);

        // Each container writes the length in its own way: CAF in eight bytes, highest first; AIFF
        // in four, highest first; WAV in four, lowest first.
        if (isCaf)
            chunky.writeInt64BigEndian (5);
        else if (isAiff)
            chunky.writeIntBigEndian (5);
        else
            chunky.writeInt (5);

        // The sixth byte is the padding. It is not counted in the length of 5, so a reader that
        // forgets it would look for the next tag one byte too early. The file grows by 14 bytes
        // for WAV and AIFF, and by 17 for CAF.
        chunky.write ("hello\0", isCaf ? 5 : 6);
        chunky.write (static_cast<const char*> (bytes.getData()) + at, bytes.getSize() - at);

        // The container's own size grows by as much (CAF has none).
        auto edited = chunky.getMemoryBlock();
        // The size field does not count the container's tag or itself, which are the first eight
        // bytes.
        const auto grown = static_cast<juce::uint64> (edited.getSize() - 8);

        if (isAiff)
            putBigEndian (edited, 4, grown, 4);
        else if (! isCaf)
            putLittleEndian (edited, 4, grown, 4);

        const auto withChunk = file (format.name);
        ASSERT_TRUE (withChunk.replaceWithData (edited.getData(), edited.getSize()));

        const auto result = renderFile (withChunk, file ("chunky-out.wav"));
        ASSERT_TRUE (result.wasOk()) << format.name << ": " << result.getErrorMessage();
        ASSERT_TRUE (renderFile (clean, file ("clean-out.wav")).wasOk());
        // The clean file's render is the reference, so the chunk must change neither the samples
        // nor, as the next check shows, their number. That check also rules out two empty reads
        // passing as equal.
        EXPECT_EQ (maxDifference (readSoundFile (file ("chunky-out.wav")).buffer, readSoundFile (file ("clean-out.wav")).buffer), 0.0f) << format.name;
        EXPECT_EQ (readSoundFile (file ("chunky-out.wav")).buffer.getNumSamples(), 5000) << format.name;
    }
}

// These files are intact, so the refusals must speak of channels or of the format and not of
// damage.
TEST_F (FormatFixture, MoreThanTwoChannelsAndFormatsBeyondTheListAreRefused)
{
    struct Case
    {
        const char* name;
        int format;
        int channels;
        juce::String message;
    };

    // Each message is the end of the refusal. The AU file is mono and well formed, so its format
    // is the only thing that can stop it.
    const Case cases[] {
        { "three.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 3, "has 3 channels; only mono and stereo files can be rendered" },
        { "four.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 4, "has 4 channels; only mono and stereo files can be rendered" },
        { "six.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 6, "has 6 channels; only mono and stereo files can be rendered" },
        { "six.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 6, "has 6 channels; only mono and stereo files can be rendered" },
        { "sun.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, "it holds AU (Sun/NeXT) (16-bit PCM), not one of the formats that can be rendered (WAV, RF64, W64, AIFF, CAF, FLAC, Ogg Vorbis, Opus or MP3)" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeSoundFile (file (c.name), makeSignal (c.channels, 4800, 48000.0), 48000.0, c.format)) << c.name;
        const auto message = refusal (file (c.name));
        // The name may stand anywhere, as the two kinds of refusal do not begin alike; only the
        // ending is held to the table.
        EXPECT_TRUE (message.contains (OrlantRender::quoted (file (c.name)))) << message;
        EXPECT_TRUE (message.endsWith (c.message)) << message;
        file (c.name).deleteFile();
    }
}
