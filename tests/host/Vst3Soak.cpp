// A long session of the built VST3 in a host: stretches at random sample rates and block sizes
// (blocks of varying length within each), random parameter automation, input from silence to
// well above full scale. Every output sample must be finite, the audio thread must not allocate
// and the process must not grow once warmed up. Not a ctest (it runs for minutes): scripts/soak
// runs it.
//
//   orlant-vst3-soak [MINUTES [SEED]]     (default: 30 minutes of audio, a seed from the clock)

#include "tests/AllocationCounter.h"
#include "tests/host/PluginHost.h"

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace
{
constexpr int numChannels = 2;
constexpr int largestBlock = 4096;
constexpr double sampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr juce::int64 maxBlocksPerStretch = 100000; // keeps stretches of tiny blocks short
constexpr long allowedGrowthKilobytes = 1024;

// JUCE 7's VST3 wrapper copies its input bus's channel map (a small vector) in every block; JUCE 8
// takes it by reference. Anything beyond that is the plugin's own.
constexpr int wrapperAllocationsPerBlock = JUCE_MAJOR_VERSION < 8 ? 1 : 0;

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));

    return -1;
}

// Prints the stack of the first allocation on the audio thread, without allocating.
void traceFirstAllocation()
{
    static std::atomic<bool> traced { false };

    if (traced.exchange (true))
        return;

    void* frames[16];
    const auto depth = backtrace (frames, 16);
    const char heading[] = "vst3 soak: the first allocation on the audio thread came from:\n";
    [[maybe_unused]] const auto written = write (STDOUT_FILENO, heading, sizeof (heading) - 1);
    backtrace_symbols_fd (frames, depth, STDOUT_FILENO);
}

// Bytes the heap holds for the program (small blocks and mapped ones, every arena).
long heapKilobytes()
{
    const auto info = mallinfo2();
    return (long) ((info.uordblks + info.hblkhd) / 1024);
}

struct Figures
{
    double audioSeconds = 0.0;
    juce::int64 blocks = 0;
    juce::int64 nonFinite = 0;
    juce::int64 automationChanges = 0;
    juce::int64 blocksAllocatingMore = 0;
    int stretches = 0;
    int smallestBlock = largestBlock;
    int largestBlockSeen = 0;
    float peak = 0.0f;
};

// The host's side of the session; runs on its own thread, as a host's audio thread does.
class Session
{
public:
    Session (juce::AudioPluginInstance& pluginToDrive, juce::int64 seed)
        : plugin (pluginToDrive), random (seed), buffer (numChannels, largestBlock)
    {
        for (auto* param : plugin.getParameters())
            if (! param->getName (100).containsIgnoreCase ("bypass"))
                automatable.add (param);
    }

    // One stretch at a rate and maximum block size, as after the host's settings change.
    void stretch (double rate, int maxBlock, double seconds)
    {
        plugin.releaseResources();
        plugin.prepareToPlay (rate, maxBlock);

        const auto wanted = juce::jmin ((juce::int64) (seconds * rate), maxBlocksPerStretch * maxBlock);
        juce::MidiBuffer midi;

        for (juce::int64 done = 0; done < wanted;)
        {
            auto n = random.nextFloat() < 0.7f ? maxBlock : 1 + random.nextInt (maxBlock);
            n = (int) juce::jmin ((juce::int64) n, wanted - done);

            automate();
            fillInput (n);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, n);

            const auto allocationsBefore = allocation_counter::allocations.load();

            {
                const allocation_counter::ScopedCount count;
                plugin.processBlock (block, midi);
            }

            if (allocation_counter::allocations.load() - allocationsBefore > wrapperAllocationsPerBlock)
                ++figures.blocksAllocatingMore;

            checkOutput (block);
            figures.smallestBlock = juce::jmin (figures.smallestBlock, n);
            figures.largestBlockSeen = juce::jmax (figures.largestBlockSeen, n);
            ++figures.blocks;
            done += n;
        }

        figures.audioSeconds += (double) wanted / rate;
        ++figures.stretches;
    }

    double pickRate() { return sampleRates[random.nextInt ((int) std::size (sampleRates))]; }

    // Powers of two most of the time, any size otherwise, a few tiny ones.
    int pickMaxBlock()
    {
        const auto kind = random.nextFloat();

        if (kind < 0.6f)
            return 1 << (4 + random.nextInt (9)); // 16 .. 4096

        if (kind < 0.9f)
            return 1 + random.nextInt (largestBlock);

        return 1 + random.nextInt (16);
    }

    double pickSeconds() { return 5.0 + 55.0 * random.nextDouble(); }

    Figures figures;

private:
    // A few parameters move now and then: single steps, jumps, any value of their range.
    void automate()
    {
        if (random.nextFloat() >= 0.3f)
            return;

        for (int i = 1 + random.nextInt (3); --i >= 0;)
        {
            automatable[random.nextInt (automatable.size())]->setValue (random.nextFloat());
            ++figures.automationChanges;
        }
    }

    void fillInput (int n)
    {
        const auto kind = random.nextFloat();
        const auto level = kind < 0.1f ? 0.0f : kind < 0.15f ? 4.0f
                                                             : juce::Decibels::decibelsToGain (-60.0f + 66.0f * random.nextFloat());
        const auto step = 0.001f + 0.2f * random.nextFloat();

        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = buffer.getWritePointer (c);

            for (int i = 0; i < n; ++i)
            {
                phase += step;
                data[i] = level * (0.5f * std::sin (phase) + 0.5f * (2.0f * random.nextFloat() - 1.0f));
            }
        }

        phase = std::fmod (phase, juce::MathConstants<float>::twoPi);
    }

    void checkOutput (const juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* data = block.getReadPointer (c);

            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                if (! std::isfinite (data[i]))
                    ++figures.nonFinite;
                else
                    figures.peak = juce::jmax (figures.peak, std::abs (data[i]));
            }
        }
    }

    juce::AudioPluginInstance& plugin;
    juce::Random random;
    juce::AudioBuffer<float> buffer;
    juce::Array<juce::AudioProcessorParameter*> automatable;
    float phase = 0.0f;
};
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto minutes = argc > 1 ? std::stod (argv[1]) : 30.0;
    const auto seed = argc > 2 ? std::stoll (argv[2]) : juce::Time::currentTimeMillis();

    BundleHost host ("VST3");
    auto plugin = host.error.isEmpty() ? host.load (48000.0, largestBlock) : nullptr;

    if (plugin == nullptr)
    {
        std::cerr << "orlant-vst3-soak: cannot load the VST3: " << host.error << std::endl;
        return 1;
    }

    std::cout << "vst3 soak: " << minutes << " minutes of audio, seed " << seed << std::endl;

    // backtrace() loads its unwinder on first use; do that here, not inside an allocation.
    void* frame = nullptr;
    backtrace (&frame, 1);
    allocation_counter::onCounted = traceFirstAllocation;

    Session session (*plugin, seed);
    std::atomic<bool> finished { false };
    std::atomic<double> minutesDone { 0.0 };
    long warmKilobytes = 0, endKilobytes = 0, highestKilobytes = 0, warmHeap = 0, endHeap = 0, highestHeap = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // The audio thread: a warm-up lap through every rate at the largest block, then the session.
    std::thread audio ([&]
                       {
                           // JUCE's hosting side grows its list of channel pointers in the first
                           // block, and the wrapper's state for this thread comes into being with
                           // the first parameter change it passes on (glibc allocates a library's
                           // thread-local storage on its first use in a thread): both happen once
                           // and neither is the plugin's, so the first blocks, carrying changes, are
                           // not counted.
                           {
                               plugin->prepareToPlay (48000.0, largestBlock);
                               juce::AudioBuffer<float> first (numChannels, largestBlock);
                               first.clear();
                               juce::MidiBuffer midi;

                               for (const auto value : { 0.25f, 0.5f })
                               {
                                   plugin->getParameters()[0]->setValueNotifyingHost (value);
                                   plugin->processBlock (first, midi);
                               }
                           }

                           for (const auto rate : sampleRates)
                               session.stretch (rate, largestBlock, 2.0);

                           warmKilobytes = residentKilobytes();
                           warmHeap = heapKilobytes();
                           const auto warmUpSeconds = session.figures.audioSeconds;

                           while (session.figures.audioSeconds - warmUpSeconds < minutes * 60.0)
                           {
                               session.stretch (session.pickRate(), session.pickMaxBlock(), session.pickSeconds());
                               highestKilobytes = juce::jmax (highestKilobytes, residentKilobytes());
                               highestHeap = juce::jmax (highestHeap, heapKilobytes());
                               minutesDone = (session.figures.audioSeconds - warmUpSeconds) / 60.0;
                           }

                           plugin->releaseResources();
                           finished = true; });

    // The message thread carries on, as in a host, and says how far the session has got.
    auto nextReport = started;

    while (! finished)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        if (juce::Time::getMillisecondCounterHiRes() > nextReport)
        {
            std::cout << "  " << juce::String (minutesDone.load(), 1) << " min of audio" << std::endl;
            nextReport += 30000.0;
        }
    }

    audio.join();

    // What the automation left queued for the message thread is handled before the end is taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    endKilobytes = residentKilobytes();
    endHeap = heapKilobytes();

    const auto& f = session.figures;
    const auto growth = endHeap - warmHeap;
    const auto allocations = allocation_counter::allocations.load();

    std::cout << "vst3 soak: " << juce::String (f.audioSeconds / 60.0, 2) << " min of audio (with the warm-up) in " << f.stretches << " stretches, "
              << f.blocks << " blocks of " << f.smallestBlock << ".." << f.largestBlockSeen << " samples, "
              << f.automationChanges << " parameter changes, in "
              << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) << " s\n"
              << "vst3 soak: non-finite samples " << f.nonFinite << ", peak " << juce::String (f.peak, 3)
              << ", allocations on the audio thread " << allocations << ", blocks with more than the wrapper's "
              << wrapperAllocationsPerBlock << ": " << f.blocksAllocatingMore << "\n"
              << "vst3 soak: heap in use " << warmHeap << " kB after warm-up, " << highestHeap << " kB at most, " << endHeap
              << " kB at the end (growth " << growth << " kB)\n"
              << "vst3 soak: resident " << warmKilobytes << " kB after warm-up, " << highestKilobytes << " kB at most, "
              << endKilobytes << " kB at the end" << std::endl;

    const auto ok = f.nonFinite == 0 && f.blocksAllocatingMore == 0 && growth < allowedGrowthKilobytes;
    std::cout << "vst3 soak: " << (ok ? "PASS" : "FAIL") << std::endl;
    return ok ? 0 : 1;
}
