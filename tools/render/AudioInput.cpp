#include "tools/render/AudioInput.h"
#include "tools/render/WavFileWriter.h"

namespace OrlantRender
{
namespace
{
    constexpr int framesPerRead = 4096;

    // What a file's chunks say: its first format chunk and its first sound data chunk.
    struct Layout
    {
        bool recognised = false;
        bool hasFormat = false;
        juce::String unsupported; // how the samples are stored, when it is no encoding we decode
        int numChannels = 0;
        double sampleRate = 0.0;
        AudioInput::Encoding encoding;
        juce::int64 promisedFrames = -1; // AIFF states it; WAV's follows from the data size
        juce::int64 dataStart = -1;
        juce::int64 dataBytes = 0;
        juce::String damage;
    };

    bool isTag (const char* bytes, const char* tag)
    {
        return std::memcmp (bytes, tag, 4) == 0;
    }

    juce::String hertz (double value)
    {
        return value == std::floor (value) && std::abs (value) < 1.0e15 ? juce::String (static_cast<juce::int64> (value))
                                                                        : juce::String (value, 3);
    }

    // RIFF or RF64 WAVE, little-endian; chunks padded to even lengths. RF64 keeps the data size
    // in its "ds64" chunk.
    void walkWav (juce::InputStream& in, bool rf64, Layout& layout)
    {
        const auto total = in.getTotalLength();
        juce::int64 rf64DataBytes = 0;
        char header[8];

        for (juce::int64 position = 12; position + 8 <= total && (! layout.hasFormat || layout.dataStart < 0);)
        {
            in.setPosition (position);

            if (in.read (header, 8) != 8)
                break;

            const auto length = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (header + 4));
            auto chunkBytes = length;

            if (isTag (header, "ds64") && rf64 && length >= 16)
            {
                in.skipNextBytes (8); // the RIFF size
                rf64DataBytes = in.readInt64();
            }
            else if (isTag (header, "fmt ") && ! layout.hasFormat)
            {
                layout.hasFormat = true;

                if (length < 16)
                {
                    layout.damage = "its format chunk is too short";
                    return;
                }

                const auto tag = static_cast<juce::uint16> (in.readShort());
                layout.numChannels = static_cast<juce::uint16> (in.readShort());
                layout.sampleRate = static_cast<juce::uint32> (in.readInt());
                in.skipNextBytes (6);
                layout.encoding.bits = static_cast<juce::uint16> (in.readShort());
                auto subFormat = static_cast<juce::uint32> (tag);

                // The extensible form names its encoding by the first field of a GUID.
                if (tag == 0xfffe)
                {
                    subFormat = 0;

                    if (length >= 40)
                    {
                        in.skipNextBytes (8);
                        subFormat = static_cast<juce::uint32> (in.readInt());
                    }
                }

                layout.encoding.floating = subFormat == 3;
                layout.encoding.offsetBinary = layout.encoding.bits == 8;

                if (subFormat != 1 && subFormat != 3)
                    layout.unsupported = "samples encoded as WAV format " + juce::String (subFormat == 0 ? tag : subFormat);
            }
            else if (isTag (header, "data") && layout.dataStart < 0)
            {
                layout.dataStart = position + 8;
                layout.dataBytes = rf64 && length == 0xffffffff ? rf64DataBytes : length;
                chunkBytes = layout.dataBytes;

                if (layout.dataBytes < 0)
                {
                    layout.damage = "its data size is negative";
                    return;
                }
            }

            // A chunk that runs past the end of the file is the last one.
            if (chunkBytes > total)
                break;

            position += 8 + chunkBytes + (chunkBytes & 1);
        }
    }

    // 80-bit extended: sign, 15-bit exponent, 64-bit mantissa with its integer bit.
    double readExtended (juce::InputStream& in)
    {
        juce::uint8 bytes[10] = {};

        if (in.read (bytes, 10) != 10)
            return 0.0;

        const auto exponent = static_cast<int> (juce::ByteOrder::bigEndianShort (bytes) & 0x7fff);
        const auto mantissa = juce::ByteOrder::bigEndianInt64 (bytes + 2);

        if ((bytes[0] & 0x80) != 0 || exponent == 0x7fff)
            return 0.0;

        return std::ldexp (static_cast<double> (mantissa), exponent - 16383 - 63);
    }

    // FORM AIFF or AIFC, big-endian; each chunk starts on an even position.
    void walkAiff (juce::InputStream& in, Layout& layout)
    {
        const auto total = in.getTotalLength();
        char header[8];

        for (juce::int64 position = 12; position + 8 <= total && (! layout.hasFormat || layout.dataStart < 0);)
        {
            in.setPosition (position);

            if (in.read (header, 8) != 8)
                break;

            const auto length = static_cast<juce::int64> (juce::ByteOrder::bigEndianInt (header + 4));

            if (isTag (header, "COMM") && ! layout.hasFormat)
            {
                layout.hasFormat = true;

                if (length < 18)
                {
                    layout.damage = "its format chunk is too short";
                    return;
                }

                layout.numChannels = static_cast<juce::uint16> (in.readShortBigEndian());
                layout.promisedFrames = static_cast<juce::uint32> (in.readIntBigEndian());
                layout.encoding.bits = static_cast<juce::uint16> (in.readShortBigEndian());
                layout.sampleRate = readExtended (in);
                layout.encoding.bigEndian = true;

                if (length >= 22)
                {
                    char compression[4] = {};
                    in.read (compression, 4);

                    if (isTag (compression, "sowt"))
                        layout.encoding.bigEndian = false;
                    else if (isTag (compression, "fl32") || isTag (compression, "FL32") || isTag (compression, "fl64") || isTag (compression, "FL64"))
                        layout.encoding.floating = true;
                    else if (! isTag (compression, "NONE") && ! isTag (compression, "twos"))
                    {
                        juce::String name;

                        for (const auto c : compression)
                            name << (juce::CharacterFunctions::isLetterOrDigit (c) ? c : '?');

                        layout.unsupported = "samples compressed as '" + name + "'";
                    }
                }
            }
            else if (isTag (header, "SSND") && layout.dataStart < 0)
            {
                const auto offset = static_cast<juce::int64> (static_cast<juce::uint32> (in.readIntBigEndian()));

                if (length < 8 || offset > length - 8)
                {
                    layout.damage = "its sound data chunk points outside itself";
                    return;
                }

                layout.dataStart = position + 16 + offset;
                layout.dataBytes = length - 8 - offset;
            }

            const auto chunkEnd = position + 8 + length;
            position = chunkEnd + (chunkEnd & 1);
        }
    }

    Layout walk (juce::InputStream& in)
    {
        Layout layout;
        char head[12];

        if (in.read (head, 12) == 12)
        {
            if ((isTag (head, "RIFF") || isTag (head, "RF64")) && isTag (head + 8, "WAVE"))
            {
                layout.recognised = true;
                walkWav (in, isTag (head, "RF64"), layout);
            }
            else if (isTag (head, "FORM") && (isTag (head + 8, "AIFF") || isTag (head + 8, "AIFC")))
            {
                layout.recognised = true;
                walkAiff (in, layout);
            }
        }

        return layout;
    }

    // What keeps a format from being rendered, if anything.
    juce::String formatProblem (const juce::String& name, const Layout& layout)
    {
        if (layout.numChannels != 1 && layout.numChannels != 2)
            return name + " has " + juce::String (layout.numChannels) + " channels; only mono and stereo files can be rendered";

        if (! (layout.sampleRate >= minSampleRate && layout.sampleRate <= maxSampleRate))
            return name + " has a sample rate of " + hertz (layout.sampleRate) + " Hz; only " + hertz (minSampleRate) + " to " + hertz (maxSampleRate) + " Hz can be rendered";

        const auto bits = layout.encoding.bits;
        const auto decodes = layout.unsupported.isEmpty() && (layout.encoding.floating ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32));

        if (! decodes)
        {
            const auto what = layout.unsupported.isNotEmpty() ? layout.unsupported
                                                              : juce::String (bits) + "-bit " + (layout.encoding.floating ? "float" : "PCM") + " samples";
            return name + " holds " + what + ", which cannot be read (PCM of 8, 16, 24 or 32 bits and float of 32 or 64 bits can)";
        }

        return {};
    }

    float decode (const char* bytes, const AudioInput::Encoding& encoding) noexcept
    {
        const auto size = encoding.bits / 8;
        juce::uint64 raw = 0;

        for (int i = 0; i < size; ++i)
        {
            const auto byte = static_cast<juce::uint64> (static_cast<juce::uint8> (bytes[encoding.bigEndian ? i : size - 1 - i]));
            raw = (raw << 8) | byte;
        }

        if (encoding.floating)
        {
            if (size == 4)
            {
                const auto bits32 = static_cast<juce::uint32> (raw);
                float value;
                std::memcpy (&value, &bits32, sizeof (value));
                return value;
            }

            double value;
            std::memcpy (&value, &raw, sizeof (value));
            return static_cast<float> (value);
        }

        // Two's complement of `bits`, or offset binary, scaled so that full scale is 2^(bits-1).
        const auto half = juce::int64 { 1 } << (encoding.bits - 1);
        auto value = static_cast<juce::int64> (raw);

        if (encoding.offsetBinary)
            value -= half;
        else if (value >= half)
            value -= 2 * half;

        return static_cast<float> (static_cast<double> (value) / static_cast<double> (half));
    }
} // namespace

AudioInput::AudioInput() = default;
AudioInput::~AudioInput() = default;

juce::Result AudioInput::damaged (juce::int64 presentFrames) const
{
    return juce::Result::fail (quoted (file) + " is damaged: its header promises " + juce::String (numFrames) + " frames but the file holds " + juce::String (presentFrames));
}

juce::Result AudioInput::open (const juce::File& fileToOpen)
{
    stream.reset();
    numFrames = 0;
    numChannels = 0;
    sampleRate = 0.0;
    file = fileToOpen;
    const auto name = quoted (file);

    if (file.isDirectory())
        return juce::Result::fail ("cannot read " + name + ": it is a folder");

    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read " + name + ": no such file");

    if (! file.hasReadAccess())
        return juce::Result::fail ("cannot read " + name + ": permission denied");

    auto in = std::make_unique<juce::FileInputStream> (file);

    if (in->failedToOpen())
        return juce::Result::fail ("cannot read " + name + ": " + in->getStatus().getErrorMessage().trim().toLowerCase());

    const auto layout = walk (*in);

    if (! layout.recognised)
        return juce::Result::fail ("cannot read " + name + ": not a WAV or AIFF file");

    if (layout.damage.isNotEmpty())
        return juce::Result::fail (name + " is damaged: " + layout.damage);

    if (! layout.hasFormat)
        return juce::Result::fail (name + " is damaged: it has no format chunk");

    if (const auto problem = formatProblem (name, layout); problem.isNotEmpty())
        return juce::Result::fail (problem);

    encoding = layout.encoding;
    numChannels = layout.numChannels;
    sampleRate = layout.sampleRate;
    bytesPerFrame = numChannels * encoding.bits / 8;
    dataStart = layout.dataStart;

    // What the header promises, against what the file holds from the data's start to its end.
    const auto declaredFrames = layout.dataStart < 0 ? 0 : layout.dataBytes / bytesPerFrame;
    numFrames = layout.promisedFrames >= 0 ? layout.promisedFrames : declaredFrames;
    const auto inFile = layout.dataStart < 0 ? 0 : juce::jmax (juce::int64 { 0 }, in->getTotalLength() - layout.dataStart) / bytesPerFrame;
    const auto present = juce::jmin (declaredFrames, inFile);

    if (numFrames == 0)
        return juce::Result::fail (name + " holds no audio (0 frames)");

    if (numFrames > present)
        return damaged (present);

    scratch.allocate (static_cast<size_t> (framesPerRead * bytesPerFrame), false);
    stream = std::move (in);
    return juce::Result::ok();
}

juce::Result AudioInput::read (juce::AudioBuffer<float>& buffer, juce::int64 start, int framesToRead)
{
    jassert (stream != nullptr && buffer.getNumChannels() == numChannels && buffer.getNumSamples() >= framesToRead);

    if (! stream->setPosition (dataStart + start * bytesPerFrame))
        return damaged (start);

    for (int done = 0; done < framesToRead;)
    {
        const auto frames = juce::jmin (framesPerRead, framesToRead - done);
        const auto wanted = frames * bytesPerFrame;
        const auto got = stream->read (scratch, wanted);

        // The file ended (or shrank) before the frames its header promised.
        if (got < wanted)
            return damaged (start + done + juce::jmax (0, got) / bytesPerFrame);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = buffer.getWritePointer (channel, done);

            for (int i = 0; i < frames; ++i)
            {
                out[i] = decode (scratch + i * bytesPerFrame + channel * encoding.bits / 8, encoding);

                if (! std::isfinite (out[i]))
                    return juce::Result::fail (quoted (file) + " holds an unusable sample (infinite or not a number) at frame " + juce::String (start + done + i) + ", channel " + juce::String (channel + 1));
            }
        }

        done += frames;
    }

    return juce::Result::ok();
}
} // namespace OrlantRender
