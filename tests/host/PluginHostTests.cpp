// The built VST3 and LV2 bundles loaded the way a host loads them, through JUCE's own hosting.

#include "dsp/QualitySwitch.h"
#include "editor/EditorSizeMemory.h"
#include "formats/presets/PresetFiles.h"
#include "plugin/ParameterTable.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"
#include "tests/HeardEdits.h"
#include "tests/TestHelpers.h"
#include "tests/host/EditorButtons.h"
#include "tests/host/PluginHost.h"
#include "tests/host/QualityReference.h"
#include "tests/plugin/StateFixtures.h"
#include "tests/presets/PresetTestSupport.h"

#include "X11TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 interfaces, as JUCE's hosting compiles them, without our warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#pragma GCC diagnostic pop

#include <set>
#include <stdexcept>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct FormatCase
{
    const char* name;
    bool monoAccepted;    // LV2 ports are fixed at the default layout: stereo only
    bool linearHostRange; // an LV2 host sees minimum..maximum, without the plugin's skew
    bool preparedAtLoad;  // an LV2 plugin is prepared when instantiated, before any state arrives
};

const FormatCase formats[] { { "VST3", true, false, false }, { "LV2", false, true, true } };

// The plain value a host's normalised value stands for, in this format.
float hostToValue (const FormatCase& format, const juce::RangedAudioParameter& local, float normalised)
{
    const auto& range = local.getNormalisableRange();
    return format.linearHostRange ? range.start + normalised * (range.end - range.start) : local.convertFrom0to1 (normalised);
}

float valueToHost (const FormatCase& format, const juce::RangedAudioParameter& local, float value)
{
    const auto& range = local.getNormalisableRange();
    return format.linearHostRange ? (value - range.start) / (range.end - range.start) : local.convertTo0to1 (value);
}

// Values away from every default, set through the host's parameter objects.
const std::map<juce::String, float> busyValues { { "saturation", 0.7f }, { "oddEvenMix", 0.35f }, { "saturationMode", 3.0f }, { "lowPassFreq", 9000.0f }, { "hiPassFreq", 60.0f }, { "mix", 0.8f }, { "moreControl", 0.0f }, { "tone", 3.5f }, { "width", 1.4f }, { "analog", 0.6f }, { "output", -2.0f }, { "quality", 0.0f }, { "autoGain", 1.0f }, { "channelMode", 1.0f } };

// The in-process processor's parameter with the same name as the hosted one.
juce::RangedAudioParameter* counterpart (VelmorSaturatorAudioProcessor& reference, const juce::AudioProcessorParameter& hosted)
{
    for (auto* param : reference.getParameters())
        if (param->getName (100) == hosted.getName (100))
            return dynamic_cast<juce::RangedAudioParameter*> (param);

    return nullptr;
}

juce::String describe (const juce::Array<juce::AudioProcessorParameter*>& params)
{
    juce::StringArray names;

    for (auto* p : params)
        names.add (p->getName (100));

    return names.joinIntoString (", ");
}

// Sets the values given (the busy ones unless told), each through the host's parameter object.
void setBusyValues (const FormatCase& format, juce::AudioProcessor& plugin, VelmorSaturatorAudioProcessor& reference, const std::map<juce::String, float>& values = busyValues)
{
    for (auto* hosted : plugin.getParameters())
        if (auto* local = counterpart (reference, *hosted); local != nullptr && values.count (local->getParameterID()) > 0)
            hosted->setValueNotifyingHost (valueToHost (format, *local, values.at (local->getParameterID())));
}

// The busy values in the quality.
std::map<juce::String, float> busyValuesIn (EngineQuality quality)
{
    auto values = busyValues;
    values[Params::ID_QUALITY] = QualityReference::valueOf (quality);
    return values;
}

void setBusyValues (VelmorSaturatorAudioProcessor& processor)
{
    for (const auto& [id, value] : busyValues)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
}

// Runs one block of silence and lets the message thread catch up: parameter and latency news
// reach a host with a processed block.
void settle (juce::AudioProcessor& plugin)
{
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}

juce::AudioBuffer<float> makeSignal (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (99);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, 0.6f * std::sin (0.01f * static_cast<float> (i * (channel + 1))) + 0.2f * (random.nextFloat() - 0.5f));

    return buffer;
}

void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, buffer.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
}

// Hands a .vstpreset file to a hosted VST3 as hosts do: through JUCE's VST3 client, which
// checks the class id and gives the plugin the component state.
bool loadVst3Preset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        const juce::MemoryBlock& file;
        bool loaded = false;

        explicit Visitor (const juce::MemoryBlock& f)
            : file (f) {}

        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
    } visitor { file };

    plugin.getExtensions (visitor);
    return visitor.loaded;
}

// The latency a VST3 host reads from the plugin's audio processor, as it does before it renders.
int vst3Latency (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        int latency = -1;

        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (client.getIComponentPtr());

            if (processor != nullptr)
                latency = static_cast<int> (processor->getLatencySamples());
        }
    } visitor;

    plugin.getExtensions (visitor);
    return visitor.latency;
}

class PluginHost : public ::testing::TestWithParam<FormatCase>
{
};
} // namespace

TEST_P (PluginHost, SeesNameParametersLatencyAndLayouts)
{
    BundleHost host (GetParam().name);
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    EXPECT_EQ (host.description.name, "ORLANT");

    auto plugin = host.load (rate, blockSize);
    ASSERT_NE (plugin, nullptr) << host.error;
    EXPECT_EQ (plugin->getName(), "ORLANT");

    VelmorSaturatorAudioProcessor reference;
    const auto& hostedParams = plugin->getParameters();
    const auto& localParams = reference.getParameters();
    const auto info = describe (hostedParams);

    // Every parameter once, with the same steps, default and text at both ends and the middle
    // (so the same range and skew); anything else the wrapper adds is its bypass switch.
    juce::Array<juce::RangedAudioParameter*> matched;

    for (auto* hosted : hostedParams)
    {
        auto* local = counterpart (reference, *hosted);

        if (local == nullptr)
        {
            EXPECT_TRUE (hosted->getName (100).containsIgnoreCase ("bypass") || hosted->getName (100).containsIgnoreCase ("enable"))
                << "unexpected parameter " << hosted->getName (100);
            continue;
        }

        matched.add (local);
        const auto id = local->getParameterID();
        EXPECT_EQ (hosted->getNumSteps(), local->getNumSteps()) << id;
        EXPECT_NEAR (hostToValue (GetParam(), *local, hosted->getDefaultValue()),
                     local->convertFrom0to1 (local->getDefaultValue()),
                     1.0e-3f)
            << id;

        // Discrete values show their names at every step; continuous ones, at both ends and in
        // the middle, their text with its unit where the format carries the plugin's text (VST3),
        // and the plain number where the host writes it itself (LV2).
        const auto discrete = local->getNumSteps() <= 5;
        const auto points = discrete ? local->getNumSteps() : 3;
        const auto pluginText = juce::String (GetParam().name) == "VST3";

        if (pluginText)
        {
            EXPECT_EQ (hosted->getLabel(), local->getLabel()) << id;
        }

        for (int point = 0; point < points; ++point)
        {
            const auto normalised = static_cast<float> (point) / static_cast<float> (points - 1);
            const auto value = hostToValue (GetParam(), *local, normalised);
            const auto text = hosted->getText (normalised, 100);

            if (discrete || pluginText)
                EXPECT_EQ (text, local->getText (local->convertTo0to1 (value), 100)) << id << " at " << normalised;
            else
                EXPECT_NEAR (text.getFloatValue(), value, 0.05f + 1.0e-4f * std::abs (value)) << id << " at " << normalised << ": " << text;
        }

        // Typed text reaches the value through the plugin's own reading; text that does not read
        // leaves it as it was.
        if (pluginText && ! discrete)
        {
            const auto typed = local->getText (0.75f, 100);
            EXPECT_EQ (hosted->getText (hosted->getValueForText (typed), 100), typed) << id;
            const auto onAStep = local->convertTo0to1 (local->convertFrom0to1 (0.25f));
            hosted->setValue (onAStep);
            EXPECT_NEAR (hosted->getValueForText ("abc"), onAStep, 1.0e-6f) << id;
        }
    }

    ASSERT_EQ (matched.size(), localParams.size()) << info;
    EXPECT_LE (hostedParams.size(), localParams.size() + 1) << info;

    if (juce::String (GetParam().name) == "VST3")
    {
        for (int i = 0; i < localParams.size(); ++i)
            EXPECT_EQ (hostedParams[i]->getName (100), localParams[i]->getName (100)) << "host order at " << i;
    }

    using Set = juce::AudioChannelSet;

    struct Layout
    {
        Set in, out;
        bool accepted;
    };

    const Layout layouts[] { { Set::stereo(), Set::stereo(), true },
                             { Set::mono(), Set::mono(), GetParam().monoAccepted },
                             { Set::mono(), Set::stereo(), false },
                             { Set::stereo(), Set::mono(), false },
                             { Set::createLCR(), Set::createLCR(), false } };

    // Layouts are asked while the plugin is inactive, as hosts do.
    for (const auto& layout : layouts)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout.in);
        buses.outputBuses.add (layout.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (buses), layout.accepted)
            << layout.in.getDescription() << " -> " << layout.out.getDescription();
    }

    plugin->prepareToPlay (rate, blockSize);
    settle (*plugin);
    EXPECT_EQ (plugin->getLatencySamples(), 4);

    plugin->releaseResources();
}

TEST_P (PluginHost, StateMovesBetweenInstancesAndTheAudioMatchesTheProcessor)
{
    BundleHost host (GetParam().name);
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    VelmorSaturatorAudioProcessor reference;

    // The first instance is set up through the host's parameters and asked for its state.
    juce::MemoryBlock state;
    std::vector<float> values;
    {
        auto first = host.load (rate, blockSize);
        ASSERT_NE (first, nullptr) << host.error;
        first->prepareToPlay (rate, blockSize);
        setBusyValues (GetParam(), *first, reference);
        settle (*first);
        first->getStateInformation (state);

        for (auto* p : first->getParameters())
            values.push_back (p->getValue());

        first->releaseResources();
    }

    ASSERT_GT (state.getSize(), 0u);

    // The second restores it before it plays, as a host restoring a session does.
    auto second = host.load (rate, blockSize);
    ASSERT_NE (second, nullptr) << host.error;
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    second->prepareToPlay (rate, blockSize);

    // The processor in this process gets the same values at the same point of its life.
    reference.setRateAndBufferSizeDetails (rate, blockSize);

    if (GetParam().preparedAtLoad)
        reference.prepareToPlay (rate, blockSize);

    setBusyValues (reference);

    if (! GetParam().preparedAtLoad)
        reference.prepareToPlay (rate, blockSize);

    auto hosted = makeSignal (24000);
    hosted.clear (0, blockSize);
    juce::AudioBuffer<float> local (hosted);
    const juce::AudioBuffer<float> input (hosted);
    processInBlocks (*second, hosted);
    processInBlocks (reference, local);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    const auto& params = second->getParameters();
    ASSERT_EQ (static_cast<size_t> (params.size()), values.size());

    for (int i = 0; i < params.size(); ++i)
    {
        EXPECT_NEAR (params[i]->getValue(), values[static_cast<size_t> (i)], 1.0e-6f) << params[i]->getName (100);

        if (auto* localParam = counterpart (reference, *params[i]))
        {
            EXPECT_NEAR (hostToValue (GetParam(), *localParam, params[i]->getValue()), busyValues.at (localParam->getParameterID()), localParam->getNormalisableRange().interval * 0.5f + 1.0e-3f)
                << localParam->getParameterID();
        }
    }

    auto worst = 0.0f;
    auto change = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < hosted.getNumSamples(); ++i)
        {
            worst = juce::jmax (worst, std::abs (hosted.getSample (channel, i) - local.getSample (channel, i)));
            change = juce::jmax (change, std::abs (hosted.getSample (channel, i) - input.getSample (channel, i)));
        }

    EXPECT_LE (worst, 1.0e-6f);
    EXPECT_GT (change, 0.05f); // the plugin processed, it did not pass the input through
    second->releaseResources();
}

namespace
{
// The format's plugin loaded and prepared, as a host has it before it plays; nullptr, with the
// reason in host.error, when it does not load.
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (BundleHost& host)
{
    auto plugin = host.load (rate, blockSize);

    if (plugin != nullptr)
    {
        plugin->prepareToPlay (rate, blockSize);
        settle (*plugin);
    }

    return plugin;
}

// What the plugin stores for a value the host writes, in the host's normalised terms: JUCE's
// parameter reached through the format's mapping, stepped parameters snapped to their step.
float storedForHost (const FormatCase& format, const juce::RangedAudioParameter& local, float normalised)
{
    const auto stored = local.convertFrom0to1 (local.convertTo0to1 (hostToValue (format, local, normalised)));
    return valueToHost (format, local, stored);
}
} // namespace

// A validator's state test, ten times in a row: random values written through the host's
// parameters, the state saved, other values written, the state restored, one block, and the
// host's copy of every value must be what the plugin stored when the state was saved. Stepped and
// on/off parameters get values between their steps.
TEST_P (PluginHost, TenStateRoundTripsInARow)
{
    BundleHost host (GetParam().name);
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    auto plugin = loadPrepared (host);
    ASSERT_NE (plugin, nullptr) << host.error;

    VelmorSaturatorAudioProcessor reference;
    juce::Random random (12345);

    const auto writeRandomValues = [&]
    {
        for (auto* hosted : plugin->getParameters())
            if (counterpart (reference, *hosted) != nullptr)
                hosted->setValueNotifyingHost (random.nextFloat());
    };

    for (int round = 0; round < 10; ++round)
    {
        writeRandomValues();
        settle (*plugin);

        std::map<juce::AudioProcessorParameter*, float> saved;

        for (auto* hosted : plugin->getParameters())
            if (auto* local = counterpart (reference, *hosted))
                saved[hosted] = storedForHost (GetParam(), *local, hosted->getValue());

        juce::MemoryBlock state;
        plugin->getStateInformation (state);

        writeRandomValues();
        settle (*plugin);

        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        settle (*plugin);

        for (const auto& [hosted, value] : saved)
            EXPECT_NEAR (hosted->getValue(), value, 1.0e-5f) << hosted->getName (100) << " in round " << round;
    }

    plugin->releaseResources();
}

// An on/off or choice parameter given a value between its steps stores the nearest step, and the
// host reads that value after a restore, even when other values between the same steps were
// written in the meantime.
TEST_P (PluginHost, SteppedValuesComeBackAsStoredAfterARestore)
{
    BundleHost host (GetParam().name);
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    auto plugin = loadPrepared (host);
    ASSERT_NE (plugin, nullptr) << host.error;

    const struct
    {
        const char* name;
        float written, meanwhile, stored;
    } cases[] {
        { "More Control", 0.32f, 0.1f, 0.0f },
        { "More Control", 0.7f, 0.9f, 1.0f },
        { "Saturation Mode", 0.37f, 0.3f, 0.25f },
        { "Saturation Mode", 0.9f, 0.95f, 1.0f },
        { "Quality", 0.7f, 0.9f, 1.0f },
        { "Quality", 0.32f, 0.1f, 0.0f },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessorParameter* hosted = nullptr;

        for (auto* p : plugin->getParameters())
            if (p->getName (100) == c.name)
                hosted = p;

        ASSERT_NE (hosted, nullptr) << c.name;
        hosted->setValueNotifyingHost (c.written);
        settle (*plugin);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        hosted->setValueNotifyingHost (c.meanwhile);
        settle (*plugin);
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        settle (*plugin);

        EXPECT_NEAR (hosted->getValue(), c.stored, 1.0e-6f) << c.name << " written as " << c.written;

        // Saved again, the state is the same.
        juce::MemoryBlock again;
        plugin->getStateInformation (again);
        EXPECT_EQ (again, state) << c.name;
    }

    plugin->releaseResources();
}

namespace
{
// The message loop for a while, nothing played: what a host writes to a plugin that is not playing
// goes through it, and so does what a plugin tells its host.
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}

// The latency the host reads once the plugin has played a little: a block carries new values to
// the plugin and starts a switch of quality, the message loops pass the news on, and an LV2 plugin
// writes it to its port with the next block.
int latencyWhilePlaying (juce::AudioProcessor& plugin)
{
    settle (plugin);
    settle (plugin);
    return plugin.getLatencySamples();
}

int latencyOf (EngineQuality quality)
{
    return QualityReference::latencyOf (quality, rate, blockSize);
}

juce::AudioProcessorParameter& qualityParameter (juce::AudioProcessor& plugin)
{
    for (auto* param : plugin.getParameters())
        if (param->getName (100) == "Quality")
            return *param;

    throw std::runtime_error ("no Quality parameter");
}

juce::String describe (EngineQuality quality)
{
    return quality == EngineQuality::high ? "High" : "Standard";
}
} // namespace

// In either quality, set through the host's parameters or restored from the state another
// instance saved, the plugin reports the quality's latency once prepared (an LV2 plugin, prepared
// when it is made, once it plays) and sounds as orlant-render does with the same values and the
// same --quality. An LV2 plugin switches at its first block: the crossfade and the ramps of the
// values pass in the silence before the signal.
TEST_P (PluginHost, EachQualitySoundsAsOrlantRenderAndReportsItsLatency)
{
    BundleHost host (GetParam().name);
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    VelmorSaturatorAudioProcessor reference;
    const auto preRoll = 24 * blockSize;
    auto input = makeSignal (preRoll + 12000);
    input.clear (0, preRoll);

    for (const auto quality : { EngineQuality::standard, EngineQuality::high })
    {
        const auto values = busyValuesIn (quality);
        juce::String error;
        const auto rendered = QualityReference::orlantRender (input, rate, blockSize, values, error);
        ASSERT_TRUE (error.isEmpty()) << error;

        for (const auto fromState : { false, true })
        {
            const auto where = describe (quality) + (fromState ? " from a saved state" : " set by the host");
            auto plugin = host.load (rate, blockSize);
            ASSERT_NE (plugin, nullptr) << host.error;

            if (fromState)
            {
                auto source = loadPrepared (host);
                ASSERT_NE (source, nullptr) << host.error;
                setBusyValues (GetParam(), *source, reference, values);
                settle (*source);
                juce::MemoryBlock state;
                source->getStateInformation (state);
                plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            }
            else
            {
                setBusyValues (GetParam(), *plugin, reference, values);
            }

            pump();
            plugin->prepareToPlay (rate, blockSize);
            pump();

            if (! GetParam().preparedAtLoad)
            {
                EXPECT_EQ (plugin->getLatencySamples(), latencyOf (quality)) << where << ", once prepared";
            }

            auto hosted = input;
            processInBlocks (*plugin, hosted);
            EXPECT_EQ (latencyWhilePlaying (*plugin), latencyOf (quality)) << where << ", while playing";
            EXPECT_EQ (qualityParameter (*plugin).getValue(), QualityReference::valueOf (quality)) << where;
            EXPECT_LE (QualityReference::largestDifference (hosted, rendered, latencyOf (quality), preRoll), 1.0e-6f) << where;
            plugin->releaseResources();
        }
    }
}

// A session reopened and exported at once: a state saved in High, given to a prepared instance
// before its first block, plays High and tells its latency from that block on, with no time for a
// message thread to catch up (an export faster than real time would render far past it). The LV2
// says so on its port, which the host reads after the block; the VST3 answers the host's
// IAudioProcessor::getLatencySamples, and tells the host of the change through its message thread.
TEST_P (PluginHost, AStateRestoredBeforeTheFirstBlockTellsItsLatencyAtOnce)
{
    BundleHost host (GetParam().name);
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    VelmorSaturatorAudioProcessor reference;

    auto source = loadPrepared (host);
    ASSERT_NE (source, nullptr) << host.error;
    setBusyValues (GetParam(), *source, reference, busyValuesIn (EngineQuality::high));
    settle (*source);
    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto plugin = loadPrepared (host);
    ASSERT_NE (plugin, nullptr) << host.error;
    ASSERT_EQ (plugin->getLatencySamples(), 4);
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);

    const auto reported = juce::String (GetParam().name) == "VST3" ? vst3Latency (*plugin) : plugin->getLatencySamples();
    EXPECT_EQ (reported, latencyOf (EngineQuality::high));

    EXPECT_EQ (latencyWhilePlaying (*plugin), latencyOf (EngineQuality::high));
}

// States saved before the quality existed, given to the plugin the way this format's host gives
// states while it plays in High: they bring their eleven values, and the plugin goes back to
// Standard and its latency.
TEST_P (PluginHost, StatesFromBeforeTheQualityPlayInStandard)
{
    BundleHost host (GetParam().name);
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    VelmorSaturatorAudioProcessor reference;

    for (const auto& saved : StateFixtures::fromBeforeTheQuality())
    {
        ASSERT_EQ (saved.values.size(), 11u) << saved.name;
        auto plugin = loadPrepared (host);
        ASSERT_NE (plugin, nullptr) << host.error;
        setBusyValues (GetParam(), *plugin, reference, busyValuesIn (EngineQuality::high));
        ASSERT_EQ (latencyWhilePlaying (*plugin), latencyOf (EngineQuality::high)) << saved.name;

        ASSERT_TRUE (giveProcessorState (*plugin, saved.block)) << saved.name;
        EXPECT_EQ (latencyWhilePlaying (*plugin), 4) << saved.name;

        for (auto* hosted : plugin->getParameters())
        {
            if (auto* local = counterpart (reference, *hosted))
            {
                const auto id = local->getParameterID();
                const auto expected = saved.values.count (id) > 0 ? saved.values.at (id) : *ParameterTable::find (id)->inOlderStates;
                EXPECT_NEAR (hostToValue (GetParam(), *local, hosted->getValue()), expected, 1.0e-4f * (1.0f + std::abs (expected))) << saved.name << " " << id;
            }
        }

        plugin->releaseResources();
    }
}

// The quality switched by the host between two blocks while the audio runs, there and back, in the
// built VST3 and in the processor itself: the output is finite, the unswitched one's up to the
// switch, and steps around each switch no further than either quality's own output does there
// plus what the crossfade's slope adds; once the message loop has run, the host reads the new
// latency.
TEST (PluginHostQuality, SwitchingWhilePlayingIsSmoothAndTellsTheNewLatency)
{
    BundleHost vst3 ("VST3");
    ASSERT_TRUE (vst3.error.isEmpty()) << vst3.error;
    VelmorSaturatorAudioProcessor reference;

    const std::pair<const char*, std::function<std::unique_ptr<juce::AudioProcessor>()>> targets[] {
        { "VST3", [&]
          { return std::unique_ptr<juce::AudioProcessor> (vst3.load (rate, blockSize)); } },
        { "processor", []
          { return std::make_unique<VelmorSaturatorAudioProcessor>(); } },
    };

    // To High at block 20, back at block 40; a 220 Hz tone through the default settings, whose own
    // steps are small.
    const std::map<int, EngineQuality> switches { { 20, EngineQuality::high }, { 40, EngineQuality::standard } };
    constexpr int blocks = 60;
    const auto input = testing_helpers::makeSine (2, blocks * blockSize, 220.0, rate, 0.6f);
    const auto fade = juce::roundToInt (QualitySwitch::crossfadeSeconds * rate);

    for (const auto& [name, makeTarget] : targets)
    {
        const auto& make = makeTarget; // a plain reference the lambda below can capture

        // The output, and the latency the host reads 20 blocks after each switch (after pumping).
        const auto play = [&] (EngineQuality start, const std::map<int, EngineQuality>& changes, std::vector<int>& latencies)
        {
            auto plugin = make();
            setBusyValues (formats[0], *plugin, reference, { { Params::ID_QUALITY, QualityReference::valueOf (start) } });
            pump();
            plugin->prepareToPlay (rate, blockSize);
            auto output = input;
            juce::MidiBuffer midi;

            for (int block = 0; block <= blocks; ++block)
            {
                if (changes.count (block - 20) > 0)
                {
                    pump();
                    latencies.push_back (plugin->getLatencySamples());
                }

                if (const auto change = changes.find (block); change != changes.end())
                    qualityParameter (*plugin).setValueNotifyingHost (QualityReference::valueOf (change->second));

                if (block < blocks)
                {
                    juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
                    plugin->processBlock (view, midi);
                }
            }

            plugin->releaseResources();
            return output;
        };

        std::vector<int> latencies, unused;
        const auto switched = play (EngineQuality::standard, switches, latencies);
        const auto standard = play (EngineQuality::standard, {}, unused);
        const auto high = play (EngineQuality::high, {}, unused);

        EXPECT_TRUE (allFinite (switched)) << name;
        EXPECT_EQ (testing_helpers::maxAbsDifference (switched, standard, 0, 0, switches.begin()->first * blockSize), 0.0f) << name;
        EXPECT_EQ (latencies, (std::vector<int> { latencyOf (EngineQuality::high), latencyOf (EngineQuality::standard) })) << name;

        for (const auto& [block, quality] : switches)
        {
            const auto start = block * blockSize - 64, end = block * blockSize + fade + 64;
            const auto& [from, to] = quality == EngineQuality::high ? std::tie (standard, high) : std::tie (high, standard);
            EXPECT_LE (testing_helpers::largestStep (switched, start, end), testing_helpers::allowedSwitchStep (switched, from, to, start, end, fade))
                << name << ", to " << describe (quality);
        }
    }
}

TEST_P (PluginHost, EditorOpensAndClosesOnADisplay)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X display: run it through tests/e2e/harness.py --xvfb";

    BundleHost host (GetParam().name);
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    auto plugin = host.load (rate, blockSize);
    ASSERT_NE (plugin, nullptr) << host.error;
    ASSERT_TRUE (plugin->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        EXPECT_GE (editor->getWidth(), 300) << "round " << round;
        EXPECT_GE (editor->getHeight(), 300) << "round " << round;
        EXPECT_EQ (plugin->getActiveEditor(), editor.get());

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
}

// The editor in a host's window as JUCE hosts it: at the host's scale (VST3 content scale, LV2
// ui:scaleFactor), then resized by the user to 800 x 1200. JUCE's VST3 host asks the editor first
// and takes the largest size of its proportions; JUCE's LV2 host gives the size, and the editor
// fills its top 800 x 1090, the rest of the window black.
TEST_P (PluginHost, EditorFollowsTheHostsScaleAndTheUsersResize)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X display: run it through tests/e2e/harness.py --xvfb";

    EditorSizeMemory::file().deleteFile(); // the size a user chose in an earlier case
    BundleHost host (GetParam().name);
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    auto plugin = host.load (rate, blockSize);
    ASSERT_NE (plugin, nullptr) << host.error;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    using Size = std::pair<int, int>;
    const auto sizeAfter = [&editor] (const std::function<void()>& action)
    {
        action();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        return Size { editor->getWidth(), editor->getHeight() };
    };

    EXPECT_EQ (sizeAfter ([] {}), (Size { 400, 545 }));
    EXPECT_EQ (sizeAfter ([&]
                          { editor->setScaleFactor (2.0f); }),
               (Size { 800, 1090 }));
    EXPECT_EQ (sizeAfter ([&]
                          { editor->setScaleFactor (1.0f); }),
               (Size { 400, 545 }));

    const auto isVst3 = juce::String (GetParam().name) == "VST3";
    const auto dragged = sizeAfter ([&]
                                    { editor->setSize (800, 1200); });
    EXPECT_EQ (dragged, (Size { 800, isVst3 ? 1090 : 1200 }));

    // What the window shows: the editor's lowest rows at 1090, nothing below.
    ASSERT_NE (editor->getPeer(), nullptr);
    const auto picture = x11test::grab (reinterpret_cast<unsigned long> (editor->getPeer()->getNativeHandle()), dragged.first, dragged.second);
    ASSERT_EQ (picture.size(), static_cast<size_t> (dragged.first * dragged.second));
    const auto blackInRow = [&] (int y)
    { return std::count (picture.begin() + y * dragged.first, picture.begin() + (y + 1) * dragged.first, 0u); };
    EXPECT_LT (blackInRow (1085), dragged.first / 2) << "the editor reaches down to its scaled height";

    for (int y = 1092; y < dragged.second; y += 20)
        EXPECT_EQ (blackInRow (y), dragged.first) << "row " << y;

    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EditorSizeMemory::file().deleteFile();
}

namespace
{
// A hosted parameter named by the ID of ours with its name.
HeardEdits::Naming byCounterpart (VelmorSaturatorAudioProcessor& reference)
{
    return [&reference] (const juce::AudioProcessorParameter& parameter)
    {
        const auto* local = counterpart (reference, parameter);
        return (local != nullptr ? local->getParameterID() : parameter.getName (100)).toStdString();
    };
}
} // namespace

// Clicks made by the X server on the hosted editor's buttons (a mode, HQ both ways, the view both
// ways): the host hears each as one whole gesture, begin, value, end, and nothing else, so that a
// host recording touch automation keeps it. (JUCE's LV2 wrapper tells its host of no gestures.)
TEST (PluginHostGestures, EditorClicksReachTheVst3HostAsWholeGestures)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X display: run it through tests/e2e/harness.py --xvfb";

    EditorSizeMemory::file().deleteFile(); // the buttons are where the editor puts them at 1x
    BundleHost host ("VST3");
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    auto plugin = host.load (rate, blockSize);
    ASSERT_NE (plugin, nullptr) << host.error;
    VelmorSaturatorAudioProcessor reference;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    ASSERT_NE (editor->getPeer(), nullptr);
    const auto window = reinterpret_cast<unsigned long> (editor->getPeer()->getNativeHandle());
    HeardEdits heard (*plugin, byCounterpart (reference));

    struct Click
    {
        const char* button;
        bool extendedView; // the view the click is made in
        std::string parameter, value;
    };

    const Click clicks[] { { "TUBE", true, "saturationMode", "0.750" },
                           { "HQ", true, "quality", "1.000" },
                           { "KEEP IT SIMPLE", true, "moreControl", "0.000" },
                           { "HQ", false, "quality", "0.000" },
                           { "MORE CONTROL", false, "moreControl", "1.000" },
                           { "SOFT", true, "saturationMode", "0.000" } };

    for (const auto& click : clicks)
    {
        const auto at = centreOfButton (click.button, click.extendedView);
        ASSERT_GE (at.x, 0) << click.button;
        x11test::click (window, at.x, at.y);
        EXPECT_EQ (heard.take (3), (std::vector<std::string> { "begin " + click.parameter, click.parameter + " = " + click.value, "end " + click.parameter }))
            << "a click on " << click.button;
    }

    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EditorSizeMemory::file().deleteFile();
}

namespace
{
// The editor of a hosted plugin on the display, at 1x, with its X window.
struct ShownEditor
{
    explicit ShownEditor (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

        if (auto* peer = editor->getPeer())
            window = reinterpret_cast<unsigned long> (peer->getNativeHandle());
    }

    void click (const juce::String& button) const
    {
        const auto at = centreOfButton (button);
        x11test::click (window, at.x, at.y);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    unsigned long window = 0;
};

// The hosted plugin's values as the host reads them (normalised), by our IDs.
std::map<std::string, float> hostedValues (juce::AudioPluginInstance& plugin, VelmorSaturatorAudioProcessor& reference)
{
    std::map<std::string, float> values;

    for (auto* hosted : plugin.getParameters())
        if (auto* local = counterpart (reference, *hosted))
            values[local->getParameterID().toStdString()] = hosted->getValue();

    return values;
}

// One gesture per parameter told together (HeardEdits::gesturesTogether) for the parameters that
// changed, each value the one now held.
void expectGesturesTogether (const std::vector<std::string>& heard, const std::map<std::string, float>& from, const std::map<std::string, float>& to)
{
    std::map<std::string, std::string> changed;

    for (const auto& [id, value] : to)
        if (std::abs (value - from.at (id)) > 1.0e-6f)
            changed[id] = juce::String (value, 3).toStdString();

    EXPECT_EQ (HeardEdits::gesturesTogether (heard), changed) << ::testing::PrintToString (heard);
}

// The VST3 with its editor on the display, at 1x, as the host tests that click it need it.
struct Vst3WithEditor
{
    Vst3WithEditor()
    {
        EditorSizeMemory::file().deleteFile(); // the buttons are where the editor puts them at 1x
        plugin = host.error.isEmpty() ? host.load (rate, blockSize) : nullptr;
    }

    ~Vst3WithEditor() { EditorSizeMemory::file().deleteFile(); }

    bool ok() const { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty() && plugin != nullptr; }

    BundleHost host { "VST3" };
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    VelmorSaturatorAudioProcessor reference;
};
} // namespace

// A/B clicked through the X server on the hosted VST3's editor. The first switch finds B as A and
// tells the host nothing; once the host has moved B's values (its automation), each switch tells
// it every value that changes as one gesture per parameter, told together, and the values come
// back each time; the quality and the view stay. A copy makes both slots alike: switching then
// tells nothing.
TEST (PluginHostGestures, ABSwitchesReachTheVst3HostAsGesturesAndRoundTrip)
{
    Vst3WithEditor rig;
    ASSERT_TRUE (rig.ok()) << "needs the VST3 (" << rig.host.error << ") and an X display: run it through tests/e2e/harness.py --xvfb";
    auto& plugin = rig.plugin;
    auto& reference = rig.reference;
    const ShownEditor shown (*plugin);
    ASSERT_NE (shown.window, 0u);
    HeardEdits heard (*plugin, byCounterpart (reference));

    const auto a = hostedValues (*plugin, reference);
    shown.click ("abSlots");
    EXPECT_TRUE (heard.take (0).empty()) << "B began as A";

    setBusyValues (formats[0], *plugin, reference, { { "saturation", 0.7f }, { "mix", 0.8f }, { "output", -2.0f }, { "tone", 3.5f }, { "saturationMode", 3.0f }, { "quality", 1.0f } });
    heard.take (0);
    const auto b = hostedValues (*plugin, reference);
    auto aNow = a;
    aNow["quality"] = b.at ("quality"); // left as the host set it

    for (int round = 0; round < 2; ++round)
    {
        shown.click ("abSlots"); // to A
        expectGesturesTogether (heard.take (15), b, aNow);
        EXPECT_EQ (hostedValues (*plugin, reference), aNow) << "round " << round;

        shown.click ("abSlots"); // to B
        expectGesturesTogether (heard.take (15), aNow, b);
        EXPECT_EQ (hostedValues (*plugin, reference), b) << "round " << round;
    }

    shown.click ("abCopy"); // B to A
    EXPECT_TRUE (heard.take (0).empty());
    shown.click ("abSlots");
    EXPECT_TRUE (heard.take (0).empty()) << "A is B's copy";
    EXPECT_EQ (hostedValues (*plugin, reference), b);
}

// The preset menu opened by a click on the hosted editor, then the editor closed while the menu
// is open, as a host closes a plugin's window: the menu goes with it, nothing it offered happens,
// and the plugin plays on and opens its editor again.
TEST (PluginHostPresets, AnEditorClosedWithItsPresetMenuOpenTakesTheMenuAlong)
{
    Vst3WithEditor rig;
    ASSERT_TRUE (rig.ok()) << "needs the VST3 (" << rig.host.error << ") and an X display: run it through tests/e2e/harness.py --xvfb";
    auto& plugin = rig.plugin;
    auto& reference = rig.reference;
    plugin->prepareToPlay (rate, blockSize);
    const auto before = hostedValues (*plugin, reference);

    {
        const ShownEditor shown (*plugin);
        ASSERT_NE (shown.window, 0u);
        EXPECT_EQ (x11test::popupsShown(), 0);
        shown.click ("presetName");

        const auto end = juce::Time::getMillisecondCounter() + 3000;

        while (x11test::popupsShown() == 0 && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        ASSERT_EQ (x11test::popupsShown(), 1) << "the menu did not open";
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (x11test::popupsShown(), 0);
    EXPECT_EQ (hostedValues (*plugin, reference), before);
    settle (*plugin);

    const ShownEditor again (*plugin);
    EXPECT_NE (again.window, 0u);
}

// The VST3 presets as a host loads them, through JUCE's own VST3 preset handling: each sets
// exactly its values (whatever the host had set before), leaves the editor view as the host had
// it, and sounds as its state file does in the processor.
TEST (PluginHostPresets, Vst3PresetsSetTheirValuesKeepTheViewAndSoundAsTheStateFiles)
{
    BundleHost host ("VST3");
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    const FormatCase& vst3 = formats[0];
    VelmorSaturatorAudioProcessor reference;
    const auto preRoll = 24 * blockSize; // the preset arrives while the plugin runs: its ramps settle in silence

    auto input = makeSignal (preRoll + 12000);
    input.clear (0, preRoll);

    for (size_t index = 0; index < PresetTestSupport::bank().size(); ++index)
    {
        const auto& preset = PresetTestSupport::bank()[index];
        const auto view = index % 2 == 0 ? 0.0f : 1.0f;

        auto plugin = host.load (rate, blockSize);
        ASSERT_NE (plugin, nullptr) << host.error;
        plugin->prepareToPlay (rate, blockSize);
        setBusyValues (vst3, *plugin, reference);

        for (auto* hosted : plugin->getParameters())
            if (auto* local = counterpart (reference, *hosted); local != nullptr && local->getParameterID() == Params::ID_MORE_CONTROL)
                hosted->setValueNotifyingHost (view);

        settle (*plugin);
        ASSERT_TRUE (loadVst3Preset (*plugin, PresetTestSupport::load (PresetTestSupport::vst3File (preset)))) << preset.name;
        settle (*plugin);

        std::map<juce::String, float> values;

        for (const auto& value : preset.values)
            values[value.id] = value.value;

        for (auto* hosted : plugin->getParameters())
        {
            if (auto* local = counterpart (reference, *hosted))
            {
                // A preset leaves the view and the quality as they were (the busy values' quality).
                const auto id = local->getParameterID();
                const auto expected = id == Params::ID_MORE_CONTROL ? view
                                                                    : local->convertTo0to1 (FactoryPresets::leavesAlone (id) ? busyValues.at (id) : values.at (id));
                EXPECT_NEAR (hosted->getValue(), expected, 1.0e-6f) << preset.name << " " << id;
            }
        }

        // The state file, read by a processor before it plays, as orlant-render reads it.
        VelmorSaturatorAudioProcessor fromFile;
        const auto state = PresetTestSupport::load (PresetTestSupport::stateFile (preset));
        fromFile.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        fromFile.setRateAndBufferSizeDetails (rate, blockSize);
        fromFile.prepareToPlay (rate, blockSize);

        auto hosted = input, local = input;
        processInBlocks (*plugin, hosted);
        processInBlocks (fromFile, local);

        auto worst = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = preRoll; i < input.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (hosted.getSample (channel, i) - local.getSample (channel, i)));

        EXPECT_LE (worst, 1.0e-6f) << preset.name;
        plugin->releaseResources();
    }
}

// Damaged preset files reach the plugin as a host reads them: the host refuses what is not a
// preset of this plugin, and the plugin ignores state bytes it cannot use. Nothing changes.
TEST (PluginHostPresets, DamagedVst3PresetsChangeNothing)
{
    BundleHost host ("VST3");
    ASSERT_TRUE (host.error.isEmpty()) << host.error;
    VelmorSaturatorAudioProcessor reference;
    auto plugin = host.load (rate, blockSize);
    ASSERT_NE (plugin, nullptr) << host.error;
    plugin->prepareToPlay (rate, blockSize);
    setBusyValues (formats[0], *plugin, reference);
    settle (*plugin);

    std::vector<float> before;

    for (auto* p : plugin->getParameters())
        before.push_back (p->getValue());

    const auto good = PresetTestSupport::load (PresetTestSupport::vst3File (PresetTestSupport::bank().front()));
    auto otherPlugin = good;
    otherPlugin.copyFrom ("ABCDEF019182FAEB5A656C6B4F726C75", 8, 32);
    const auto classId = PresetFiles::Vst3::componentClassId();

    const std::pair<const char*, juce::MemoryBlock> refused[] {
        { "cut short", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "another plugin's", otherPlugin },
    };

    for (const auto& [what, bytes] : refused)
        EXPECT_FALSE (loadVst3Preset (*plugin, bytes)) << what;

    const juce::MemoryBlock hostile[] {
        PresetFiles::Vst3::write (juce::MemoryBlock ("\x56\x43\x32\x21\xff\xff\xff\x7f<ORLANT>", 16), classId),
        PresetFiles::Vst3::write (juce::MemoryBlock (4096, true), classId),
    };

    for (const auto& bytes : hostile)
        loadVst3Preset (*plugin, bytes);

    settle (*plugin);

    for (int i = 0; i < plugin->getParameters().size(); ++i)
        EXPECT_EQ (plugin->getParameters()[i]->getValue(), before[static_cast<size_t> (i)]) << plugin->getParameters()[i]->getName (100);

    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, ::testing::ValuesIn (formats), [] (const ::testing::TestParamInfo<FormatCase>& caseInfo)
                          { return std::string (caseInfo.param.name); });
