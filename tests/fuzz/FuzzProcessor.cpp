// The processor as a careless host drives it: a byte stream becomes a sequence of parameter
// changes (any float a host could send, through the normalised host path), blocks of 1 sample up
// to twice the prepared size, re-preparations at 8 to 384 kHz, and samples that include NaN,
// infinities, denormals and huge values. Nothing may crash, every parameter stays inside its
// range, and every output sample is finite: a block the engine cannot keep finite comes out
// silent, and the next clean block sounds again. Every input runs through both engine qualities.
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace FuzzSupport;

namespace
{
constexpr int largestPreparedBlock = 4096;

const double commonRates[] { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

// Values hosts send: the ends, the middle, a little outside, and anything at all.
float hostValue (ByteReader& in)
{
    const float typical[] { 0.0f, 1.0f, 0.5f, -0.25f, 1.25f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    switch (in.byte() % 3)
    {
        case 0:
            return in.pick (typical);
        case 1:
            return static_cast<float> (in.byte()) / 255.0f;
        default:
            return in.anyFloat();
    }
}

void prepare (VelmorSaturatorAudioProcessor& processor, ByteReader& in, int& preparedBlock)
{
    const auto rateChoice = in.byte();
    const auto rate = rateChoice < 200 ? commonRates[rateChoice % std::size (commonRates)]
                                       : 8000.0 + (384000.0 - 8000.0) * (in.word() / 4294967295.0);
    const auto blockChoice = in.byte();
    preparedBlock = blockChoice < 192 ? 1 + blockChoice : in.inRange (1, largestPreparedBlock);

    processor.setRateAndBufferSizeDetails (rate, preparedBlock);
    processor.prepareToPlay (rate, preparedBlock);
}

void fill (juce::AudioBuffer<float>& buffer, ByteReader& in)
{
    const auto kind = in.byte() % 4;
    const auto amplitude = std::pow (10.0f, static_cast<float> (in.byte() % 8) - 4.0f); // 1e-4 .. 1e3
    juce::Random random (in.byte());

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            switch (kind)
            {
                case 0:
                    samples[i] = 0.0f;
                    break;
                case 1:
                    samples[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
                    break;
                case 2:
                    samples[i] = amplitude * std::sin (0.05f * static_cast<float> (i + 7 * channel));
                    break;
                default:
                    samples[i] = in.anyFloat();
                    break;
            }
        }
    }

    // A few special values dropped in anywhere.
    for (auto count = in.byte() % 4; count > 0; --count)
    {
        const auto channel = in.byte() % buffer.getNumChannels();
        const auto index = static_cast<int> (in.word() % static_cast<uint32_t> (buffer.getNumSamples()));
        buffer.setSample (channel, index, in.pick (hostileSamples));
    }
}

// One run of the input through a processor whose engine has the given quality.
void run (const uint8_t* data, size_t size, EngineQuality quality)
{
    ByteReader in (data, size);

    VelmorSaturatorAudioProcessor processor;
    processor.apvts.getParameter (Params::ID_QUALITY)->setValueNotifyingHost (quality == EngineQuality::high ? 1.0f : 0.0f);
    const auto channels = 1 + in.byte() % 2;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    require (processor.setBusesLayout (layout), "mono and stereo layouts are accepted");

    int preparedBlock = 0;
    prepare (processor, in, preparedBlock);

    const auto& parameters = processor.getParameters();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    for (int step = 0; step < 48 && ! in.exhausted(); ++step)
    {
        switch (in.byte() % 4)
        {
            case 0:
            case 1:
            {
                auto* parameter = parameters[in.byte() % parameters.size()];
                parameter->setValueNotifyingHost (hostValue (in));
                requireParametersInRange (processor);
                break;
            }
            case 2:
            {
                const auto length = in.inRange (1, 2 * preparedBlock);
                buffer.setSize (channels, length, false, false, true);
                fill (buffer, in);
                processor.processBlock (buffer, midi);
                require (allFinite (buffer), "finite output");
                break;
            }
            default:
                prepare (processor, in, preparedBlock);
                break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseJuce();

    // Both chains meet the same bytes: the standard one hosts run, and the high-quality one
    // with its antiderivative and its 8x path.
    run (data, size, EngineQuality::standard);
    run (data, size, EngineQuality::high);
    return 0;
}
