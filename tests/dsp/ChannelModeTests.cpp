// The channels the curve works on: a channel left clean goes through every linear stage of the
// chain and nothing else, mid/side of a mono-compatible signal is stereo, a mono signal is shaped
// as in stereo, and a change while the music plays is blended without a click or an allocation.

#include "dsp/ChannelModes.h"
#include "dsp/QualitySwitch.h"
#include "dsp/SaturationModes.h"
#include "tests/AllocationCounter.h"
#include "tests/TestHelpers.h"

using namespace testing_helpers;

namespace
{
struct Timing
{
    double rate;
    int blockSize;
};

// Rates and block sizes, the last a size that is no power of two.
constexpr Timing runs[] { { 44100.0, 64 }, { 48000.0, 512 }, { 96000.0, 100 }, { 192000.0, 1024 } };

constexpr EngineQuality qualities[] { EngineQuality::standard, EngineQuality::high };

int channelMode (const char* name)
{
    return ChannelModes::indexOf (name);
}

std::string describe (int mode, EngineQuality quality, const Timing& run)
{
    return std::string (SaturationModes::at (mode).name) + (quality == EngineQuality::high ? ", high" : ", standard") + ", " + std::to_string (juce::roundToInt (run.rate)) + " Hz, block " + std::to_string (run.blockSize);
}

// Noise, a low sine and a loud burst, as one channel.
std::vector<float> material (int numSamples, double rate)
{
    const auto noise = makeNoise (1, numSamples, 0.2f, 17);
    const auto sine = makeSine (1, numSamples, 110.0, rate, 0.4f);
    std::vector<float> samples (static_cast<size_t> (numSamples));

    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = (noise.getSample (0, i) + sine.getSample (0, i)) * (i > numSamples / 2 && i < numSamples / 2 + 2000 ? 1.6f : 1.0f);

    return samples;
}

// A stereo signal from one channel: both channels alike (sign +1, all mid) or opposite (-1, all
// side), scaled.
juce::AudioBuffer<float> paired (const std::vector<float>& samples, float sign, float scale = 1.0f)
{
    juce::AudioBuffer<float> buffer (2, static_cast<int> (samples.size()));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, scale * samples[(size_t) i]);
        buffer.setSample (1, i, sign * scale * samples[(size_t) i]);
    }

    return buffer;
}

// The engine in one quality through a switch, as the processor runs it, block by block;
// `change` (block index, settings) may give new settings from a block on.
template <typename Change>
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, TessunEngine::Settings settings, EngineQuality quality, const Timing& run, Change&& change)
{
    auto chains = std::make_unique<QualitySwitch>();
    chains->setParameters (settings);
    chains->prepare ({ run.rate, static_cast<juce::uint32> (run.blockSize), static_cast<juce::uint32> (input.getNumChannels()) }, quality);
    auto output = input;

    for (int block = 0; block * run.blockSize < output.getNumSamples(); ++block)
    {
        change (block, settings);
        chains->setParameters (settings);
        processRange (*chains, output, block * run.blockSize, juce::jmin (run.blockSize, output.getNumSamples() - block * run.blockSize));
    }

    return output;
}

juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const TessunEngine::Settings& settings, EngineQuality quality, const Timing& run)
{
    return render (input, settings, quality, run, [] (int, TessunEngine::Settings&) {});
}

// The engine alone in one quality, with its curve in place or bypassed.
juce::AudioBuffer<float> renderEngine (const juce::AudioBuffer<float>& input, const TessunEngine::Settings& settings, EngineQuality quality, const Timing& run, bool curveBypassed)
{
    auto engine = std::make_unique<TessunEngine> (quality);
    engine->bypassCurve (curveBypassed);
    engine->setParameters (settings);
    engine->prepare ({ run.rate, static_cast<juce::uint32> (run.blockSize), static_cast<juce::uint32> (input.getNumChannels()) });
    auto output = input;

    for (int start = 0; start < output.getNumSamples(); start += run.blockSize)
    {
        engine->setParameters (settings);
        processRange (*engine, output, start, juce::jmin (run.blockSize, output.getNumSamples() - start));
    }

    return output;
}
} // namespace

// "Mid" given nothing but side, and "Side" nothing but mid: the curve sees only silence, and the
// signal comes out as the chain's linear stages alone make it: the same chain with its curve
// bypassed, in which every stage but the curve runs (high quality's own filters around the curve
// included). The glue is off, being a curve of its own; auto gain too, as its gains follow the
// choice of channels. SOFT with odd/even above 0 maps silence to -1.3e-9 (its fast vector tanh
// against the scalar one of its offset), a trace of mid or side that the tone shelf's rounding
// at 192 kHz would lift to a few 1e-6, so the shelf is tried at odd/even 0.
TEST (ChannelModes, AChannelLeftCleanGoesThroughTheLinearChainAlone)
{
    for (const auto& run : runs)
    {
        const auto samples = material (static_cast<int> (run.rate * 0.1), run.rate);

        for (const auto quality : qualities)
        {
            for (int mode = 0; mode < SaturationModes::count; ++mode)
            {
                for (const auto& [saturation, oddEven, toneDb] : { std::tuple (0.4f, 0.6f, 0.0f), std::tuple (1.0f, 0.6f, 0.0f), std::tuple (1.0f, 0.0f, 3.0f) })
                {
                    auto settings = shapingSettings (mode, saturation, oddEven, 0.0f);
                    settings.toneDb = toneDb;
                    settings.hiPassHz = 40.0f;
                    settings.width = 1.3f;
                    const auto where = describe (mode, quality, run) + ", saturation " + std::to_string (saturation) + ", odd/even " + std::to_string (oddEven) + ", tone " + std::to_string (toneDb);

                    for (const auto& [name, sign] : { std::pair ("Mid", -1.0f), std::pair ("Side", 1.0f) })
                    {
                        const auto input = paired (samples, sign);
                        const auto linear = renderEngine (input, settings, quality, run, true);
                        settings.channelMode = channelMode (name);
                        const auto clean = renderEngine (input, settings, quality, run, false);
                        settings.channelMode = ChannelModes::stereo;

                        EXPECT_LE (maxAbsDifference (clean, linear), 1.0e-6f) << name << ", " << where;

                        // And the linear chain is what it says: at these settings it leaves the
                        // signal near its level, where the curve would have changed it.
                        const auto level = input.getRMSLevel (0, 0, input.getNumSamples());
                        EXPECT_NEAR (linear.getRMSLevel (0, 0, linear.getNumSamples()) / level, sign < 0.0f ? 1.3f : 1.0f, 0.15f) << name << ", " << where;
                    }
                }
            }
        }
    }
}

// With both channels alike there is no side: "Mid/Side" shapes the mid, which is each channel,
// as "Stereo" shapes each channel.
TEST (ChannelModes, MidSideOfEqualChannelsIsStereo)
{
    for (const auto& run : runs)
    {
        const auto input = paired (material (static_cast<int> (run.rate * 0.1), run.rate), 1.0f);

        for (const auto quality : qualities)
        {
            for (int mode = 0; mode < SaturationModes::count; ++mode)
            {
                auto settings = shapingSettings (mode, 0.8f, 0.7f, 0.4f);
                const auto stereo = render (input, settings, quality, run);
                settings.channelMode = channelMode ("Mid/Side");
                const auto midSide = render (input, settings, quality, run);

                EXPECT_LE (maxAbsDifference (midSide, stereo), 1.0e-6f) << describe (mode, quality, run);
            }
        }
    }
}

// A mono signal has no pair: every choice shapes it as "Stereo" does, auto gain included.
TEST (ChannelModes, MonoIsShapedAsStereoWhateverTheChoice)
{
    for (const auto& run : { runs[0], runs[2] })
    {
        const auto samples = material (static_cast<int> (run.rate * 0.1), run.rate);
        juce::AudioBuffer<float> input (1, static_cast<int> (samples.size()));
        input.copyFrom (0, 0, samples.data(), input.getNumSamples());

        for (const auto quality : qualities)
        {
            for (int mode = 0; mode < SaturationModes::count; ++mode)
            {
                auto settings = shapingSettings (mode, 0.9f, 0.0f, 0.3f, 1);
                const auto stereo = render (input, settings, quality, run);

                for (int choice = 1; choice < ChannelModes::count; ++choice)
                {
                    settings.channelMode = choice;
                    EXPECT_EQ (maxAbsDifference (render (input, settings, quality, run), stereo), 0.0f) << ChannelModes::at (choice).name << ", " << describe (mode, quality, run);
                }
            }
        }
    }
}

// A change of channels while the music plays: finite, the same as before until the change, no
// step larger than the two routings' own plus what a 15 ms blend of two outputs adds, and once
// the blend is over, the new routing's sound as if it had run all along.
//
// The curve blends its two routings, and what follows the curve works on the blend. Where that
// is linear the blend is a blend of two outputs, and the bound is the quality switch's. Auto gain
// blends its two routings' gains along (the curve's blend leaning so that each routing keeps its
// own gain), a few samples later through filters that delay some frequencies more than others:
// 2 % is left for that. The glue bends the blend of two sounds as it bends any loud sound: 10 %.
TEST (ChannelModes, AChangeWhilePlayingIsBlendedLikeAChangeOfQuality)
{
    const std::pair<const char*, const char*> changes[] { { "Stereo", "Mid/Side" }, { "Mid/Side", "Mid" }, { "Mid", "Side" }, { "Side", "Stereo" }, { "Stereo", "Mid" } };

    struct Case
    {
        float analog;
        int autoGain;
        float margin;
    };

    constexpr Case cases[] { { 0.0f, 0, 1.0f }, { 0.0f, 1, 1.02f }, { 0.5f, 1, 1.1f } };
    std::array<float, 3> worstStepRatio {};

    for (const auto& run : { runs[1], runs[2] })
    {
        // Wide material: the channels share a part and each has its own.
        const auto shared = material (static_cast<int> (run.rate * 0.4), run.rate);
        auto input = paired (shared, 1.0f, 0.7f);
        input.addFrom (0, 0, makeNoise (1, input.getNumSamples(), 0.15f, 3), 0, 0, input.getNumSamples());
        input.addFrom (1, 0, makeSine (1, input.getNumSamples(), 330.0, run.rate, 0.2f), 0, 0, input.getNumSamples());

        const auto changeBlock = juce::roundToInt (0.15 * run.rate) / run.blockSize;
        const auto changeAt = changeBlock * run.blockSize;
        const auto fade = SwitchCrossfade::lengthAt (run.rate);

        for (const auto quality : qualities)
        {
            for (int mode = 0; mode < SaturationModes::count; ++mode)
            {
                for (const auto& each : cases)
                {
                    auto settings = shapingSettings (mode, 0.85f, 0.4f, each.analog, each.autoGain);

                    for (const auto& [from, to] : changes)
                    {
                        const auto where = std::string (from) + " to " + to + ", " + describe (mode, quality, run) + ", glue " + std::to_string (each.analog) + ", auto gain " + std::to_string (each.autoGain);
                        settings.channelMode = channelMode (from);
                        const auto stayedOld = render (input, settings, quality, run);
                        auto asked = settings;
                        asked.channelMode = channelMode (to);
                        const auto stayedNew = render (input, asked, quality, run);

                        const auto changed = render (input, settings, quality, run, [&] (int block, TessunEngine::Settings& current)
                                                     {
                                                         if (block == changeBlock)
                                                             current.channelMode = channelMode (to); });

                        ASSERT_TRUE (allFinite (changed)) << where;
                        EXPECT_EQ (maxAbsDifference (changed, stayedOld, 0, 0, changeAt), 0.0f) << where;

                        const auto start = changeAt - 64, end = changeAt + fade + 64;
                        const auto allowed = allowedSwitchStep (changed, stayedOld, stayedNew, start, end, fade);
                        EXPECT_LE (largestStep (changed, start, end), each.margin * allowed) << where;
                        auto& worst = worstStepRatio[(size_t) (&each - cases)];
                        worst = juce::jmax (worst, largestStep (changed, start, end) / allowed);

                        // The filters after the curve remember the old routing's sound for a while
                        // (the DC filter's 20 Hz the longest): 120 ms after the blend they have
                        // forgotten it. The glue's detector remembers for longer.
                        if (each.analog == 0.0f)
                        {
                            const auto settled = changeAt + fade + juce::roundToInt (0.12 * run.rate);
                            EXPECT_LE (maxAbsDifference (changed, stayedNew, settled, settled), 1.0e-5f) << where;
                        }
                    }
                }
            }
        }
    }

    std::cout << "Largest step around a change of channels / what a blend of two outputs allows: glue and auto gain off " << worstStepRatio[0]
              << ", auto gain on " << worstStepRatio[1] << ", glue 0.5 and auto gain on " << worstStepRatio[2] << "\n";
}

// A change of channels and of quality at once: the new quality's engine takes the blend of
// channels over where the old one stands, while the switch blends the two engines.
TEST (ChannelModes, AChangeTogetherWithAChangeOfQuality)
{
    const Timing run { 48000.0, 256 };
    auto input = paired (material (static_cast<int> (run.rate * 0.3), run.rate), 1.0f, 0.7f);
    input.addFrom (0, 0, makeNoise (1, input.getNumSamples(), 0.15f, 3), 0, 0, input.getNumSamples());
    constexpr int changeBlock = 20;
    const auto changeAt = changeBlock * run.blockSize, fade = SwitchCrossfade::lengthAt (run.rate);

    for (int mode = 0; mode < SaturationModes::count; ++mode)
    {
        for (const auto& [from, to] : { std::pair (EngineQuality::standard, EngineQuality::high), std::pair (EngineQuality::high, EngineQuality::standard) })
        {
            const auto settings = shapingSettings (mode, 0.9f, 0.0f, 0.3f, 1);
            auto asked = settings;
            asked.channelMode = channelMode ("Mid");

            const auto stayedOld = render (input, settings, from, run);
            const auto stayedNew = render (input, asked, to, run);

            QualitySwitch chains;
            chains.setParameters (settings);
            chains.prepare ({ run.rate, static_cast<juce::uint32> (run.blockSize), 2 }, from);
            auto changed = input;

            for (int block = 0; block * run.blockSize < changed.getNumSamples(); ++block)
            {
                if (block == changeBlock)
                    chains.select (to);

                chains.setParameters (block >= changeBlock ? asked : settings);
                processRange (chains, changed, block * run.blockSize, juce::jmin (run.blockSize, changed.getNumSamples() - block * run.blockSize));
            }

            const auto where = std::string (SaturationModes::at (mode).name) + (to == EngineQuality::high ? ", to high" : ", to standard");
            ASSERT_TRUE (allFinite (changed)) << where;
            const auto start = changeAt - 64, end = changeAt + fade + 64;
            EXPECT_LE (largestStep (changed, start, end), 1.1f * allowedSwitchStep (changed, stayedOld, stayedNew, start, end, fade)) << where;
        }
    }
}

// The blend, the copy the incoming routing works on and its memories are all made in prepare.
TEST (ChannelModes, AChangeAllocatesNothing)
{
    for (const auto quality : qualities)
    {
        for (int mode = 0; mode < SaturationModes::count; ++mode)
        {
            QualitySwitch chains;
            auto settings = shapingSettings (mode, 0.7f, 0.0f, 0.0f, 1);
            chains.setParameters (settings);
            chains.prepare ({ 48000.0, 512, 2 }, quality);
            auto buffer = makeNoise (2, 512, 0.5f);

            const auto before = allocation_counter::allocations.load();
            {
                const allocation_counter::ScopedCount count;

                for (int block = 0; block < 12; ++block)
                {
                    settings.channelMode = block / 3 % ChannelModes::count;
                    chains.setParameters (settings);
                    processRange (chains, buffer, 0, 512);
                }
            }

            EXPECT_EQ (allocation_counter::allocations.load() - before, 0) << SaturationModes::at (mode).name;
        }
    }
}
