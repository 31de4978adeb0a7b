#include "tools/render/AudioInput.h"
#include "tools/render/WavFileWriter.h"

namespace OrlantRender
{
// Passes everything through to the file, and counts the bytes a read asked for but did not get:
// JUCE's readers fill those with silence and report success.
class AudioInput::CountingStream final : public juce::InputStream
{
public:
    explicit CountingStream (std::unique_ptr<juce::InputStream> sourceStream)
        : source (std::move (sourceStream)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int numBytes) override
    {
        const auto got = source->read (destination, numBytes);
        missing += juce::jmax (0, numBytes - juce::jmax (0, got));
        return got;
    }

    juce::int64 missing = 0;

private:
    std::unique_ptr<juce::InputStream> source;
};

namespace
{
    enum class Container
    {
        unknown,
        wav,
        aiff
    };

    // What a file's own chunks say, found at the positions where JUCE's readers look. The format
    // fields are the last format chunk's; `problem` is set by the first one that cannot be
    // rendered, so whichever one a reader settles on has passed.
    struct Layout
    {
        Container container = Container::unknown;
        juce::String problem;
        bool hasFormat = false;
        int numChannels = 0;
        double sampleRate = 0.0;
        int bits = 0;
        bool floating = false;
        juce::int64 dataStart = -1; // the last sound data chunk
        juce::int64 dataBytes = 0;
    };

    bool isTag (const char* bytes, const char* tag)
    {
        return std::memcmp (bytes, tag, 4) == 0;
    }

    // A format chunk's description, or what keeps it from being rendered.
    juce::String formatProblem (const juce::String& name, int numChannels, double sampleRate, const juce::String& encoding, bool floating, int bits)
    {
        if (numChannels != 1 && numChannels != 2)
            return name + " has " + juce::String (numChannels) + " channels; only mono and stereo files can be rendered";

        const auto hertz = [] (double value)
        {
            return value == std::floor (value) ? juce::String (static_cast<juce::int64> (value)) : juce::String (value, 3);
        };

        if (! (sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
            return name + " has a sample rate of " + hertz (sampleRate) + " Hz; only " + hertz (minSampleRate) + " to " + hertz (maxSampleRate) + " Hz can be rendered";

        const auto decodes = encoding.isEmpty() && (floating ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32));

        if (! decodes)
        {
            const auto what = encoding.isNotEmpty() ? "samples encoded as " + encoding
                                                    : juce::String (bits) + "-bit " + (floating ? "float" : "PCM") + " samples";
            return name + " holds " + what + ", which cannot be read (PCM of 8, 16, 24 or 32 bits and float of 32 or 64 bits can)";
        }

        return {};
    }

    void noteFormat (Layout& layout, const juce::String& name, int numChannels, double sampleRate, const juce::String& encoding, bool floating, int bits)
    {
        layout.hasFormat = true;
        layout.numChannels = numChannels;
        layout.sampleRate = sampleRate;
        layout.floating = floating;
        layout.bits = bits;

        if (layout.problem.isEmpty())
            layout.problem = formatProblem (name, numChannels, sampleRate, encoding, floating, bits);
    }

    // RIFF or RF64 WAVE: chunks padded to even lengths; RF64 keeps the data size in "ds64".
    void walkWav (juce::InputStream& in, const juce::String& name, bool rf64, Layout& layout)
    {
        const auto total = in.getTotalLength();
        juce::int64 position = 12;
        juce::int64 rf64DataBytes = 0;
        char header[8];

        if (rf64)
        {
            // JUCE looks for "ds64" first and reads on from wherever that look leaves it.
            in.setPosition (position);

            if (in.read (header, 8) == 8 && isTag (header, "ds64"))
            {
                const auto length = juce::ByteOrder::littleEndianInt (header + 4);
                in.setPosition (position + 16);
                rf64DataBytes = in.readInt64();
                position += 8 + length + (length & 1);
            }
            else
            {
                position += 4;
            }
        }

        while (position + 8 <= total)
        {
            in.setPosition (position);

            if (in.read (header, 8) != 8)
                break;

            const auto length = juce::ByteOrder::littleEndianInt (header + 4);
            auto chunkEnd = position + 8 + length + (length & 1);

            if (isTag (header, "fmt "))
            {
                const auto tag = static_cast<juce::uint16> (in.readShort());
                const auto numChannels = static_cast<juce::uint16> (in.readShort());
                const auto sampleRate = static_cast<juce::uint32> (in.readInt());
                in.skipNextBytes (6);
                const auto bits = static_cast<juce::uint16> (in.readShort());
                auto subFormat = static_cast<juce::uint32> (tag);

                if (tag == 0xfffe)
                {
                    subFormat = 0;

                    if (length >= 40)
                    {
                        in.skipNextBytes (8);
                        subFormat = static_cast<juce::uint32> (in.readInt());
                    }
                }

                const auto floating = subFormat == 3;
                const auto encoding = subFormat == 1 || floating ? juce::String() : "WAV format " + juce::String (tag);
                noteFormat (layout, name, numChannels, static_cast<double> (sampleRate), encoding, floating, bits);
            }
            else if (isTag (header, "data"))
            {
                layout.dataStart = position + 8;
                layout.dataBytes = rf64 ? rf64DataBytes : static_cast<juce::int64> (length);

                if (rf64 && rf64DataBytes > 0)
                    chunkEnd = layout.dataStart + rf64DataBytes + (rf64DataBytes & 1);
            }

            position = chunkEnd;
        }
    }

    // FORM AIFF or AIFC: big-endian; each chunk starts on an even position.
    void walkAiff (juce::InputStream& in, const juce::String& name, Layout& layout)
    {
        const auto total = in.getTotalLength();
        juce::int64 position = 12;
        char header[8];

        while (position + 8 <= total)
        {
            in.setPosition (position);

            if (in.read (header, 8) != 8)
                break;

            const auto length = juce::ByteOrder::bigEndianInt (header + 4);
            const auto chunkEnd = position + 8 + length;

            if (isTag (header, "COMM"))
            {
                const auto numChannels = static_cast<juce::uint16> (in.readShortBigEndian());
                in.skipNextBytes (4); // frames: the reader's count is checked against the data
                const auto bits = static_cast<juce::uint16> (in.readShortBigEndian());
                juce::uint8 extended[10] = {};
                in.read (extended, 10);

                // 80-bit extended: sign, 15-bit exponent, 64-bit mantissa with explicit integer bit.
                const auto exponent = static_cast<int> (juce::ByteOrder::bigEndianShort (extended) & 0x7fff);
                const auto mantissa = juce::ByteOrder::bigEndianInt64 (extended + 2);
                const auto sampleRate = (extended[0] & 0x80) != 0 || exponent == 0x7fff
                                            ? 0.0
                                            : std::ldexp (static_cast<double> (mantissa), exponent - 16383 - 63);

                juce::String encoding;
                auto floating = false;

                if (length > 18)
                {
                    char compression[4] = {};
                    in.read (compression, 4);
                    floating = isTag (compression, "fl32") || isTag (compression, "FL32");

                    if (! floating && ! isTag (compression, "NONE") && ! isTag (compression, "twos") && ! isTag (compression, "sowt"))
                        encoding = "'" + juce::String::fromUTF8 (compression, 4).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ") + "'";
                    else if (floating && bits != 32)
                        encoding = juce::String (bits) + "-bit AIFF float";
                }

                noteFormat (layout, name, numChannels, sampleRate, encoding, floating, bits);
            }
            else if (isTag (header, "SSND"))
            {
                const auto offset = in.readIntBigEndian();

                if (offset < 0 || offset > static_cast<juce::int64> (length) - 8)
                {
                    if (layout.problem.isEmpty())
                        layout.problem = name + " is damaged: its sound data chunk points outside itself";
                }
                else
                {
                    layout.dataStart = position + 16 + offset;
                    layout.dataBytes = static_cast<juce::int64> (length) - 8 - offset;
                }
            }

            position = chunkEnd + (chunkEnd & 1);
        }
    }

    Layout walk (juce::InputStream& in, const juce::String& name)
    {
        Layout layout;
        char head[12];
        in.setPosition (0);

        if (in.read (head, 12) == 12)
        {
            if ((isTag (head, "RIFF") || isTag (head, "RF64")) && isTag (head + 8, "WAVE"))
            {
                layout.container = Container::wav;
                walkWav (in, name, isTag (head, "RF64"), layout);
            }
            else if (isTag (head, "FORM") && (isTag (head + 8, "AIFF") || isTag (head + 8, "AIFC")))
            {
                layout.container = Container::aiff;
                walkAiff (in, name, layout);
            }
        }

        in.setPosition (0);
        return layout;
    }

    // 64-bit float WAV, which JUCE's own WAV reader refuses.
    class Float64WavReader final : public juce::AudioFormatReader
    {
    public:
        Float64WavReader (juce::InputStream* in, const Layout& layout)
            : juce::AudioFormatReader (in, "WAV file"), dataStart (layout.dataStart)
        {
            sampleRate = layout.sampleRate;
            numChannels = static_cast<unsigned int> (layout.numChannels);
            bitsPerSample = 64;
            usesFloatingPointData = true;
            lengthInSamples = dataStart < 0 ? 0 : layout.dataBytes / frameBytes();
            scratch.allocate (static_cast<size_t> (framesPerRead * frameBytes()), true);
        }

        bool readSamples (int* const* destination, int numDestinationChannels, int startOffsetInDestination, juce::int64 startSampleInFile, int numSamples) override
        {
            clearSamplesBeyondAvailableLength (destination, numDestinationChannels, startOffsetInDestination, startSampleInFile, numSamples, lengthInSamples);

            if (numSamples <= 0)
                return true;

            input->setPosition (dataStart + startSampleInFile * frameBytes());

            while (numSamples > 0)
            {
                const auto frames = juce::jmin (framesPerRead, numSamples);
                const auto wanted = frames * frameBytes();
                const auto got = juce::jmax (0, input->read (scratch, wanted));
                juce::zeromem (scratch + got, static_cast<size_t> (wanted - got));

                for (int channel = 0; channel < numDestinationChannels; ++channel)
                {
                    if (destination[channel] == nullptr)
                        continue;

                    auto* out = reinterpret_cast<float*> (destination[channel]) + startOffsetInDestination;

                    for (int i = 0; i < frames; ++i)
                    {
                        if (channel >= static_cast<int> (numChannels))
                        {
                            out[i] = 0.0f;
                            continue;
                        }

                        const auto bits = juce::ByteOrder::littleEndianInt64 (scratch + (i * static_cast<int> (numChannels) + channel) * 8);
                        double value;
                        std::memcpy (&value, &bits, sizeof (value));
                        out[i] = static_cast<float> (value);
                    }
                }

                startOffsetInDestination += frames;
                numSamples -= frames;
            }

            return true;
        }

    private:
        static constexpr int framesPerRead = 1024;

        int frameBytes() const noexcept { return 8 * static_cast<int> (numChannels); }

        juce::int64 dataStart;
        juce::HeapBlock<char> scratch;
    };
} // namespace

AudioInput::AudioInput() = default;
AudioInput::~AudioInput() = default;

double AudioInput::getSampleRate() const noexcept
{
    return reader != nullptr ? reader->sampleRate : 0.0;
}

int AudioInput::getNumChannels() const noexcept
{
    return reader != nullptr ? static_cast<int> (reader->numChannels) : 0;
}

juce::int64 AudioInput::getNumFrames() const noexcept
{
    return reader != nullptr ? reader->lengthInSamples : 0;
}

juce::Result AudioInput::damaged (juce::int64 presentFrames) const
{
    return juce::Result::fail (quoted (file) + " is damaged: its header promises " + juce::String (getNumFrames()) + " frames but the file holds " + juce::String (presentFrames));
}

juce::Result AudioInput::open (const juce::File& fileToOpen)
{
    reader.reset();
    stream = nullptr;
    bytesPerFrame = 0;
    file = fileToOpen;
    const auto name = quoted (file);

    const auto fail = [this] (const juce::String& message)
    {
        reader.reset();
        stream = nullptr;
        return juce::Result::fail (message);
    };

    if (file.isDirectory())
        return fail ("cannot read " + name + ": it is a folder");

    if (! file.existsAsFile())
        return fail ("cannot read " + name + ": no such file");

    if (! file.hasReadAccess())
        return fail ("cannot read " + name + ": permission denied");

    auto fileStream = std::make_unique<juce::FileInputStream> (file);

    if (fileStream->failedToOpen())
        return fail ("cannot read " + name + ": " + fileStream->getStatus().getErrorMessage().trim().toLowerCase());

    auto counting = std::make_unique<CountingStream> (std::move (fileStream));
    const auto layout = walk (*counting, name);

    if (layout.container == Container::unknown)
        return fail ("cannot read " + name + ": not a WAV or AIFF file");

    if (layout.problem.isNotEmpty())
        return fail (layout.problem);

    if (! layout.hasFormat)
        return fail (name + " is damaged: it has no format chunk");

    if (layout.container == Container::wav)
        reader.reset (juce::WavAudioFormat().createReaderFor (counting.get(), false));
    else
        reader.reset (juce::AiffAudioFormat().createReaderFor (counting.get(), false));

    if (reader == nullptr && layout.container == Container::wav && layout.floating && layout.bits == 64)
        reader = std::make_unique<Float64WavReader> (counting.get(), layout);

    if (reader == nullptr)
        return fail ("cannot read " + name + ": its header cannot be read");

    stream = counting.release(); // the reader owns it now

    // The reader's own view, checked once more: it settles on one format chunk of those walked.
    if (const auto problem = formatProblem (name, static_cast<int> (reader->numChannels), reader->sampleRate, {}, reader->usesFloatingPointData, static_cast<int> (reader->bitsPerSample));
        problem.isNotEmpty())
        return fail (problem);

    bytesPerFrame = static_cast<int> (reader->numChannels * reader->bitsPerSample / 8);
    const auto promised = reader->lengthInSamples;

    if (promised == 0)
        return fail (name + " holds no audio (0 frames)");

    if (promised < 0)
        return fail (name + " is damaged: its header gives " + juce::String (promised) + " frames");

    const auto present = layout.dataStart < 0 || layout.dataStart > stream->getTotalLength()
                             ? juce::int64 { 0 }
                             : juce::jmin (layout.dataBytes, stream->getTotalLength() - layout.dataStart) / bytesPerFrame;

    if (promised > present)
    {
        const auto result = damaged (present);
        reader.reset();
        stream = nullptr;
        return result;
    }

    return juce::Result::ok();
}

juce::Result AudioInput::read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numFrames)
{
    jassert (reader != nullptr && buffer.getNumChannels() == getNumChannels() && buffer.getNumSamples() >= numFrames);
    stream->missing = 0;

    if (! reader->read (&buffer, 0, numFrames, start, true, true))
        return juce::Result::fail ("cannot read " + quoted (file) + " at frame " + juce::String (start));

    if (stream->missing > 0)
    {
        const auto bytesGot = static_cast<juce::int64> (numFrames) * bytesPerFrame - stream->missing;
        return damaged (start + juce::jmax (juce::int64 { 0 }, bytesGot) / bytesPerFrame);
    }

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numFrames; ++i)
            if (! std::isfinite (samples[i]))
                return juce::Result::fail (quoted (file) + " holds an unusable sample (infinite or not a number) at frame " + juce::String (start + i) + ", channel " + juce::String (channel + 1));
    }

    return juce::Result::ok();
}
} // namespace OrlantRender
