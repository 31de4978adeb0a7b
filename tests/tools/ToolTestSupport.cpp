/*
 * Makes the inputs and reference results that the renderer's tests compare. Audio becomes a file
 * by three routes: JUCE's writers, libsndfile, or bytes put together by hand, where the header may
 * promise something other than what follows. A render goes either straight through a new processor
 * or through OrlantRender::render, and maxDifference compares two buffers with an offset for any
 * delay between them. Noise comes from a fixed seed and folder listings are sorted, so both can be
 * compared from run to run.
 */
#include "tests/tools/ToolTestSupport.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/SndFile.h"

#include <sndfile.h>

namespace ToolTestSupport
{
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // The fixed seed repeats the same noise on each call. One generator serves the channels in
    // turn, so their noise differs too.
    juce::Random random (1234);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Channel 0 gets 110 and 1375 Hz, channel 1 gets 220 and 1575 Hz, so swapped channels show
        // up in a comparison.
        const auto f1 = 110.0 * (channel + 1);
        const auto f2 = 1375.0 + 200.0 * channel;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = static_cast<double> (i) / sampleRate;
            buffer.setSample (channel, i, static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * f1 * t) + 0.2 * std::sin (juce::MathConstants<double>::twoPi * f2 * t) + 0.1 * (random.nextDouble() * 2.0 - 1.0)));
        }
    }

    return buffer;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, FileKind kind)
{
    // A FileOutputStream on an existing file starts at its end, so without this the new audio
    // would be appended to the old.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    jassert (stream->openedOk());

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::AudioFormat& format = kind == FileKind::aiff24 ? static_cast<juce::AudioFormat&> (aiff) : wav;
    const auto bits = kind == FileKind::wavFloat ? 32 : 24;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bits, {}, 0));
    jassert (writer != nullptr);
    // The writer deletes the stream itself, so the unique_ptr must give it up. The writer's
    // destructor completes the header: the file is finished only when this function returns.
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;

    // A file that cannot be opened gives the default Audio, with an empty buffer and a sample rate
    // of 0.
    if (reader == nullptr)
        return audio;

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = reader->bitsPerSample;
    audio.floatingPoint = reader->usesFloatingPointData;
    audio.buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio.buffer, 0, audio.buffer.getNumSamples(), 0, true, true);
    return audio;
}

bool writeSoundFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int format, const juce::StringPairArray& tags)
{
    SF_INFO info {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = buffer.getNumChannels();
    info.format = format;
    auto opened = OrlantRender::SndFile::open (file, true, info);

    if (opened.handle == nullptr)
        return false;

    OrlantRender::SndFile::writeTags (opened.handle.get(), tags);
    std::vector<float> interleaved (static_cast<size_t> (buffer.getNumSamples() * buffer.getNumChannels()));

    // libsndfile takes whole frames with their channels side by side: in stereo, frame 3 of
    // channel 1 lands at 3 * 2 + 1 = 7.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            interleaved[static_cast<size_t> (i * buffer.getNumChannels() + c)] = buffer.getSample (c, i);

    const auto written = sf_writef_float (opened.handle.get(), interleaved.data(), buffer.getNumSamples());
    // release() gives up the handle so that the result of sf_close counts as well. After a short
    // write the && stops first and the handle stays with its owner.
    return written == buffer.getNumSamples() && sf_close (opened.handle.release()) == 0;
}

SoundFile readSoundFile (const juce::File& file)
{
    SF_INFO info {};
    auto opened = OrlantRender::SndFile::open (file, false, info);
    SoundFile sound;

    // The frame count sizes the allocation below, so it is bounded first: empty files and those
    // above 100 million frames give the same default result as a failed open.
    if (opened.handle == nullptr || info.frames <= 0 || info.frames > 100000000)
        return sound;

    std::vector<float> interleaved (static_cast<size_t> (info.frames * info.channels));
    // Fewer frames may arrive than the file declares, so the buffer is sized by what was read.
    const auto got = static_cast<int> (sf_readf_float (opened.handle.get(), interleaved.data(), info.frames));
    sound.buffer.setSize (info.channels, got);

    for (int i = 0; i < got; ++i)
        for (int c = 0; c < info.channels; ++c)
            sound.buffer.setSample (c, i, interleaved[static_cast<size_t> (i * info.channels + c)]);

    sound.sampleRate = info.samplerate;
    sound.format = info.format;
    sound.tags = OrlantRender::SndFile::readTags (opened.handle.get());
    return sound;
}

juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize, const std::vector<OrlantRender::ParameterSetting>& settings, int extra, EngineQuality quality)
{
    VelmorSaturatorAudioProcessor processor;
    // The host value is normalised: high is the top end of the parameter's range, anything else
    // the bottom. It is set before prepareToPlay, which the engine needs to pick it up.
    processor.apvts.getParameter (Params::ID_QUALITY)->setValueNotifyingHost (quality == EngineQuality::high ? 1.0f : 0.0f);
    const auto channels = input.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setChannelLayoutOfBus (true, 0, set);
    processor.setChannelLayoutOfBus (false, 0, set);

    for (const auto& setting : settings)
    {
        auto* param = processor.apvts.getParameter (setting.id);
        // Settings come in the parameter's own units, such as -2 for "output", and are converted
        // to the normalised range here.
        param->setValueNotifyingHost (param->convertTo0to1 (setting.value));
    }

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // The zeros after the input push out what the processor still holds back: with an `extra` of
    // at least its latency, the end of the input reaches the output.
    juce::AudioBuffer<float> output (channels, input.getNumSamples() + extra);
    output.clear();

    for (int channel = 0; channel < channels; ++channel)
        output.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, output.getNumSamples() - start);
        // The block refers to the output's own memory, so processing happens in place. The last
        // block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, start, length);
        processor.processBlock (block, midi);
    }

    return output;
}

juce::Result renderFile (const juce::File& input, const juce::File& output, const std::function<void (OrlantRender::Options&)>& change)
{
    OrlantRender::Options options;
    options.input = input;
    options.output = output;

    // Runs after the paths are set, so `change` can replace those too. An empty std::function must
    // not be called.
    if (change)
        change (options);

    VelmorSaturatorAudioProcessor processor;
    OrlantRender::RenderReport report;
    return OrlantRender::render (options, processor, report);
}

juce::String expectRefusal (const juce::File& folder, const juce::File& input)
{
    const auto keep = folder.getChildFile ("keep.wav");
    keep.replaceWithText ("previous result");
    // Listed after keep.wav is made, so the two listings match only if the render leaves no new
    // file behind, not even a temporary one.
    const auto before = listFolder (folder);
    const auto result = renderFile (input, keep);

    EXPECT_TRUE (result.failed()) << input.getFileName();
    EXPECT_EQ (keep.loadFileAsString(), "previous result") << input.getFileName();
    EXPECT_EQ (listFolder (folder), before) << input.getFileName();
    return result.getErrorMessage();
}

int latencyIn (EngineQuality quality, double sampleRate)
{
    VelmorSaturatorAudioProcessor processor;
    processor.apvts.getParameter (Params::ID_QUALITY)->setValueNotifyingHost (quality == EngineQuality::high ? 1.0f : 0.0f);
    processor.prepareToPlay (sampleRate, 512);
    return processor.getLatencySamples();
}

// Sample i of `a` is compared with sample i + offsetInB of `b`, so an offset of 64 cancels a delay
// of 64 samples in `b`. Buffers without common samples give 0, just as equal ones do.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offsetInB)
{
    auto worst = 0.0f;

    for (int channel = 0; channel < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < a.getNumSamples() && i + offsetInB < b.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i + offsetInB)));

    return worst;
}

juce::StringArray listFolder (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // Directory order is not defined, so sorting is what makes two listings comparable with ==.
    names.sort (false);
    return names;
}

namespace
{
    void putTag (juce::MemoryOutputStream& out, const char* tag)
    {
        out.write (tag, 4);
    }

    // 80-bit extended, as AIFF stores its sample rate.
    void putExtended (juce::MemoryOutputStream& out, juce::uint32 value)
    {
        // The mantissa keeps its leading 1 in bit 63, and each shift towards it lowers the
        // exponent by one. For 48000, whose top bit is 15, 48 shifts leave 16446 - 48 = 16398,
        // which is the bias 16383 plus 15.
        juce::uint64 mantissa = value;
        int exponent = 16383 + 63;

        while (mantissa != 0 && (mantissa & (juce::uint64 { 1 } << 63)) == 0)
        {
            mantissa <<= 1;
            --exponent;
        }

        // Zero has no leading 1 to find: the loop skips it, and it is stored with a zero exponent.
        out.writeShortBigEndian (static_cast<short> (mantissa == 0 ? 0 : exponent));
        out.writeInt64BigEndian (static_cast<juce::int64> (mantissa));
    }

    void putSample (juce::MemoryOutputStream& out, float value, int bits, bool floating, bool bigEndian)
    {
        if (floating)
        {
            if (bits == 64)
                bigEndian ? out.writeDoubleBigEndian (value) : out.writeDouble (value);
            else
                bigEndian ? out.writeFloatBigEndian (value) : out.writeFloat (value);

            return;
        }

        // Full scale is 2^(bits-1), as readers divide by it; the top code is one step below.
        const auto scale = static_cast<double> (juce::int64 { 1 } << (bits - 1));
        // With 16 bits, 0.5 becomes 16384, while 1.0 would become 32768 and is held at 32767. The
        // 64-bit type leaves room for the same step with 32 bits.
        auto integer = juce::jlimit (static_cast<juce::int64> (-scale), static_cast<juce::int64> (scale) - 1, static_cast<juce::int64> (std::round (value * scale)));

        if (bits == 8 && ! bigEndian)
            integer += 128; // WAV's 8-bit samples are unsigned

        for (int i = 0; i < bits / 8; ++i)
        {
            // A 24-bit sample is shifted by 16, 8, 0 in big-endian order and by 0, 8, 16 in
            // little-endian order.
            const auto shift = bigEndian ? bits - 8 * (i + 1) : 8 * i;
            out.writeByte (static_cast<char> ((integer >> shift) & 0xff));
        }
    }
} // namespace

juce::MemoryBlock HandMadeFile::write (const juce::AudioBuffer<float>& audio, size_t* dataStart) const
{
    const auto aiff = container == Container::aiff;
    const auto frames = audio.getNumSamples();
    const auto declared = declaredFrames != -1 ? declaredFrames : frames;
    // Capped below the 32-bit limit so that the 8 bytes added for "SSND" still fit without
    // wrapping round.
    const auto declaredBytes = static_cast<juce::uint32> (juce::jmin (declared * bytesPerFrame(), juce::int64 { 0xfffffff0 }));

    juce::MemoryOutputStream samples;

    // The samples follow the audio's real length, whatever the header declares, which is how a
    // file can promise more or fewer frames than it has.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            putSample (samples, c < audio.getNumChannels() ? audio.getSample (c, i) : 0.0f, bits, floating, aiff);

    juce::MemoryOutputStream chunks;

    if (aiff)
    {
        if (withFormat)
        {
            putTag (chunks, "COMM");
            // 18 bytes: channels 2, frames 4, bits 2 and the extended sample rate 10.
            chunks.writeIntBigEndian (18);
            chunks.writeShortBigEndian (static_cast<short> (channels));
            chunks.writeIntBigEndian (static_cast<int> (declared));
            chunks.writeShortBigEndian (static_cast<short> (bits));
            putExtended (chunks, sampleRate);
        }

        if (withData)
        {
            putTag (chunks, "SSND");
            // The chunk size includes the two 4-byte fields written next, the offset and the block
            // size, both 0 here.
            chunks.writeIntBigEndian (static_cast<int> (juce::jmin (declaredBytes + 8u, 0xfffffff8u)));
            chunks.writeIntBigEndian (0);
            chunks.writeIntBigEndian (0);
        }
    }
    else
    {
        if (rf64)
        {
            putTag (chunks, "ds64");
            // 28 bytes: three 64-bit sizes and a 32-bit table length, which is 0 for no table. The
            // data size here is not capped.
            chunks.writeInt (28);
            chunks.writeInt64 (0);
            chunks.writeInt64 (declared * bytesPerFrame());
            chunks.writeInt64 (declared);
            chunks.writeInt (0);
        }

        if (withFormat)
        {
            putTag (chunks, "fmt ");
            chunks.writeInt (16);
            chunks.writeShort (static_cast<short> (formatTag != 0 ? formatTag : (floating ? 3 : 1)));
            chunks.writeShort (static_cast<short> (channels));
            chunks.writeInt (static_cast<int> (sampleRate));
            chunks.writeInt (static_cast<int> (sampleRate * static_cast<juce::uint32> (bytesPerFrame())));
            chunks.writeShort (static_cast<short> (bytesPerFrame()));
            chunks.writeShort (static_cast<short> (bits));
        }

        if (withData)
        {
            putTag (chunks, "data");
            // In RF64 a size of -1, all bits set, tells readers to take the real one from "ds64".
            chunks.writeInt (rf64 ? -1 : static_cast<int> (declaredBytes));
        }
    }

    juce::MemoryOutputStream file;
    putTag (file, aiff ? "FORM" : (rf64 ? "RF64" : "RIFF"));
    // The 4 counts the form type that follows; the leading tag and this size field are left out.
    const auto formSize = static_cast<int> (4 + chunks.getDataSize() + samples.getDataSize());
    aiff ? file.writeIntBigEndian (formSize) : file.writeInt (formSize);
    putTag (file, aiff ? "AIFF" : "WAVE");
    file << chunks.getMemoryBlock();

    // Taken just before the samples are appended: 44 for a plain WAV with both chunks, 80 with
    // "ds64", 54 for AIFF.
    if (dataStart != nullptr)
        *dataStart = file.getDataSize();

    if (withData)
        file << samples.getMemoryBlock();

    return file.getMemoryBlock();
}

const std::vector<OrlantRender::ParameterSetting>& busySettings()
{
    // Built on the first call and kept, so the returned reference stays valid. The saturationMode
    // value is an index, stored as a float like the rest.
    static const std::vector<OrlantRender::ParameterSetting> settings {
        { "saturation", 0.7f }, { "oddEvenMix", 0.35f }, { "saturationMode", 3.0f }, { "lowPassFreq", 9000.0f }, { "hiPassFreq", 60.0f }, { "mix", 0.8f }, { "tone", 3.5f }, { "width", 1.4f }, { "analog", 0.6f }, { "output", -2.0f }
    };
    return settings;
}
} // namespace ToolTestSupport
