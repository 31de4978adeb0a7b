// Every factory preset leaves the loudness of -18 LUFS pink noise and of a drum loop within
// +-1 LU (ITU-R BS.1770 integrated, measured with libebur128), so presets are judged by their
// sound, not their level. The figures are printed for the README's table.

#include "tests/presets/PresetTestSupport.h"
#include "tools/measure/Measurements.h"

#include <gtest/gtest.h>

using namespace OrlantMeasure;

// The meter and the THD+N reading on signals whose answers are known.
TEST (PresetMeasurements, MeterAndDistortionReadKnownSignals)
{
    // A 997 Hz sine at -18 dBFS in both channels reads -18 LUFS (BS.1770's calibration, within
    // the K-filter's 0.1 dB at that frequency).
    EXPECT_NEAR (integratedLoudness (sine (sampleRate, 2, 5 * 48000, 997.0, -18.0), sampleRate), -18.0, 0.1);
    EXPECT_NEAR (integratedLoudness (sine (sampleRate, 1, 5 * 48000, 997.0, -18.0), sampleRate), -21.0, 0.1);

    EXPECT_NEAR (integratedLoudness (pinkNoise (sampleRate), sampleRate), referenceLoudness, 0.01);
    EXPECT_NEAR (integratedLoudness (drumLoop (sampleRate), sampleRate), referenceLoudness, 0.01);

    // The drum loop is what its name says: its peaks stand far higher above its average than
    // the noise's do.
    const auto crest = [] (const juce::AudioBuffer<float>& audio)
    {
        return juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples()) / audio.getRMSLevel (0, 0, audio.getNumSamples()));
    };
    EXPECT_GT (crest (drumLoop (sampleRate)), crest (pinkNoise (sampleRate)) + 2.5f);

    auto tone = sine (sampleRate, 1, 48000, 1000.0, -6.0);
    EXPECT_LT (thdPlusN (tone, sampleRate, 1000.0, 4800), 1.0e-5);

    const auto third = sine (sampleRate, 1, 48000, 3000.0, -46.0); // 1 % of the fundamental
    tone.addFrom (0, 0, third, 0, 0, 48000);
    EXPECT_NEAR (thdPlusN (tone, sampleRate, 1000.0, 4800), 0.01, 1.0e-4);
}

TEST (PresetLoudness, EveryPresetStaysWithinOneLuOfItsInput)
{
    std::cout << "preset               pink LU  drums LU  THD+N (1 kHz, -18 dBFS)\n";

    for (const auto& preset : PresetTestSupport::bank())
    {
        const auto figures = measurePreset (PresetTestSupport::load (PresetTestSupport::stateFile (preset)));
        std::cout << preset.name.paddedRight (' ', 20) << " " << juce::String (figures.pinkChange, 2).paddedLeft (' ', 7)
                  << "  " << juce::String (figures.drumsChange, 2).paddedLeft (' ', 8) << "  " << juce::String (100.0 * figures.thdPlusN, 2) << " %\n";

        EXPECT_NEAR (figures.pinkChange, 0.0, 1.0) << preset.name << " on pink noise";
        EXPECT_NEAR (figures.drumsChange, 0.0, 1.0) << preset.name << " on the drum loop";
        EXPECT_GT (figures.thdPlusN, 0.0) << preset.name;
    }
}
