#pragma once

#include <juce_dsp/juce_dsp.h>

namespace zelk
{
// Whole-sample delay, one ring per channel. Write before read, so a delay of 0 is a wire.
class DelaySimple : public juce::dsp::ProcessorBase
{
public:
    explicit DelaySimple (int ringLength = 1000)
        : bufferSize (ringLength) {}
    ~DelaySimple() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        buffer.setSize (static_cast<int> (spec.numChannels), bufferSize);
        buffer.clear();
        writeIndex = 0;
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        const auto& input = context.getInputBlock();
        auto& output = context.getOutputBlock();
        const auto numChannels = juce::jmin (input.getNumChannels(), static_cast<size_t> (buffer.getNumChannels()));
        const auto numSamples = input.getNumSamples();

        // Channel by channel; every channel walks the ring from the same write position.
        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto* in = input.getChannelPointer (c);
            auto* out = output.getChannelPointer (c);
            auto* ring = buffer.getWritePointer (static_cast<int> (c));
            auto write = writeIndex;

            for (size_t k = 0; k < numSamples; ++k)
            {
                ring[write] = in[k];
                const auto read = write - delaySamples;
                out[k] = ring[read < 0 ? read + bufferSize : read];

                if (++write == bufferSize)
                    write = 0;
            }
        }

        writeIndex = static_cast<int> ((static_cast<size_t> (writeIndex) + numSamples) % static_cast<size_t> (bufferSize));
    }

    void reset() override
    {
        buffer.clear();
        writeIndex = 0;
    }

    int delaySamples = 0;
    int bufferSize;

private:
    juce::AudioBuffer<float> buffer;
    int writeIndex = 0;
};
} // namespace zelk
