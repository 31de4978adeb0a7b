// A long session of the built VST3 in a host: stretches at random sample rates and block sizes
// (blocks of varying length within each), random parameter automation, input from silence to
// well above full scale. Every output sample must be finite, the audio thread must not allocate
// (but for one allocation of JUCE 7's wrapper, below) and the process must not grow once warmed
// up. Not a ctest (it runs for minutes): scripts/soak runs it.
//
//   orlant-vst3-soak [MINUTES [SEED]]     (default: 30 minutes of audio, a seed from the clock)

#include "tests/AllocationCounter.h"
#include "tests/host/FunctionSymbols.h"
#include "tests/host/PluginHost.h"

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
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

// JUCE 7's VST3 wrapper allocates in every process call, whatever the plugin does: for each input
// bus, ClientBufferMapperData<float>::setUpInputChannels (juce_VST3Common.h, line 693 in 7.0.5)
// copies the bus's channel map, `const auto mapping = map[busIndex];`, and with it the map's
// std::vector of channel indices. JUCE 8 takes a reference there. The copy is inlined into
// JuceVST3Component::processAudio<float>, so the allocation is known by the function it returns
// to (found in the plugin's symbol table), its size (an int per channel of the bus) and its count
// (at most one per input bus and block). Nothing else is tolerated, and with JUCE 8 nothing.
constexpr bool toleratesWrapperCopy = JUCE_MAJOR_VERSION < 8;
constexpr auto wrapperCopyLine = "juce_VST3Common.h:693, ClientBufferMapperData<float>::setUpInputChannels: "
                                 "`const auto mapping = map[busIndex];`";
constexpr auto wrapperCopyCaller = "void juce::JuceVST3Component::processAudio<float>(Steinberg::Vst::ProcessData&)";

// What the counting hook knows and finds, on the audio thread; it never allocates.
struct AllocationLog
{
    // The tolerated allocation: its caller's addresses, its size, how many buses may make one.
    uintptr_t callerStart = 0, callerEnd = 0;
    size_t size = 0;
    int perBlock = 0;

    int toleratedInBlock = 0;
    juce::int64 tolerated = 0;
    const void* toleratedSite = nullptr;
    bool oneToleratedSite = true;

    // Every other call site that allocated, as many as fit.
    struct Site
    {
        const void* caller;
        size_t smallest, largest;
        juce::int64 count;
    };

    std::array<Site, 32> others {};
    size_t numOthers = 0;
    juce::int64 untracked = 0;
};

AllocationLog allocationLog;

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));

    return -1;
}

// Prints the stack of the first allocation on the audio thread that is not tolerated, without
// allocating.
void traceFirstAllocation()
{
    static std::atomic<bool> traced { false };

    if (traced.exchange (true))
        return;

    void* frames[16];
    const auto depth = backtrace (frames, 16);
    const char heading[] = "vst3 soak: the first allocation on the audio thread that is not tolerated came from:\n";
    [[maybe_unused]] const auto written = write (STDOUT_FILENO, heading, sizeof (heading) - 1);
    backtrace_symbols_fd (frames, depth, STDOUT_FILENO);
}

// The counting hook: sorts each allocation of the audio thread into the tolerated one and the rest.
void logAllocation (const void* caller, size_t size)
{
    auto& log = allocationLog;
    const auto address = reinterpret_cast<uintptr_t> (caller);

    if (address >= log.callerStart && address < log.callerEnd && size == log.size && log.toleratedInBlock < log.perBlock)
    {
        ++log.toleratedInBlock;
        ++log.tolerated;
        log.oneToleratedSite = log.oneToleratedSite && (log.toleratedSite == nullptr || log.toleratedSite == caller);
        log.toleratedSite = caller;
        return;
    }

    traceFirstAllocation();

    for (size_t i = 0; i < log.numOthers; ++i)
    {
        if (auto& site = log.others[i]; site.caller == caller)
        {
            site.smallest = juce::jmin (site.smallest, size);
            site.largest = juce::jmax (site.largest, size);
            ++site.count;
            return;
        }
    }

    if (log.numOthers < log.others.size())
        log.others[log.numOthers++] = { caller, size, size, 1 };
    else
        ++log.untracked;
}

// Finds the tolerated allocation's caller in the loaded plugin; false and the reason when JUCE 7's
// wrapper is not found there (a stripped build), in which case nothing is tolerated.
bool findWrapperCopy (const juce::AudioPluginInstance& plugin, juce::String& reason)
{
    const auto symbols = FunctionSymbols::ofLoadedObject (ORLANT_VST3_BUNDLE);
    const auto* caller = symbols.find (wrapperCopyCaller);

    if (caller == nullptr)
    {
        reason = juce::String ("no ") + wrapperCopyCaller + " in the symbols of the plugin loaded from " ORLANT_VST3_BUNDLE;
        return false;
    }

    allocationLog.callerStart = caller->start;
    allocationLog.callerEnd = caller->start + caller->size;
    allocationLog.size = sizeof (int) * (size_t) plugin.getMainBusNumInputChannels();
    allocationLog.perBlock = plugin.getBusCount (true);
    return true;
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
    juce::int64 blocksAllocating = 0; // beyond what is tolerated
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
            allocationLog.toleratedInBlock = 0;

            {
                const allocation_counter::ScopedCount count;
                plugin.processBlock (block, midi);
            }

            if (allocation_counter::allocations.load() - allocationsBefore > allocationLog.toleratedInBlock)
                ++figures.blocksAllocating;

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

    juce::String notFound;

    if (toleratesWrapperCopy && findWrapperCopy (*plugin, notFound))
        std::cout << "vst3 soak: JUCE " << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER
                  << ": tolerating one allocation per input bus (" << allocationLog.perBlock << ") and block, of " << allocationLog.size
                  << " bytes, from " << wrapperCopyCaller << ", where " << wrapperCopyLine << " copies the bus's channel map" << std::endl;
    else
        std::cout << "vst3 soak: JUCE " << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER
                  << ": no allocation on the audio thread tolerated" << (notFound.isEmpty() ? "" : " (" + notFound + ")") << std::endl;

    // backtrace() loads its unwinder on first use; do that here, not inside an allocation.
    void* frame = nullptr;
    backtrace (&frame, 1);
    allocation_counter::onCounted = logAllocation;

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
    const auto& log = allocationLog;

    std::cout << "vst3 soak: " << juce::String (f.audioSeconds / 60.0, 2) << " min of audio (with the warm-up) in " << f.stretches << " stretches, "
              << f.blocks << " blocks of " << f.smallestBlock << ".." << f.largestBlockSeen << " samples, "
              << f.automationChanges << " parameter changes, in "
              << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) << " s\n"
              << "vst3 soak: non-finite samples " << f.nonFinite << ", peak " << juce::String (f.peak, 3) << "\n"
              << "vst3 soak: allocations on the audio thread " << allocations << ": " << log.tolerated << " tolerated"
              << (toleratesWrapperCopy ? juce::String (" (") + wrapperCopyLine + (log.oneToleratedSite ? ")" : ", from more than one call site)") : juce::String())
              << ", " << allocations - log.tolerated << " not, in " << f.blocksAllocating << " blocks\n"
              << "vst3 soak: heap in use " << warmHeap << " kB after warm-up, " << highestHeap << " kB at most, " << endHeap
              << " kB at the end (growth " << growth << " kB)\n"
              << "vst3 soak: resident " << warmKilobytes << " kB after warm-up, " << highestKilobytes << " kB at most, "
              << endKilobytes << " kB at the end" << std::endl;

    for (size_t i = 0; i < log.numOthers; ++i)
    {
        const auto& site = log.others[i];
        const auto caller = reinterpret_cast<uintptr_t> (site.caller);
        std::cout << "vst3 soak:   " << site.count << " of " << site.smallest << ".." << site.largest << " bytes from "
                  << (site.caller != nullptr ? FunctionSymbols::ofObjectHolding (site.caller).describe (caller) : std::string ("an unknown caller"))
                  << "\n";
    }

    if (log.untracked > 0)
        std::cout << "vst3 soak:   " << log.untracked << " more from other call sites\n";

    const auto ok = f.nonFinite == 0 && f.blocksAllocating == 0 && log.oneToleratedSite && growth < allowedGrowthKilobytes;
    std::cout << "vst3 soak: " << (ok ? "PASS" : "FAIL") << std::endl;
    return ok ? 0 : 1;
}
