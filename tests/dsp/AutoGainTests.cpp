// Auto gain: the loudness of -18 LUFS pink noise and of the drum loop (ITU-R BS.1770 integrated,
// measured with libebur128) comes out near where it went in, whatever the character, drive,
// odd/even, glue and channels; the gain moves without a step; off, it is not there at all.
//
// A gain read from the settings cannot follow the material: at most settings the curves lift
// the noise more than the drums (their sharp peaks are bent down, their quiet tails lifted
// less), by up to 4.4 LU. The gain sits halfway, so each signal ends up half that spread away
// from its input. So every case is held to +-1 LU where the spread leaves room for it, and
// everywhere to its centre within 0.25 LU: no single gain could do better.

#include "dsp/AutoGain.h"
#include "dsp/QualitySwitch.h"
#include "dsp/SaturationModes.h"
#include "tests/TestHelpers.h"
#include "tools/measure/Measurements.h"

using namespace testing_helpers;
using OrlantMeasure::LoudnessChange;

namespace
{
constexpr double centreTolerance = 0.25; // LU: how closely the gain puts the two signals around 0 LU

// The bound for one signal's change: the goal of 1 LU, or where the two signals lie further
// apart than any one gain can bridge, half their spread and the centre's tolerance.
double allowedChange (const LoudnessChange& change)
{
    return juce::jmax (1.0, 0.5 * std::abs (change.pink - change.drums) + centreTolerance);
}

struct Case
{
    TessunEngine::Settings settings;
    EngineQuality quality;
};

std::string describe (const Case& c)
{
    const auto& s = c.settings;
    return std::string (SaturationModes::at (s.mode).name) + ", saturation " + juce::String (s.saturation, 2).toStdString() + ", odd/even " + juce::String (s.oddEvenMix, 2).toStdString() + ", glue " + juce::String (s.analog, 2).toStdString() + ", " + std::string (ChannelModes::at (s.channelMode).name) + (c.quality == EngineQuality::high ? ", high" : ", standard");
}

// Every case's loudness changes, measured on all cores.
std::vector<OrlantMeasure::LoudnessChanges> measure (const std::vector<Case>& cases)
{
    std::vector<OrlantMeasure::LoudnessChanges> results (cases.size());
    OrlantMeasure::forEachInParallel (static_cast<int> (cases.size()), [&] (int i)
                                      { results[(size_t) i] = OrlantMeasure::engineLoudnessChanges (cases[(size_t) i].settings, cases[(size_t) i].quality); });
    return results;
}

void expectNearInput (const LoudnessChange& change, const std::string& where)
{
    EXPECT_NEAR (0.5 * (change.pink + change.drums), 0.0, centreTolerance) << where;
    EXPECT_NEAR (change.pink, 0.0, allowedChange (change)) << where << " on pink noise";
    EXPECT_NEAR (change.drums, 0.0, allowedChange (change)) << where << " on the drum loop";
}

TessunEngine::Settings autoGainOn (int mode, float saturation, float oddEven, float analog, int channelMode = ChannelModes::stereo)
{
    return shapingSettings (mode, saturation, oddEven, analog, 1, channelMode);
}

constexpr EngineQuality qualities[] { EngineQuality::standard, EngineQuality::high };
} // namespace

// Every character, saturation 0 to 1 in tenths, odd/even 0 and 1, the glue at its default, both
// qualities: the table of the README, the worst case of each cell over odd/even, both signals
// and both qualities.
TEST (AutoGain, KeepsTheLoudnessOfTheInputAtEveryDrive)
{
    std::vector<Case> cases;

    for (int mode = 0; mode < SaturationModes::count; ++mode)
        for (const auto saturation : AutoGain::saturations)
            for (const auto oddEven : { 0.0f, 1.0f })
                for (const auto quality : qualities)
                    cases.push_back ({ autoGainOn (mode, saturation, oddEven, 0.15f), quality });

    const auto results = measure (cases);
    std::map<std::pair<int, float>, double> worst;
    int withinGoal = 0;

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& change = results[i].whole;
        expectNearInput (change, describe (cases[i]));

        auto& cell = worst[{ cases[i].settings.mode, cases[i].settings.saturation }];

        for (const auto each : { change.pink, change.drums })
            if (std::abs (each) > std::abs (cell))
                cell = each;

        withinGoal += std::abs (change.pink) <= 1.0 && std::abs (change.drums) <= 1.0 ? 1 : 0;
    }

    std::cout << "Loudness change with auto gain on, glue 0.15, worst of odd/even 0 and 1, pink noise and drums, both qualities (LU):\n| mode |";

    for (const auto saturation : AutoGain::saturations)
        std::cout << " " << saturation << " |";

    std::cout << "\n";

    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        std::cout << "| " << SaturationModes::at (mode).name << " |";

        for (const auto saturation : AutoGain::saturations)
            std::cout << " " << juce::String (worst[{ mode, saturation }], 1) << " |";

        std::cout << "\n";
    }

    std::cout << withinGoal << " of " << cases.size() << " cases within 1 LU on both signals\n";
}

// "Whatever glue does": the glue off, halfway and full, between the measured settings of every
// table axis, and on mid and side apart for every choice of channels, where each of mid and
// side keeps its own loudness.
TEST (AutoGain, KeepsTheLoudnessWithTheGlueMovedAndBetweenTheMeasuredSettings)
{
    std::vector<Case> cases;

    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        for (const auto analog : { 0.0f, 0.5f, 1.0f })
            for (const auto saturation : { 0.0f, 0.5f, 1.0f })
                cases.push_back ({ autoGainOn (mode, saturation, 0.0f, analog), EngineQuality::standard });

        for (const auto& [saturation, oddEven, analog] : { std::tuple (0.25f, 0.25f, 0.1f), std::tuple (0.55f, 0.75f, 0.4f), std::tuple (0.85f, 0.6f, 0.9f), std::tuple (0.95f, 0.3f, 0.2f) })
            for (const auto quality : qualities)
                cases.push_back ({ autoGainOn (mode, saturation, oddEven, analog), quality });

        for (int channels = 1; channels < ChannelModes::count; ++channels)
            for (const auto saturation : { 0.3f, 0.7f, 1.0f })
                cases.push_back ({ autoGainOn (mode, saturation, 0.5f, 0.15f, channels), EngineQuality::standard });
    }

    const auto results = measure (cases);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        if (cases[i].settings.channelMode == ChannelModes::stereo)
        {
            expectNearInput (results[i].whole, describe (cases[i]));
        }
        else
        {
            expectNearInput (results[i].mid, describe (cases[i]) + ", the mid");
            expectNearInput (results[i].side, describe (cases[i]) + ", the side");
        }
    }
}

namespace
{
constexpr double rate = 48000.0;

// A low sine with a little noise: its own steps are small, so a gain that jumped would show.
juce::AudioBuffer<float> lowSine (int numSamples)
{
    auto signal = makeSine (2, numSamples, 110.0, rate, 0.25f);
    signal.addFrom (0, 0, makeNoise (1, numSamples, 0.01f, 9), 0, 0, numSamples);
    signal.addFrom (1, 0, makeNoise (1, numSamples, 0.01f, 10), 0, 0, numSamples);
    return signal;
}

// The engine through a switch, block by block, the settings of each block from settingsAt.
template <typename SettingsAt>
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, EngineQuality quality, int blockSize, SettingsAt&& settingsAt)
{
    auto chains = std::make_unique<QualitySwitch>();
    chains->setParameters (settingsAt (0));
    chains->prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 }, quality);
    auto output = input;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        chains->setParameters (settingsAt (start));
        processRange (*chains, output, start, juce::jmin (blockSize, output.getNumSamples() - start));
    }

    return output;
}

// The larger of auto gain's gains for the mid and the side at the settings, as the engine reads
// them (in stereo, its one gain).
float gainAt (const TessunEngine::Settings& settings)
{
    TessunEngine engine;
    engine.setParameters (settings);
    const auto matrix = engine.autoGainMatrix (settings.channelMode);
    return juce::jmax (matrix.gain + matrix.across, matrix.gain - matrix.across);
}
} // namespace

// Saturation automated from 0 to 1 over 100 ms: with auto gain on, no sample-to-sample step is
// larger than the same ramp gives with it off, times the largest gain auto gain reaches along the
// ramp, with 5 % for the gain's own movement (a 20 dB fall over the ramp moves it by about 0.1 %
// per sample); and the gain itself moves smoothly.
TEST (AutoGain, FollowsASaturationRampWithoutSteps)
{
    const auto input = lowSine (static_cast<int> (rate * 0.3));
    const auto rampStart = static_cast<int> (rate * 0.1), rampLength = static_cast<int> (rate * 0.1);
    auto worstStepRatio = 0.0f, worstMove = 0.0f;

    for (const auto blockSize : { 32, 256, 1000 })
    {
        for (const auto quality : qualities)
        {
            for (int mode = 0; mode < SaturationModes::count; ++mode)
            {
                for (const auto oddEven : { 0.0f, 1.0f })
                {
                    const auto settingsAt = [&] (int autoGain)
                    {
                        return [=] (int sample)
                        {
                            auto settings = autoGainOn (mode, juce::jlimit (0.0f, 1.0f, static_cast<float> (sample - rampStart) / static_cast<float> (rampLength)), oddEven, 0.15f);
                            settings.autoGain = autoGain;
                            return settings;
                        };
                    };

                    auto largestGain = 0.0f;

                    for (int sample = 0; sample < input.getNumSamples(); sample += blockSize)
                        largestGain = juce::jmax (largestGain, gainAt (settingsAt (1) (sample)));

                    const auto on = render (input, quality, blockSize, settingsAt (1));
                    const auto off = render (input, quality, blockSize, settingsAt (0));
                    const auto where = std::string (SaturationModes::at (mode).name) + ", odd/even " + std::to_string (oddEven) + (quality == EngineQuality::high ? ", high" : ", standard") + ", block " + std::to_string (blockSize);

                    ASSERT_TRUE (allFinite (on)) << where;
                    const auto stepOn = largestStep (on, 0, on.getNumSamples()), stepOff = largestStep (off, 0, off.getNumSamples());
                    EXPECT_LE (stepOn, 1.05f * largestGain * stepOff) << where;
                    worstStepRatio = juce::jmax (worstStepRatio, stepOn / (largestGain * stepOff));

                    // Auto gain is the last gain on the wet signal here, so on / off is its gain,
                    // sample by sample: it never moves by more than 0.5 % from one sample to the
                    // next (its ramps spread a block's change over a quarter of 20 ms).
                    const auto floor = 0.05f * off.getMagnitude (0, off.getNumSamples());
                    auto previous = 0.0f, largestMove = 0.0f;

                    for (int i = 0; i < on.getNumSamples(); ++i)
                    {
                        const auto x = off.getSample (0, i);
                        const auto gain = std::abs (x) > floor ? on.getSample (0, i) / x : 0.0f;

                        if (gain > 0.0f && previous > 0.0f)
                            largestMove = juce::jmax (largestMove, std::abs (gain - previous) / juce::jmax (gain, previous));

                        previous = gain;
                    }

                    EXPECT_LE (largestMove, 0.005f) << where;
                    worstMove = juce::jmax (worstMove, largestMove);
                }
            }
        }
    }

    std::cout << "Saturation ramp: largest step with auto gain on / (largest gain x largest step off) " << worstStepRatio
              << ", largest move of the gain from one sample to the next " << 100.0f * worstMove << " %\n";
}

// Switched on while the music plays, auto gain ramps to its gain; switched off again, it ramps
// back, and once there the chain is the one that never had it, to the bit.
TEST (AutoGain, SwitchedOnAndOffItRampsAndLeavesNoTrace)
{
    const auto input = lowSine (static_cast<int> (rate * 0.2));
    const auto onAt = static_cast<int> (rate * 0.05), offAt = static_cast<int> (rate * 0.1);

    for (const auto quality : qualities)
    {
        for (int mode = 0; mode < SaturationModes::count; ++mode)
        {
            for (const auto channels : { ChannelModes::stereo, ChannelModes::indexOf ("Mid") })
            {
                const auto settingsAt = [&] (bool toggled)
                {
                    return [=] (int sample)
                    {
                        auto settings = autoGainOn (mode, 0.8f, 0.3f, 0.15f, channels);
                        settings.autoGain = toggled && sample >= onAt && sample < offAt ? 1 : 0;
                        return settings;
                    };
                };

                const auto toggled = render (input, quality, 64, settingsAt (true));
                const auto never = render (input, quality, 64, settingsAt (false));
                const auto where = std::string (SaturationModes::at (mode).name) + ", " + std::string (ChannelModes::at (channels).name) + (quality == EngineQuality::high ? ", high" : ", standard");
                const auto gain = juce::jmax (1.0f, gainAt (autoGainOn (mode, 0.8f, 0.3f, 0.15f, channels)));

                ASSERT_TRUE (allFinite (toggled)) << where;
                EXPECT_EQ (maxAbsDifference (toggled, never, 0, 0, onAt), 0.0f) << where;
                EXPECT_LE (largestStep (toggled, onAt - 64, offAt + 2000), 1.05f * gain * largestStep (never, onAt - 64, offAt + 2000)) << where;

                // The ramps take a quarter of 20 ms; a block later the gain is exactly 1 again.
                const auto back = offAt + static_cast<int> (rate * 0.005) + 64;
                EXPECT_EQ (maxAbsDifference (toggled, never, back, back), 0.0f) << where;
            }
        }
    }
}
