#include "tests/TestHelpers.h"

#include <atomic>
#include <cstdlib>
#include <new>

using namespace testing_helpers;

// Every global allocation of this program passes through here; while `counting` is set on a
// thread, its allocations are tallied.
namespace
{
std::atomic<int> allocations { 0 };
thread_local bool counting = false;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

TEST (Realtime, ProcessBlockNeverAllocates)
{
    for (const auto channels : { 1, 2 })
    {
        for (const auto mode : { 0, 1, 2, 3, 4 })
        {
            Host host (channels, 44100.0, 256);
            host.set (Params::ID_SATURATION_MODE, static_cast<float> (mode));
            host.prepare();

            auto buffer = makeNoise (channels, 256, 0.7f);
            juce::MidiBuffer midi;

            allocations = 0;

            for (int block = 0; block < 40; ++block)
            {
                // Parameters move while audio runs, the way automation arrives.
                host.set (Params::ID_SATURATION, (block % 10) / 10.0f);
                host.set (Params::ID_ODD_EVEN_MIX, (block % 7) / 7.0f);
                host.set (Params::ID_TONE, static_cast<float> (block % 24 - 12));
                host.set (Params::ID_LOW_PASS_FREQ, 2000.0f + 400.0f * static_cast<float> (block));
                host.set (Params::ID_MIX, (block % 5) / 5.0f);
                host.set (Params::ID_WIDTH, (block % 3) * 0.9f);

                counting = true;
                host.processor.processBlock (buffer, midi);

                if (block == 20)
                {
                    auto nan = buffer;
                    nan.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
                    host.processor.processBlock (nan, midi);
                }

                counting = false;
            }

            EXPECT_EQ (allocations.load(), 0) << channels << " channel(s), mode " << mode;
        }
    }
}
