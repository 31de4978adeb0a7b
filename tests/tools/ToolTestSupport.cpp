#include "tests/tools/ToolTestSupport.h"

namespace ToolTestSupport
{
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (1234);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto f1 = 110.0 * (channel + 1);
        const auto f2 = 1375.0 + 200.0 * channel;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = static_cast<double> (i) / sampleRate;
            buffer.setSample (channel, i, static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * f1 * t)
                                                              + 0.2 * std::sin (juce::MathConstants<double>::twoPi * f2 * t)
                                                              + 0.1 * (random.nextDouble() * 2.0 - 1.0)));
        }
    }

    return buffer;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, FileKind kind)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    jassert (stream->openedOk());

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::AudioFormat& format = kind == FileKind::aiff24 ? static_cast<juce::AudioFormat&> (aiff) : wav;
    const auto bits = kind == FileKind::wavFloat ? 32 : 24;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate,
                                                                             static_cast<unsigned int> (buffer.getNumChannels()),
                                                                             bits, {}, 0));
    jassert (writer != nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;

    if (reader == nullptr)
        return audio;

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = reader->bitsPerSample;
    audio.floatingPoint = reader->usesFloatingPointData;
    audio.buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio.buffer, 0, audio.buffer.getNumSamples(), 0, true, true);
    return audio;
}

juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                          const std::vector<OrlantRender::ParameterSetting>& settings, int extra)
{
    VelmorSaturatorAudioProcessor processor;
    const auto channels = input.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setChannelLayoutOfBus (true, 0, set);
    processor.setChannelLayoutOfBus (false, 0, set);

    for (const auto& setting : settings)
    {
        auto* param = processor.apvts.getParameter (setting.id);
        param->setValueNotifyingHost (param->convertTo0to1 (setting.value));
    }

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (channels, input.getNumSamples() + extra);
    output.clear();

    for (int channel = 0; channel < channels; ++channel)
        output.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, start, length);
        processor.processBlock (block, midi);
    }

    return output;
}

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

    names.sort (false);
    return names;
}

const std::vector<OrlantRender::ParameterSetting>& busySettings()
{
    static const std::vector<OrlantRender::ParameterSetting> settings {
        { "saturation", 0.7f }, { "oddEvenMix", 0.35f }, { "saturationMode", 3.0f }, { "lowPassFreq", 9000.0f },
        { "hiPassFreq", 60.0f }, { "mix", 0.8f },          { "tone", 3.5f },           { "width", 1.4f },
        { "analog", 0.6f },     { "output", -2.0f }
    };
    return settings;
}
} // namespace ToolTestSupport
