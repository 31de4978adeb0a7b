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

    // Takes over another line's history (prepared alike), whatever either one's delay: a longer
    // delay reads further back into the same past.
    void continueFrom (const DelaySimple& other) noexcept
    {
        for (int c = 0; c < juce::jmin (buffer.getNumChannels(), other.buffer.getNumChannels()); ++c)
            buffer.copyFrom (c, 0, other.buffer, c, 0, juce::jmin (bufferSize, other.bufferSize));

        writeIndex = other.writeIndex % bufferSize;
    }

    int delaySamples = 0;
    int bufferSize;

private:
    juce::AudioBuffer<float> buffer;
    int writeIndex = 0;
};
} // namespace zelk
