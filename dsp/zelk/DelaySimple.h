#pragma once

#include <juce_dsp/juce_dsp.h>

namespace zelk
{
// Whole-sample delay, one ring per channel. Write before read, so a delay of 0 is a wire.
class DelaySimple : public juce::dsp::ProcessorBase
{
public:
    explicit DelaySimple (int ringLength = 1000) : bufferSize (ringLength) {}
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

        for (size_t k = 0; k < input.getNumSamples(); ++k)
        {
            auto readIndex = writeIndex - delaySamples;

            if (readIndex < 0)
                readIndex += bufferSize;

            for (size_t c = 0; c < numChannels; ++c)
            {
                auto* ring = buffer.getWritePointer (static_cast<int> (c));
                ring[writeIndex] = input.getSample (static_cast<int> (c), static_cast<int> (k));
                output.setSample (static_cast<int> (c), static_cast<int> (k), ring[readIndex]);
            }

            if (++writeIndex == bufferSize)
                writeIndex = 0;
        }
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
