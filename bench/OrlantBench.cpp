// CPU cost of the effect on stereo noise: the whole processor per mode, drive, blend, block size and
// rate; both engine qualities per mode; the engine in each choice of channels, with auto gain off
// and on; a session of 32 instances; each heavy stage alone, in both
// qualities where they differ; our 4x oversampler and JUCE's, which the effect once used and which
// every figure is related to. The summary at the end gives nanoseconds per stereo frame, the
// real-time factor and the ratio to JUCE's oversampler at the same block size, then the cost of
// high quality against standard per mode, all measured in this one run; the memory an instance
// takes comes first.

#include "dsp/ChannelModes.h"
#include "dsp/PolyphaseOversampler.h"
#include "dsp/QualitySwitch.h"
#include "dsp/SaturationModes.h"
#include "dsp/SaturationProcessor.h"
#include "dsp/TessunEngine.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#ifdef ORLANT_CLAP_FILE
#include "tools/hosts/ClapHost.h"
#endif

#include <cstdio>
#include <malloc.h>
#include <map>
#include <set>

namespace
{
constexpr double sampleRate = 48000.0;

void setParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* parameter = apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::AudioBuffer<float> noise (int numSamples)
{
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

// framesPerIteration frames of one stream; a session of several instances counts as one stream
// for the real-time factor and as several for the time per frame.
void reportFrames (benchmark::State& state, int framesPerIteration, double rate = sampleRate, int numStreams = 1)
{
    const auto frames = static_cast<double> (state.iterations()) * framesPerIteration;
    state.counters["ns/frame"] = benchmark::Counter (frames * numStreams * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x realtime"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
}

// Runs a processor with the given settings over fresh copies of a noise block.
void timeProcessor (benchmark::State& state, VelmorSaturatorAudioProcessor& processor, int blockSize, double rate = sampleRate)
{
    processor.prepareToPlay (rate, blockSize);

    const auto source = noise (blockSize);
    auto buffer = source;
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportFrames (state, blockSize, rate);
}

void wholeProcessor (benchmark::State& state)
{
    const auto mode = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    const auto oddEven = static_cast<float> (state.range (2)) / 100.0f;
    const auto saturation = static_cast<float> (state.range (3)) / 100.0f;
    const auto rate = static_cast<double> (state.range (4)) * 1000.0;

    VelmorSaturatorAudioProcessor processor;
    setParameter (processor.apvts, Params::ID_SATURATION, saturation);
    setParameter (processor.apvts, Params::ID_SATURATION_MODE, static_cast<float> (mode));
    setParameter (processor.apvts, Params::ID_ODD_EVEN_MIX, oddEven);
    timeProcessor (state, processor, blockSize, rate);
    state.SetLabel (std::string (SaturationModes::at (mode).name));
}

// The whole processor in each engine quality, per mode, at default settings but full saturation:
// the summary relates high to standard.
void engineQuality (benchmark::State& state)
{
    const auto mode = static_cast<int> (state.range (0));
    const auto quality = state.range (1) == 0 ? EngineQuality::standard : EngineQuality::high;

    VelmorSaturatorAudioProcessor processor;
    setParameter (processor.apvts, Params::ID_QUALITY, quality == EngineQuality::high ? 1.0f : 0.0f);
    setParameter (processor.apvts, Params::ID_SATURATION, 1.0f);
    setParameter (processor.apvts, Params::ID_SATURATION_MODE, static_cast<float> (mode));
    timeProcessor (state, processor, static_cast<int> (state.range (2)));
    state.SetLabel (std::string (SaturationModes::at (mode).name));
}

// The signal engine alone (both qualities prepared, as in the processor) at default settings but
// full saturation, in each choice of channels, with auto gain off and on: the summary relates
// each to stereo without auto gain in the same quality.
void channelsAndAutoGain (benchmark::State& state)
{
    constexpr int blockSize = 512;
    TessunEngine::Settings settings;
    settings.mode = static_cast<int> (state.range (0));
    settings.channelMode = static_cast<int> (state.range (1));
    settings.autoGain = static_cast<int> (state.range (2));
    settings.saturation = 1.0f;
    settings.analog = 0.15f;

    auto chains = std::make_unique<QualitySwitch>();
    chains->setParameters (settings);
    chains->prepare ({ sampleRate, blockSize, 2 }, state.range (3) == 0 ? EngineQuality::standard : EngineQuality::high);

    const auto source = noise (blockSize);
    auto buffer = source;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        chains->setParameters (settings);
        chains->process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportFrames (state, blockSize);
    state.SetLabel (std::string (SaturationModes::at (settings.mode).name) + " " + std::string (ChannelModes::at (settings.channelMode).name));
}

// A session's worth of instances, each on its own track with its own settings, one block each
// in turn as a host's audio thread runs them.
void sessionOf32 (benchmark::State& state)
{
    constexpr int numInstances = 32;
    const auto blockSize = static_cast<int> (state.range (0));
    std::vector<std::unique_ptr<VelmorSaturatorAudioProcessor>> instances;
    std::vector<juce::AudioBuffer<float>> buffers;
    const auto source = noise (blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < numInstances; ++i)
    {
        auto& processor = *instances.emplace_back (std::make_unique<VelmorSaturatorAudioProcessor>());
        setParameter (processor.apvts, Params::ID_SATURATION_MODE, static_cast<float> (i % 5));
        setParameter (processor.apvts, Params::ID_SATURATION, static_cast<float> (i % 8) / 7.0f);
        setParameter (processor.apvts, Params::ID_ODD_EVEN_MIX, static_cast<float> (i % 3) / 2.0f);
        setParameter (processor.apvts, Params::ID_ANALOG, static_cast<float> (i % 4) / 3.0f);
        processor.prepareToPlay (sampleRate, blockSize);
        buffers.push_back (source);
    }

    for (auto _ : state)
    {
        for (int i = 0; i < numInstances; ++i)
        {
            buffers[(size_t) i].makeCopyOf (source, true);
            instances[(size_t) i]->processBlock (buffers[(size_t) i], midi);
        }

        benchmark::DoNotOptimize (buffers.back().getReadPointer (0));
    }

    reportFrames (state, blockSize, sampleRate, numInstances);
}

// A new instance as a host first runs it.
void defaultSettings (benchmark::State& state)
{
    VelmorSaturatorAudioProcessor processor;
    timeProcessor (state, processor, static_cast<int> (state.range (0)));
}

#ifdef ORLANT_CLAP_FILE
// ORLANT.clap loaded by our CLAP host, at defaultSettings' settings and block sizes: the host's
// audio thread runs the timed loop, one process call per block, so the figure beside
// defaultSettings is what the adapter adds.
void clapPlugin (benchmark::State& state)
{
    const auto blockSize = static_cast<uint32_t> (state.range (0));
    claphost::Library library (ORLANT_CLAP_FILE);
    claphost::Host host;
    claphost::Instance instance (library, host, ORLANT_CLAP_ID);

    if (! instance.ok() || ! instance.activate (sampleRate, 1, blockSize))
    {
        state.SkipWithError ("ORLANT.clap did not load");
        return;
    }

    const auto source = noise (static_cast<int> (blockSize));
    auto output = source;
    float* in[] { const_cast<float*> (source.getReadPointer (0)), const_cast<float*> (source.getReadPointer (1)) };
    float* out[] { output.getWritePointer (0), output.getWritePointer (1) };
    clap_audio_buffer_t inBuffer { in, nullptr, 2, 0, 0 }, outBuffer { out, nullptr, 2, 0, 0 };
    claphost::EventList events;
    claphost::OutputEvents received;
    const clap_process_t process { -1, blockSize, nullptr, &inBuffer, &outBuffer, 1, 1, events.get(), received.get() };
    const auto* plugin = instance.get();

    host.onAudioThread ([&]
                        {
                            plugin->start_processing (plugin);

                            for (auto _ : state)
                            {
                                plugin->process (plugin, &process);
                                benchmark::DoNotOptimize (out[0]);
                            }

                            plugin->stop_processing (plugin); });

    reportFrames (state, static_cast<int> (blockSize));
}
#endif

template <typename Oversampler>
void upAndDown (benchmark::State& state, Oversampler& oversampling)
{
    const auto blockSize = static_cast<int> (state.range (0));
    oversampling.initProcessing (static_cast<size_t> (blockSize));

    const auto source = noise (blockSize);
    auto buffer = source;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampling.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampling.processSamplesDown (block);
    }

    reportFrames (state, blockSize);
}

// JUCE's own 4x oversampler, configured as the saturation stage once used it: the reference.
void oversamplerAlone (benchmark::State& state)
{
    juce::dsp::Oversampling<float> oversampling { 2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false };
    upAndDown (state, oversampling);
}

void polyphaseOversampler (benchmark::State& state)
{
    PolyphaseOversampler oversampling;
    upAndDown (state, oversampling);
}

// Times one stage over fresh copies of a noise block.
void timeStage (benchmark::State& state, juce::dsp::ProcessorBase& stage, int blockSize)
{
    const auto source = noise (blockSize);
    auto buffer = source;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    reportFrames (state, blockSize);
}

juce::dsp::ProcessSpec stereoSpec (int blockSize)
{
    return { sampleRate, static_cast<juce::uint32> (blockSize), 2 };
}

EngineQuality qualityOf (int64_t range)
{
    return range == 0 ? EngineQuality::standard : EngineQuality::high;
}

void saturationStage (benchmark::State& state)
{
    const auto mode = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    SaturationProcessor stage { qualityOf (state.range (2)) };
    stage.setParameters ({ 1.0f, 0.0f, mode });
    stage.prepare (stereoSpec (blockSize));
    timeStage (state, stage, blockSize);
    state.SetLabel (std::string (SaturationModes::at (mode).name));
}

void inputFilters (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    InputFilterVariable filters;
    filters.prepare (stereoSpec (blockSize));
    timeStage (state, filters, blockSize);
}

void gluePass (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    TessunEngine engine { qualityOf (state.range (1)) };
    TessunEngine::Settings settings;
    settings.analog = 1.0f;
    engine.setParameters (settings);
    engine.prepare (stereoSpec (blockSize));

    const auto source = noise (blockSize);
    auto buffer = source;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        engine.applyGlue (block);
    }

    reportFrames (state, blockSize);
}

std::string blockSizeOf (const std::string& name)
{
    const auto labelled = name.find ("block:");
    const auto start = labelled != std::string::npos ? labelled + 6 : name.find_last_of ('/') + 1;
    return name.substr (start, name.find ('/', start) - start);
}

// Keeps each run's time per frame so the summary can relate the chain to the oversampler.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        // With repetitions (--benchmark_repetitions, best with random interleaving on a busy
        // machine), each figure is the median of its repetitions.
        for (const auto& run : runs)
        {
            const auto median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";

            if (run.run_type == Run::RT_Iteration || median)
                if (const auto ns = run.counters.find ("ns/frame"); ns != run.counters.end())
                    if (median || medians.count (run.run_name.str()) == 0)
                        figures[run.run_name.str()] = { ns->second.value, run.counters.at ("x realtime").value };

            if (median)
                medians.insert (run.run_name.str());
        }
    }

    void printSummary() const
    {
        std::printf ("\n%-70s %10s %12s %14s\n", "benchmark", "ns/frame", "x realtime", "/ oversampler");

        for (const auto& [name, figure] : figures)
        {
            const auto floor = figures.find ("oversamplerAlone/" + blockSizeOf (name));
            const auto ratio = floor != figures.end() ? figure.first / floor->second.first : 0.0;
            std::printf ("%-70s %10.1f %12.0f %14.2f\n", name.c_str(), figure.first, figure.second, ratio);
        }

        // The engine's two qualities per mode, timed in this run: high against standard.
        std::printf ("\n%-8s %14s %14s %14s\n", "mode", "standard ns", "high ns", "high/standard");

        for (int mode = 0; mode < SaturationModes::count; ++mode)
        {
            const auto prefix = "engineQuality/mode:" + std::to_string (mode) + "/high:";
            const auto standard = figures.find (prefix + "0/block:512"), high = figures.find (prefix + "1/block:512");

            if (standard != figures.end() && high != figures.end())
                std::printf ("%-8s %14.1f %14.1f %14.2f\n", std::string (SaturationModes::at (mode).name).c_str(), standard->second.first, high->second.first, high->second.first / standard->second.first);
        }

        // Each choice of channels and auto gain against stereo without it, per mode and quality.
        for (const auto high : { 0, 1 })
        {
            std::printf ("\n%s %-8s %14s", high == 0 ? "standard" : "high    ", "mode", "stereo ns");

            for (int channels = 1; channels < ChannelModes::count; ++channels)
                std::printf (" %14s", (std::string (ChannelModes::at (channels).name) + "/stereo").c_str());

            std::printf (" %18s\n", "auto gain on/off");

            for (int mode = 0; mode < SaturationModes::count; ++mode)
            {
                const auto at = [&] (int channels, int autoGain)
                {
                    const auto found = figures.find ("channelsAndAutoGain/mode:" + std::to_string (mode) + "/channels:" + std::to_string (channels) + "/autoGain:" + std::to_string (autoGain) + "/high:" + std::to_string (high));
                    return found != figures.end() ? found->second.first : 0.0;
                };

                const auto stereo = at (0, 0);

                if (stereo <= 0.0)
                    continue;

                std::printf ("         %-8s %14.1f", std::string (SaturationModes::at (mode).name).c_str(), stereo);

                for (int channels = 1; channels < ChannelModes::count; ++channels)
                    std::printf (" %14.2f", at (channels, 0) / stereo);

                std::printf (" %18.2f\n", at (0, 1) / stereo);
            }
        }

        // The CLAP beside the processor itself, block by block size.
        std::printf ("\n");

        for (const auto& [name, figure] : figures)
        {
            if (name.rfind ("clapPlugin/", 0) != 0)
                continue;

            if (const auto processor = figures.find ("defaultSettings/" + blockSizeOf (name)); processor != figures.end())
                std::printf ("ORLANT.clap in our CLAP host / the processor, block %s: %.3f\n", blockSizeOf (name).c_str(), figure.first / processor->second.first);
        }
    }

private:
    std::map<std::string, std::pair<double, double>> figures; // ns per frame, real-time factor
    std::set<std::string> medians;                            // the figures that are medians of repetitions
};

// Bytes on the heap (small blocks and mapped ones) that an instance holds after construction and
// after being prepared, as the allocator counts them.
size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void printMemoryPerInstance()
{
    const auto before = heapInUse();
    auto processor = std::make_unique<VelmorSaturatorAudioProcessor>();
    const auto constructed = heapInUse();
    std::printf ("Memory per instance: %zu bytes constructed", constructed - before);

    for (const auto& [rate, blockSize] : { std::pair { 48000.0, 512 }, std::pair { 192000.0, 4096 } })
    {
        processor->prepareToPlay (rate, blockSize);
        std::printf (", %zu bytes prepared at %.0f kHz / %d", heapInUse() - before, rate / 1000.0, blockSize);
        processor = std::make_unique<VelmorSaturatorAudioProcessor>();
    }

    std::printf ("\n\n");
}
} // namespace

BENCHMARK (wholeProcessor)
    ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 32, 64, 512 }, { 0, 100 }, { 0, 100 }, { 48, 96 } })
    ->Args ({ 4, 512, 100, 100, 192 })
    ->ArgNames ({ "mode", "block", "oddEven%", "saturation%", "kHz" });
BENCHMARK (engineQuality)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1 }, { 512 } })->ArgNames ({ "mode", "high", "block" });
BENCHMARK (channelsAndAutoGain)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3 }, { 0, 1 }, { 0, 1 } })->ArgNames ({ "mode", "channels", "autoGain", "high" });
BENCHMARK (defaultSettings)->Arg (32)->Arg (64)->Arg (512);
#ifdef ORLANT_CLAP_FILE
BENCHMARK (clapPlugin)->Arg (32)->Arg (64)->Arg (512);
#endif
BENCHMARK (sessionOf32)->Arg (128);
BENCHMARK (oversamplerAlone)->Arg (32)->Arg (64)->Arg (128)->Arg (512);
BENCHMARK (polyphaseOversampler)->Arg (32)->Arg (64)->Arg (128)->Arg (512);
BENCHMARK (saturationStage)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 512 }, { 0, 1 } })->ArgNames ({ "mode", "block", "high" });
BENCHMARK (inputFilters)->Arg (512);
BENCHMARK (gluePass)->ArgsProduct ({ { 512 }, { 0, 1 } })->ArgNames ({ "block", "high" });

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    printMemoryPerInstance();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
