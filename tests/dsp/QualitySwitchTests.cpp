// Switching the engine's quality while the audio runs: the crossfade keeps every step small, the
// new chain sounds as if it had been running all along, and the latency follows.

#include "dsp/QualitySwitch.h"
#include "dsp/SaturationModes.h"
#include "tests/TestHelpers.h"

using namespace testing_helpers;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// A drum-like test signal: a decaying 220 Hz burst every 100 ms over quiet noise.
juce::AudioBuffer<float> hits (int numSamples)
{
    auto signal = makeNoise (2, numSamples, 0.02f, 5);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = static_cast<float> (i % 4800) / static_cast<float> (rate);
            signal.setSample (c, i, signal.getSample (c, i) + 0.8f * std::exp (-30.0f * t) * std::sin (juce::MathConstants<float>::twoPi * 220.0f * t + 0.4f * static_cast<float> (c)));
        }

    return signal;
}

// The chain as the switch is tried with: left and right shaped, or the mid alone with auto gain,
// or mid and side with auto gain.
enum class Variant
{
    stereo,
    midWithAutoGain,
    midSideWithAutoGain
};

TessunEngine::Settings settingsFor (int mode, Variant variant = Variant::stereo)
{
    TessunEngine::Settings settings;
    settings.mode = mode;
    settings.saturation = 0.8f;
    settings.oddEvenMix = 0.3f;
    settings.analog = 0.6f;
    settings.mix = 0.7f;
    settings.autoGain = variant == Variant::stereo ? 0 : 1;
    settings.channelMode = ChannelModes::indexOf (variant == Variant::stereo ? "Stereo" : (variant == Variant::midWithAutoGain ? "Mid" : "Mid/Side"));
    return settings;
}

// Runs the signal through a switch that starts in `from` and is asked for `to` at block
// `switchBlock` (never, if negative).
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int mode, EngineQuality from, EngineQuality to, int switchBlock, Variant variant = Variant::stereo)
{
    QualitySwitch chains;
    chains.setParameters (settingsFor (mode, variant));
    chains.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 }, from);
    auto output = input;

    for (int block = 0; block * blockSize < output.getNumSamples(); ++block)
    {
        if (block == switchBlock)
            chains.select (to);

        chains.setParameters (settingsFor (mode, variant));
        processRange (chains, output, block * blockSize, juce::jmin (blockSize, output.getNumSamples() - block * blockSize));
    }

    return output;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    auto largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

} // namespace

TEST (QualitySwitch, CrossfadeKeepsEveryStepSmallAndLandsOnTheNewChain)
{
    const auto input = hits (static_cast<int> (rate) / 2);
    constexpr int switchBlock = 40;
    constexpr int switchAt = switchBlock * blockSize;
    const auto fade = juce::roundToInt (QualitySwitch::crossfadeSeconds * rate);

    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        for (const auto& [from, to, variant] : { std::tuple (EngineQuality::standard, EngineQuality::high, Variant::stereo),
                                                 std::tuple (EngineQuality::high, EngineQuality::standard, Variant::stereo),
                                                 std::tuple (EngineQuality::standard, EngineQuality::high, Variant::midWithAutoGain),
                                                 std::tuple (EngineQuality::high, EngineQuality::standard, Variant::midSideWithAutoGain) })
        {
            const auto where = std::string (SaturationModes::at (mode).name) + (to == EngineQuality::high ? ", to high" : ", to standard") + (variant == Variant::stereo ? "" : (variant == Variant::midWithAutoGain ? ", Mid, auto gain" : ", Mid/Side, auto gain"));
            const auto switched = render (input, mode, from, to, switchBlock, variant);
            const auto stayedOld = render (input, mode, from, from, -1, variant);
            const auto stayedNew = render (input, mode, to, to, -1, variant);
            ASSERT_TRUE (allFinite (switched)) << where;

            // Until the switch nothing differs.
            EXPECT_EQ (largestDifference (switched, stayedOld, 0, switchAt), 0.0f) << where;

            // Around the switch, no step is larger than the larger of the two chains' own steps
            // there, plus what blending two outputs a few samples apart adds at the fade's slope.
            const auto start = switchAt - 64, end = switchAt + fade + 64;
            EXPECT_LE (largestStep (switched, start, end), allowedSwitchStep (switched, stayedOld, stayedNew, start, end, fade)) << where;

            // 20 ms after the fade the output is the new chain's, as if it had run all along.
            const auto settled = switchAt + fade + static_cast<int> (0.02 * rate);
            EXPECT_LT (largestDifference (switched, stayedNew, settled, input.getNumSamples()), 1.0e-3f) << where;
        }
    }
}

TEST (QualitySwitch, LatencyOfEachQualityAndARequestDuringAFadeWaits)
{
    QualitySwitch chains;
    chains.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 }, EngineQuality::standard);
    EXPECT_EQ (chains.getLatencySamples (EngineQuality::standard), 4);
    EXPECT_GT (chains.getLatencySamples (EngineQuality::high), 4);
    EXPECT_EQ (chains.getQuality(), EngineQuality::standard);

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    chains.select (EngineQuality::high);
    processRange (chains, buffer, 0, blockSize);
    EXPECT_EQ (chains.getQuality(), EngineQuality::high);
    EXPECT_TRUE (chains.isCrossfading());

    // Asked back while the fade runs: the fade finishes, then the way back begins.
    chains.select (EngineQuality::standard);
    processRange (chains, buffer, 0, blockSize);
    EXPECT_EQ (chains.getQuality(), EngineQuality::high);

    for (int block = 0; block < 4; ++block)
        processRange (chains, buffer, 0, blockSize);

    EXPECT_EQ (chains.getQuality(), EngineQuality::standard);
}
