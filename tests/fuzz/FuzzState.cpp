// Arbitrary bytes as a saved state: restoring them never crashes and never leaves a parameter
// outside its range, the engine runs finite on whatever was accepted, and the state written back
// restores to the same values.
#include "plugin/PluginProcessor.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace FuzzSupport;

namespace
{
std::vector<float> values (juce::AudioProcessor& processor)
{
    std::vector<float> result;

    for (auto* parameter : processor.getParameters())
        result.push_back (parameter->getValue());

    return result;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    initialiseJuce();

    // Two processors for the whole run, each put back to the defaults before every input (a
    // state leaves parameters it does not mention as they were).
    static auto& processor = Session::get().keep<VelmorSaturatorAudioProcessor>();
    static auto& restored = Session::get().keep<VelmorSaturatorAudioProcessor>();
    static const auto defaults = []
    {
        juce::MemoryBlock block;
        VelmorSaturatorAudioProcessor fresh;
        fresh.getStateInformation (block);
        return block;
    }();

    const auto restore = [] (juce::AudioProcessor& target, const void* bytes, size_t numBytes)
    {
        target.setStateInformation (bytes, static_cast<int> (juce::jmin (numBytes, static_cast<size_t> (std::numeric_limits<int>::max()))));
    };

    restore (processor, defaults.getData(), defaults.getSize());
    restore (processor, data, size);
    requireParametersInRange (processor);

    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (int block = 0; block < 3; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);

        processor.processBlock (buffer, midi);
        require (allFinite (buffer), "finite output after a restored state");
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    restore (restored, defaults.getData(), defaults.getSize());
    restore (restored, saved.getData(), saved.getSize());
    require (values (restored) == values (processor), "the saved state restores the same values");
    return 0;
}
