// CPU cost of the effect at 48 kHz stereo: the whole processor per mode and block size, each heavy
// stage alone, and the bare 4x oversampler that the design builds on. The summary at the end
// gives nanoseconds per stereo frame, the real-time factor and the ratio to the oversampler.

#include "dsp/PolyphaseOversampler.h"
#include "dsp/SaturationProcessor.h"
#include "dsp/TessunEngine.h"
#include "plugin/ParameterLayout.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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

void reportFrames (benchmark::State& state, int framesPerIteration)
{
    const auto frames = static_cast<double> (state.iterations()) * framesPerIteration;
    state.counters["ns/frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

// Runs a processor with the given settings over fresh copies of a noise block.
void timeProcessor (benchmark::State& state, VelmorSaturatorAudioProcessor& processor, int blockSize)
{
    processor.prepareToPlay (sampleRate, blockSize);

    const auto source = noise (blockSize);
    auto buffer = source;
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportFrames (state, blockSize);
}

void wholeProcessor (benchmark::State& state)
{
    const auto mode = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    const auto oddEven = static_cast<float> (state.range (2)) / 100.0f;

    VelmorSaturatorAudioProcessor processor;
    setParameter (processor.apvts, Params::ID_SATURATION, 1.0f);
    setParameter (processor.apvts, Params::ID_SATURATION_MODE, static_cast<float> (mode));
    setParameter (processor.apvts, Params::ID_ODD_EVEN_MIX, oddEven);
    timeProcessor (state, processor, blockSize);
    state.SetLabel (ParameterLayout::modeNames[mode].toStdString());
}

// A new instance as a host first runs it.
void defaultSettings (benchmark::State& state)
{
    VelmorSaturatorAudioProcessor processor;
    timeProcessor (state, processor, static_cast<int> (state.range (0)));
}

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

struct StageRig
{
    explicit StageRig (int blockSize)
        : spec { sampleRate, static_cast<juce::uint32> (blockSize), 2 } {}

    juce::dsp::ProcessSpec spec;
    VelmorSaturatorAudioProcessor processor;
    TessunEngine engine { processor.apvts, processor };
};

void saturationStage (benchmark::State& state)
{
    const auto mode = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    StageRig rig (blockSize);
    setParameter (rig.processor.apvts, Params::ID_SATURATION, 1.0f);
    setParameter (rig.processor.apvts, Params::ID_SATURATION_MODE, static_cast<float> (mode));
    SaturationProcessor stage { rig.processor.apvts, rig.engine };
    stage.prepare (rig.spec);
    timeStage (state, stage, blockSize);
    state.SetLabel (ParameterLayout::modeNames[mode].toStdString());
}

void inputFilters (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    StageRig rig (blockSize);
    InputFilterVariable filters { rig.processor.apvts };
    filters.prepare (rig.spec);
    timeStage (state, filters, blockSize);
}

void gluePass (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    StageRig rig (blockSize);
    setParameter (rig.processor.apvts, Params::ID_ANALOG, 1.0f);
    rig.engine.prepare (rig.spec);

    const auto source = noise (blockSize);
    auto buffer = source;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        rig.engine.applyGlue (block);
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

        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                if (const auto found = run.counters.find ("ns/frame"); found != run.counters.end())
                    nsPerFrame[run.benchmark_name()] = found->second.value;
    }

    void printSummary() const
    {
        std::printf ("\n%-48s %10s %12s %14s\n", "benchmark", "ns/frame", "x realtime", "/ oversampler");

        for (const auto& [name, ns] : nsPerFrame)
        {
            const auto floor = nsPerFrame.find ("oversamplerAlone/" + blockSizeOf (name));
            const auto ratio = floor != nsPerFrame.end() ? ns / floor->second : 0.0;
            std::printf ("%-48s %10.1f %12.0f %14.2f\n", name.c_str(), ns, 1.0e9 / (ns * sampleRate), ratio);
        }
    }

private:
    std::map<std::string, double> nsPerFrame;
};
} // namespace

BENCHMARK (wholeProcessor)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 64, 512 }, { 0, 100 } })->ArgNames ({ "mode", "block", "oddEven%" });
BENCHMARK (defaultSettings)->Arg (64)->Arg (512);
BENCHMARK (oversamplerAlone)->Arg (64)->Arg (512);
BENCHMARK (polyphaseOversampler)->Arg (64)->Arg (512);
BENCHMARK (saturationStage)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 512 } });
BENCHMARK (inputFilters)->Arg (512);
BENCHMARK (gluePass)->Arg (512);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
