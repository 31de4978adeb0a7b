#include "tests/AllocationCounter.h"
#include "tests/TestHelpers.h"

using namespace testing_helpers;
using allocation_counter::allocations;

TEST (Realtime, ProcessBlockNeverAllocates)
{
    for (const auto quality : { EngineQuality::standard, EngineQuality::high })
    {
        const auto other = quality == EngineQuality::high ? EngineQuality::standard : EngineQuality::high;

        for (const auto channels : { 1, 2 })
        {
            for (const auto mode : { 0, 1, 2, 3, 4 })
            {
                Host host (channels, 44100.0, 256);
                setQuality (host.processor, quality);
                host.set (Params::ID_SATURATION_MODE, static_cast<float> (mode));
                host.prepare();

                auto buffer = makeNoise (channels, 256, 0.7f);
                auto nan = buffer;
                nan.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
                juce::MidiBuffer midi;

                allocations = 0;
                for (int block = 0; block < 40; ++block)
                {
                    // Parameters move while audio runs, the way automation arrives; the mode too, so
                    // that high quality's paths for HARD and TUBE are entered and left.
                    host.set (Params::ID_SATURATION, (block % 10) / 10.0f);

                    if (block % 8 == 4)
                        host.set (Params::ID_SATURATION_MODE, static_cast<float> ((mode + block / 8) % 5));

                    host.set (Params::ID_ODD_EVEN_MIX, (block % 7) / 7.0f);
                    host.set (Params::ID_TONE, static_cast<float> (block % 24 - 12));
                    host.set (Params::ID_LOW_PASS_FREQ, 2000.0f + 400.0f * static_cast<float> (block));
                    host.set (Params::ID_MIX, (block % 5) / 5.0f);
                    host.set (Params::ID_WIDTH, (block % 3) * 0.9f);

                    // The quality switches to the other one and back, once asked back before the
                    // crossfade has ended: both chains run, and the latency changes, in this thread.
                    if (block % 10 == 5 || block == 6)
                        setQuality (host.processor, block % 20 == 5 ? other : quality);

                    // The message thread takes the news of each switch between blocks, as a host's does.
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

                    const allocation_counter::ScopedCount count;
                    host.processor.processBlock (buffer, midi);

                    if (block == 20)
                        host.processor.processBlock (nan, midi);
                }

                EXPECT_EQ (allocations.load(), 0) << channels << " channel(s), mode " << mode << (quality == EngineQuality::high ? ", high" : "");
            }
        }
    }
}
