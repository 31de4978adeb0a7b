// The built ORLANT.clap loaded by our CLAP host the way a host loads it (dlopen, a main thread and
// an audio thread), beside the built VST3 loaded through JUCE's hosting and the processor itself.

#include "editor/ColorTheme.h"
#include "editor/EditorSizeMemory.h"
#include "editor/PluginEditor.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"
#include "tests/AllocationCounter.h"
#include "tests/host/EditorButtons.h"
#include "tests/host/PluginHost.h"
#include "tests/host/QualityReference.h"
#include "tests/plugin/StateCases.h"
#include "tests/plugin/StateFixtures.h"

#include "tools/hosts/ClapHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>

using namespace claphost;

namespace
{
// The library is loaded on the first call and stays loaded until the process ends, so the tests
// here share one handle and the one entry init it holds. A test that changes the entry's init
// count must put it back before it ends, or later tests can create no instance.
Library& orlant()
{
    static Library library (ORLANT_CLAP_FILE);
    return library;
}

// Values away from every default, in plain units.
const std::map<juce::String, double> busyValues { { "saturation", 0.7 }, { "oddEvenMix", 0.35 }, { "saturationMode", 3.0 }, { "lowPassFreq", 9000.0 }, { "hiPassFreq", 60.0 }, { "mix", 0.8 }, { "moreControl", 0.0 }, { "tone", 3.5 }, { "width", 1.4 }, { "analog", 0.6 }, { "output", -2.0 }, { "quality", 0.0 }, { "autoGain", 1.0 }, { "channelMode", 1.0 } };

// The number both plugin formats give a parameter: JUCE's hash of its text ID, read as unsigned,
// with the top bit cleared so that it stays within 0 to 0x7fffffff. A hash of -1, for example,
// becomes 0xffffffff and then 0x7fffffff. The parameter tests compare these numbers with what the
// CLAP and the VST3 report, so a renamed ID changes the number in both.
clap_id idOf (const juce::String& parameterID)
{
    return static_cast<clap_id> (parameterID.hashCode()) & 0x7fffffffu;
}

// A plugin instance with a host of its own; every host callback is checked for its thread.
struct Orlant
{
    explicit Orlant (HostOptions options = {})
        : host (options), instance (orlant(), host, ORLANT_CLAP_ID) {}

    // Runs before the members go, so it reports the callbacks made while the instance was in use,
    // not those made by its destruction. ADD_FAILURE marks the test as failed without leaving the
    // destructor early.
    ~Orlant()
    {
        for (const auto& violation : host.threadViolations())
            ADD_FAILURE() << "host callback on the wrong thread: " << violation;
    }

    // Sends the values as the host would, in plain units, as events at frame 0 of a single flush.
    // Most tests call it before activate, so that the engine is prepared with the values already
    // in place and the render starts without a change to follow.
    void set (const std::map<juce::String, double>& values)
    {
        EventList events;
        OutputEvents out;

        for (const auto& [id, value] : values)
            events.addValue (0, idOf (id), value);

        instance.flush (events, out);
    }

    // An ID the plugin doesn't know gives NAN, which equals nothing and is near nothing, so an
    // expectation on it fails instead of passing by chance.
    double value (const juce::String& parameterID) const { return instance.value (idOf (parameterID)).value_or (NAN); }

    // Reads back the parameters that busyValues names. A new parameter has to be added to
    // busyValues too, or the comparisons of whole maps will not cover it; TenStateRoundTripsInARow
    // checks that the counts agree.
    std::map<juce::String, double> values() const
    {
        std::map<juce::String, double> result;

        for (const auto& [id, busy] : busyValues)
            result[id] = value (id);

        return result;
    }

    // Declared before the instance, so it is built first and destroyed last: the instance keeps
    // calling its host until it is gone.
    Host host;
    Instance instance;
};

// Two channels of seeded noise within 0.2 of zero, plus a sine of 0.6 at 220 Hz on the left and
// 330 Hz on the right, so peaks stay within 0.8. The same seed gives the same signal on every
// call, which lets separate renders be compared sample by sample. The length is rate times seconds
// without its fraction: 48000 Hz for 0.5 s gives 24000 frames.
Planar makeInput (double rate, double seconds, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> between (-0.2f, 0.2f);
    const auto frames = static_cast<size_t> (rate * seconds);
    Planar signal (2, std::vector<float> (frames));

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < frames; ++i)
            signal[c][i] = between (random) + 0.6f * std::sin (2.0f * juce::MathConstants<float>::pi * (220.0f + 110.0f * c) * static_cast<float> (i) / static_cast<float> (rate));

    return signal;
}

// The largest absolute difference between samples at the same place, over frames from `from` up to
// but not including `to`. Different channel counts give infinity, which fails any upper limit. The
// frame range ends with the shorter channel at the latest, so the default `to` means up to the
// end.
float largestDifference (const Planar& a, const Planar& b, size_t from = 0, size_t to = SIZE_MAX)
{
    auto worst = a.size() == b.size() ? 0.0f : INFINITY;

    for (size_t c = 0; c < std::min (a.size(), b.size()); ++c)
        for (size_t i = from; i < std::min ({ a[c].size(), b[c].size(), to }); ++i)
            worst = std::max (worst, std::abs (a[c][i] - b[c][i]));

    return worst;
}

// The processor's parameter that the hosted one stands for, by name.
juce::RangedAudioParameter* counterpart (juce::AudioProcessor& reference, const juce::AudioProcessorParameter& hosted)
{
    // The names are the common key: the hosted VST3 knows its parameters by number, not by the
    // processor's text IDs, so the IDs can't be matched directly.
    for (auto* param : reference.getParameters())
        if (param->getName (100) == hosted.getName (100))
            return dynamic_cast<juce::RangedAudioParameter*> (param);

    // Callers test for null and pass over a hosted parameter that has no partner in the processor.
    return nullptr;
}

// The VST3 with the same values, freshly prepared, as the CLAP is after a flush and activate:
// values go in through its parameters, a block carries them to its processor, then it is
// prepared again.
std::unique_ptr<juce::AudioPluginInstance> preparedVst3 (double rate, int maxBlock, const std::map<juce::String, double>& values)
{
    BundleHost bundle ("VST3");
    auto plugin = bundle.load (rate, maxBlock);

    // Null tells the caller that the bundle didn't load; the callers assert on it before they use
    // the plugin.
    if (plugin == nullptr)
        return plugin;

    // A processor that plays nothing here. It supplies the text IDs and the ranges that turn plain
    // values into the 0 to 1 the hosted parameters take.
    VelmorSaturatorAudioProcessor reference;

    // Parameters that `values` doesn't name are left as the plugin loaded with them, just as a
    // CLAP flush leaves the ones it has no event for.
    for (auto* hosted : plugin->getParameters())
        if (auto* local = counterpart (reference, *hosted); local != nullptr && values.count (local->getParameterID()) > 0)
            hosted->setValueNotifyingHost (local->convertTo0to1 (static_cast<float> (values.at (local->getParameterID()))));

    plugin->prepareToPlay (rate, maxBlock);
    juce::AudioBuffer<float> silence (2, maxBlock);
    silence.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (silence, midi);
    // The first preparation was done before the block had carried the values in. Releasing and
    // preparing again starts the engine from the new values, so the silent block and the move from
    // the old settings leave no trace in the render to be compared.
    plugin->releaseResources();
    plugin->prepareToPlay (rate, maxBlock);
    // Gives messages that are already queued 50 ms to be handled before the caller reads the
    // latency or starts to render.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return plugin;
}

// Plays the input through the VST3 in a copy of it, in place, and returns that copy. The block
// sizes are taken in turn and start over when the list ends, so { 512 } means blocks of 512
// throughout. Each size must be above zero, or the position would not move on.
Planar renderVst3 (juce::AudioPluginInstance& plugin, const Planar& input, const std::vector<uint32_t>& blockSizes)
{
    auto output = input;
    juce::MidiBuffer midi;
    size_t next = 0;

    for (size_t position = 0; position < input[0].size();)
    {
        // The last block is cut to what is left: 1000 frames in blocks of 512 play as 512 and then
        // 488.
        const auto frames = std::min<size_t> (blockSizes[next++ % blockSizes.size()], input[0].size() - position);
        float* channels[] { output[0].data() + position, output[1].data() + position };
        juce::AudioBuffer<float> block (channels, 2, static_cast<int> (frames));
        plugin.processBlock (block, midi);
        position += frames;
    }

    return output;
}

// Draws 400 sizes from 1 to `largest`, both included. The seed makes the list repeatable, and a
// test hands the same list to both formats so that they are cut at the same frames.
std::vector<uint32_t> randomBlocks (uint32_t largest, unsigned seed)
{
    std::mt19937 random (seed);
    std::vector<uint32_t> sizes;

    for (int i = 0; i < 400; ++i)
        sizes.push_back (std::uniform_int_distribution<uint32_t> (1, largest) (random));

    return sizes;
}
} // namespace

//==============================================================================
TEST (ClapPlugin, DescribesItselfAndItsPorts)
{
    ASSERT_TRUE (orlant().ok()) << orlant().error();
    const auto descriptors = orlant().descriptors();
    ASSERT_EQ (descriptors.size(), 1u);

    const auto& d = *descriptors[0];
    EXPECT_STREQ (d.id, "org.example.zelkaudio.orlant");
    EXPECT_STREQ (d.name, "ORLANT");
    EXPECT_STREQ (d.vendor, "Zelk Audio");
    EXPECT_STREQ (d.url, "https://zelk-audio.example.org");
    EXPECT_STREQ (d.version, "1.0.0");
    EXPECT_TRUE (clap_version_is_compatible (d.clap_version));

    std::set<std::string> features;

    // The feature list ends with a null pointer instead of carrying a count. Collected in a set,
    // it is compared without regard to its order.
    for (auto** feature = d.features; *feature != nullptr; ++feature)
        features.insert (*feature);

    EXPECT_EQ (features, (std::set<std::string> { "audio-effect", "distortion", "stereo", "mono" }));

    Orlant plugin;
    ASSERT_TRUE (plugin.instance.ok()) << plugin.instance.error();
    const auto* ports = plugin.instance.audioPorts;
    ASSERT_NE (ports, nullptr);

    for (const auto isInput : { true, false })
    {
        ASSERT_EQ (ports->count (plugin.instance.get(), isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (plugin.instance.get(), 0, isInput, &info));
        EXPECT_FALSE (ports->get (plugin.instance.get(), 1, isInput, &info));
        // Reads port 0 again after the refused index 1, so the checks below see the port's own
        // data whatever the refused call did to the struct.
        ASSERT_TRUE (ports->get (plugin.instance.get(), 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ (info.flags, static_cast<uint32_t> (CLAP_AUDIO_PORT_IS_MAIN));
        // The port's in-place partner carries the port's own id. With the input and output under
        // one id, a host may hand both the same buffer, which the in-place cases of ClapRender do.
        EXPECT_EQ (info.in_place_pair, info.id);
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
    }

    EXPECT_EQ (plugin.instance.get()->get_extension (plugin.instance.get(), "clap.no-such-extension"), nullptr);
}

// Works on the entry that all the tests share, so the order matters: the balanced calls first,
// then the ones that close the library, then the init that opens it again for whatever test runs
// next.
TEST (ClapPlugin, EntryInitAndDeinitAreCounted)
{
    const auto* entry = orlant().getEntry();
    const auto* factory = orlant().getFactory();

    // Once more each, and a second library handle on the same file, leave the factory working.
    ASSERT_TRUE (entry->init (ORLANT_CLAP_FILE));
    entry->deinit();
    {
        // A second handle on a file that is already loaded meets the same entry, so what it does
        // on opening and closing has to balance out and leave the first handle's init standing.
        Library again (ORLANT_CLAP_FILE);
        EXPECT_TRUE (again.ok());
    }
    EXPECT_EQ (entry->get_factory (CLAP_PLUGIN_FACTORY_ID), factory);
    EXPECT_EQ (entry->get_factory ("clap.no-such-factory"), nullptr);

    // One deinit too many: the library is closed to new plugins until init is called again.
    entry->deinit();
    // The first of these two calls takes away the init that orlant() holds, and the second finds
    // none left. The one init that follows is enough to open the library again, which shows that
    // the count stopped at 0: from -1 it would have come back to 0 and stayed closed.
    entry->deinit();
    Host host;
    EXPECT_EQ (entry->get_factory (CLAP_PLUGIN_FACTORY_ID), nullptr);
    // A host may still hold a factory pointer from before the deinit, so creating through that
    // pointer has to fail as well as asking for the factory.
    EXPECT_EQ (factory->create_plugin (factory, host.get(), ORLANT_CLAP_ID), nullptr);
    ASSERT_TRUE (entry->init (ORLANT_CLAP_FILE));

    // With the library open again, an ID it doesn't have is still refused, and the plugin's own ID
    // works right after.
    EXPECT_EQ (factory->create_plugin (factory, host.get(), "org.example.other"), nullptr);
    Orlant plugin;
    EXPECT_TRUE (plugin.instance.ok());
}

//==============================================================================
TEST (ClapPlugin, HasTheParametersTheVst3Shows)
{
    Orlant plugin;
    VelmorSaturatorAudioProcessor reference;
    BundleHost bundle ("VST3");
    auto vst3 = bundle.load (48000.0, 512);
    ASSERT_NE (vst3, nullptr) << bundle.error;

    // The comparison goes by position, so it checks the order of the parameters as well as their
    // properties. The equal counts asserted first keep the index valid in both lists.
    const auto infos = plugin.instance.parameterInfos();
    const auto& local = reference.getParameters();
    ASSERT_EQ (infos.size(), static_cast<size_t> (local.size()));

    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        auto& param = *dynamic_cast<juce::RangedAudioParameter*> (local[static_cast<int> (i)]);
        const auto& range = param.getNormalisableRange();
        const auto id = param.getParameterID();

        // Host order, names, plain ranges and defaults; the choice and the switch are stepped.
        EXPECT_EQ (juce::String (info.name), param.getName (100)) << i;
        EXPECT_DOUBLE_EQ (info.min_value, range.start) << id;
        EXPECT_DOUBLE_EQ (info.max_value, range.end) << id;
        // The processor keeps its default as a 0 to 1 float, and turning it back into plain units
        // rounds a little, hence a tolerance here and exact equality for the ends of the range.
        EXPECT_NEAR (info.default_value, param.convertFrom0to1 (param.getDefaultValue()), 1.0e-3) << id;
        // The choices and the switch are stepped; the quality is how the engine runs, not a sound
        // to automate.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, id == "saturationMode" || id == "moreControl" || id == "quality" || id == "autoGain" || id == "channelMode") << id;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, id != "quality") << id;
        EXPECT_EQ (info.flags & (CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS), 0u) << id;
        EXPECT_NEAR (plugin.value (id), info.default_value, 1.0e-3) << id;

        // The number the VST3 gives the same parameter.
        auto* hosted = vst3->getParameters()[static_cast<int> (i)];
        EXPECT_EQ (hosted->getName (100), param.getName (100));
        // JUCE's hosting gives the VST3 number as decimal text, so the CLAP id is written out the
        // same way. Equal numbers mean that one parameter has one identity in both formats.
        EXPECT_EQ (juce::String (info.id), dynamic_cast<juce::HostedAudioProcessorParameter*> (hosted)->getParameterID()) << id;
    }
}

TEST (ClapPlugin, TextsAreTheParametersOwnBothWays)
{
    Orlant plugin;
    VelmorSaturatorAudioProcessor reference;

    for (auto* p : reference.getParameters())
    {
        auto& param = *dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto id = idOf (param.getParameterID());
        // A stepped parameter is tried on each of its steps, any other at seven evenly spread
        // points: 0, 1/6, 2/6 and so on up to 1. At least two steps are needed, as the division
        // below is by steps - 1.
        const auto steps = param.isDiscrete() || param.isBoolean() ? param.getNumSteps() : 7;

        for (int step = 0; step < steps; ++step)
        {
            const auto normalised = static_cast<float> (step) / static_cast<float> (steps - 1);
            const double value = param.convertFrom0to1 (normalised);
            const auto text = plugin.instance.text (id, value);
            ASSERT_TRUE (text.has_value()) << param.getParameterID();
            // The expected text is made from the plain value turned back into 0 to 1, not from
            // `normalised`, because the plugin too is handed a plain value and so meets the same
            // rounding.
            EXPECT_EQ (juce::String (*text), param.getText (param.convertTo0to1 (static_cast<float> (value)), 1024)) << param.getParameterID();

            // The text reads back as a value that shows the same text.
            const auto back = plugin.instance.valueFromText (id, *text);
            ASSERT_TRUE (back.has_value()) << param.getParameterID() << " \"" << *text << "\"";
            // Texts are compared, not values, since a text holds fewer digits than the value it
            // came from and can't bring back the rest.
            EXPECT_EQ (plugin.instance.text (id, *back).value_or (""), *text) << param.getParameterID();
        }

        // Typed text that holds no usable number must give no value at all, so that the host keeps
        // the old one. "1e999" is too large for a double, "nan" is a word many number parsers
        // accept, and the last entry is not valid UTF-8.
        for (const auto* nonsense : { "", "abc", "loud", "1e999", "nan", "\xff\xfe" })
            EXPECT_FALSE (plugin.instance.valueFromText (id, nonsense).has_value()) << param.getParameterID() << " \"" << nonsense << "\"";
    }

    const struct
    {
        const char* id;
        const char* typed;
        double value;
    } typed[] {
        { "saturationMode", "bloom", 4.0 },
        { "moreControl", "Off", 0.0 },
        { "lowPassFreq", "1.2k", 1200.0 },
        { "hiPassFreq", "120 Hz", 120.0 },
        { "output", "-3 dB", -3.0 },
        { "output", "-3", -3.0 },
        { "mix", "50%", 0.5 },
        { "quality", "high", 1.0 },
    };

    // A refused text counts as -100, which is far from each value in the table, so a refusal shows
    // up as a failed comparison.
    for (const auto& c : typed)
        EXPECT_NEAR (plugin.instance.valueFromText (idOf (c.id), c.typed).value_or (-100.0), c.value, 1.0e-4) << c.id << " \"" << c.typed << "\"";

    EXPECT_EQ (plugin.instance.text (idOf ("output"), -3.0).value_or (""), "-3.0 dB");
    EXPECT_EQ (plugin.instance.text (idOf ("lowPassFreq"), 1200.0).value_or (""), "1.2 kHz");
    EXPECT_FALSE (plugin.instance.text (12345, 0.0).has_value());
}

//==============================================================================
namespace
{
// One way of running the plugin. `blocks` is either a block size as text or the word "random", and
// the same text goes into the test's name.
struct RenderCase
{
    double rate;
    const char* blocks;
    bool inPlace;
};

// Turns the case's text into the sizes to render with, and sets `largest` to the maximum block to
// announce on activate. A number gives a list of one, which the renders repeat: "64" becomes { 64
// } with a largest of 64. "random" gives 400 sizes of up to 4096. Other text makes std::stoul
// throw.
std::vector<uint32_t> blocksFor (const RenderCase& c, uint32_t& largest)
{
    const std::string name = c.blocks;

    if (name == "random")
    {
        largest = 4096;
        return randomBlocks (largest, 5);
    }

    largest = static_cast<uint32_t> (std::stoul (name));
    return { largest };
}

const RenderCase renderCases[] {
    { 44100.0, "512", false },
    { 44100.0, "random", true },
    { 48000.0, "1", false },
    { 48000.0, "64", true },
    { 48000.0, "random", false },
    { 48000.0, "4096", false },
    { 48000.0, "16384", false },
    { 96000.0, "512", true },
    { 96000.0, "random", false },
};

class ClapRender : public ::testing::TestWithParam<RenderCase>
{
};
} // namespace

// Renders the same input through both formats with the same values, rate and block cuts, each
// freshly prepared, and compares the outputs sample by sample. The latency is checked on both
// sides, since an equal sound with a different reported delay would still shift a track in the
// host.
TEST_P (ClapRender, EqualsTheVst3)
{
    const auto& c = GetParam();
    uint32_t largest = 0;
    const auto blocks = blocksFor (c, largest);
    // Blocks of one frame need a call per frame, so that case plays 0.2 s: 9600 calls at 48 kHz
    // instead of 48000. Comparing with a std::string compares the letters; two char pointers would
    // compare addresses.
    const auto input = makeInput (c.rate, c.blocks == std::string ("1") ? 0.2 : 1.0);

    Orlant plugin;
    plugin.set (busyValues);
    ASSERT_TRUE (plugin.instance.activate (c.rate, 1, largest));
    EXPECT_EQ (plugin.instance.latency->get (plugin.instance.get()), 4u);
    const auto clap = plugin.instance.render (input, blocks, {}, c.inPlace);
    ASSERT_FALSE (clap.failed);
    // The values came from the host, so the plugin must not send them back as if the user had
    // moved something.
    EXPECT_TRUE (clap.events.empty());

    auto vst3 = preparedVst3 (c.rate, static_cast<int> (largest), busyValues);
    ASSERT_NE (vst3, nullptr);
    EXPECT_EQ (vst3->getLatencySamples(), 4);
    const auto reference = renderVst3 (*vst3, input, blocks);

    EXPECT_LE (largestDifference (clap.output, reference), 1.0e-6f);
    // Without a check against the input, two formats that both passed the sound through untouched
    // would count as equal.
    EXPECT_GT (largestDifference (clap.output, input), 0.05f) << "the plugin processed";
}

// The rate is cast to int because gtest takes letters, digits and underscores in a test name, and
// a double would bring a decimal point. A case reads, for example, as 48000Hz_blocks_64_in_place.
INSTANTIATE_TEST_SUITE_P (Cases, ClapRender, ::testing::ValuesIn (renderCases), [] (const auto& caseInfo)
                          { return std::to_string (static_cast<int> (caseInfo.param.rate)) + "Hz_blocks_" + caseInfo.param.blocks + (caseInfo.param.inPlace ? "_in_place" : ""); });

TEST (ClapPlugin, LatencyIsToldOnActivate)
{
    Orlant plugin;
    EXPECT_EQ (plugin.host.latencyChanges.load(), 0);

    for (const auto rate : { 44100.0, 96000.0 })
    {
        ASSERT_TRUE (plugin.instance.activate (rate, 1, 1024));
        EXPECT_EQ (plugin.instance.latency->get (plugin.instance.get()), 4u);
        plugin.instance.deactivate();
    }

    // Told once: the figure never changed after the first activate.
    EXPECT_EQ (plugin.host.latencyChanges.load(), 1);
    // Both activations found the plugin inactive, when a latency may change freely, so there was
    // no reason to ask for a restart.
    EXPECT_EQ (plugin.host.restartRequests.load(), 0);
}

//==============================================================================
namespace
{
// A copy of busyValues with the quality replaced, so the two qualities are compared with
// everything else equal. busyValues itself stays in Standard.
std::map<juce::String, double> busyValuesIn (EngineQuality quality)
{
    auto values = busyValues;
    values[Params::ID_QUALITY] = QualityReference::valueOf (quality);
    return values;
}

// Copies the channels into a JUCE buffer of its own, sized by the first channel. There must be at
// least one channel, and all must have that length, as each is copied whole.
juce::AudioBuffer<float> bufferOf (const Planar& planar)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (planar.size()), static_cast<int> (planar[0].size()));

    for (size_t c = 0; c < planar.size(); ++c)
        buffer.copyFrom (static_cast<int> (c), 0, planar[c].data(), static_cast<int> (planar[c].size()));

    return buffer;
}
} // namespace

// In either quality, flushed in by the host or loaded from the state another instance saved, the
// CLAP tells the quality's latency on activate and sounds as orlant-render does with the same
// values and the same --quality.
TEST (ClapQuality, EachQualitySoundsAsOrlantRenderAndIsToldOnActivate)
{
    constexpr double rate = 48000.0;
    constexpr uint32_t block = 512;
    const auto input = makeInput (rate, 0.5);

    for (const auto quality : { EngineQuality::standard, EngineQuality::high })
    {
        const auto values = busyValuesIn (quality);
        const auto latency = QualityReference::latencyOf (quality, rate, static_cast<int> (block));
        juce::String error;
        // Rendered once for each quality and used for both ways of setting the values, so the
        // flushed and the loaded instance are held to the same samples.
        const auto rendered = QualityReference::orlantRender (bufferOf (input), rate, static_cast<int> (block), { values.begin(), values.end() }, error);
        ASSERT_TRUE (error.isEmpty()) << error;

        for (const auto fromState : { false, true })
        {
            const auto where = std::string (quality == EngineQuality::high ? "High" : "Standard") + (fromState ? " from a saved state" : " flushed in");
            Orlant plugin;

            if (fromState)
            {
                // The source instance ends with this block, before the other one is activated, so
                // the saved bytes are all that can carry the values across.
                Orlant source;
                source.set (values);
                const auto saved = source.instance.save();
                ASSERT_TRUE (saved.has_value()) << where;
                ASSERT_TRUE (plugin.instance.load (*saved)) << where;
            }
            else
            {
                plugin.set (values);
            }

            EXPECT_EQ (plugin.value (Params::ID_QUALITY), values.at (Params::ID_QUALITY)) << where;
            ASSERT_TRUE (plugin.instance.activate (rate, 1, block)) << where;
            EXPECT_EQ (plugin.instance.latency->get (plugin.instance.get()), static_cast<uint32_t> (latency)) << where;
            // The instance is new in each pass, so even Standard's figure is news to its host and
            // is told once.
            EXPECT_EQ (plugin.host.latencyChanges.load(), 1) << where;

            const auto clap = plugin.instance.render (input, { block });
            ASSERT_FALSE (clap.failed) << where;
            EXPECT_LE (QualityReference::largestDifference (bufferOf (clap.output), rendered, latency, 0), 1.0e-6f) << where;
        }
    }
}

// The quality switched by the host while the CLAP plays, there and back: the latency may change
// only while the plugin is inactive, so the host is asked to restart it, and the next activate
// tells the new figure.
TEST (ClapQuality, ASwitchWhileActiveAsksForARestartAndTheNextActivateTellsTheNewFigure)
{
    constexpr double rate = 48000.0;
    constexpr uint32_t block = 256;
    const auto input = makeInput (rate, 0.1);
    Orlant plugin;
    ASSERT_TRUE (plugin.instance.activate (rate, 1, block));
    EXPECT_EQ (plugin.instance.latency->get (plugin.instance.get()), 4u);

    // Counts the restarts expected so far. The host's counters keep adding up over both switches,
    // so they are compared with a running figure and not with 1.
    int restarts = 0;

    for (const auto quality : { EngineQuality::high, EngineQuality::standard })
    {
        const auto where = quality == EngineQuality::high ? "to High" : "back to Standard";
        // The event's frame counts from the start of the render. With blocks of 256, frame 1000
        // falls in the fourth block, 232 frames in, so the switch arrives in the middle of a block
        // while sound is playing.
        const auto result = plugin.instance.render (input, { block }, { { 1000, idOf (Params::ID_QUALITY), QualityReference::valueOf (quality) } });
        ASSERT_FALSE (result.failed) << where;

        // The news reaches the host from the plugin's message loop, which runs on the host's timer.
        ++restarts;

        // Pumps in steps of 20 ms and stops when the request has come, or after 100 steps, about
        // two seconds. Without the pump the plugin's message loop would not get its turn and the
        // request would stay queued.
        for (int wait = 0; wait < 100 && plugin.host.restartRequests.load() < restarts; ++wait)
            plugin.host.pump (std::chrono::milliseconds (20));

        EXPECT_EQ (plugin.host.restartRequests.load(), restarts) << where;

        plugin.instance.deactivate();
        ASSERT_TRUE (plugin.instance.activate (rate, 1, block)) << where;
        EXPECT_EQ (plugin.instance.latency->get (plugin.instance.get()), static_cast<uint32_t> (QualityReference::latencyOf (quality, rate, static_cast<int> (block)))) << where;
        // One more than the restarts, because the first activate has already told 4. The figure is
        // told a second time after the switch to High and a third time after the switch back.
        EXPECT_EQ (plugin.host.latencyChanges.load(), restarts + 1) << where;
    }
}

// A state saved in High, loaded while the CLAP is active (a session's settings arriving at a
// running plugin): the host is asked to restart it at once, from the thread that loads, and the
// next activate tells High's figure, which the first block then plays at.
TEST (ClapQuality, AStateLoadedWhileActiveAsksForARestartAtOnce)
{
    constexpr double rate = 48000.0;
    constexpr uint32_t block = 256;
    Orlant source;
    source.set (busyValuesIn (EngineQuality::high));
    const auto saved = source.instance.save();
    ASSERT_TRUE (saved.has_value());

    Orlant plugin;
    ASSERT_TRUE (plugin.instance.activate (rate, 1, block));
    EXPECT_EQ (plugin.instance.latency->get (plugin.instance.get()), 4u);
    ASSERT_TRUE (plugin.instance.load (*saved));
    // The count is read straight after the load, with no pump in between: a request posted to the
    // message loop would not have arrived yet and the count would still be 0.
    EXPECT_EQ (plugin.host.restartRequests.load(), 1);

    plugin.instance.deactivate();
    ASSERT_TRUE (plugin.instance.activate (rate, 1, block));
    EXPECT_EQ (plugin.instance.latency->get (plugin.instance.get()), static_cast<uint32_t> (QualityReference::latencyOf (EngineQuality::high, rate, static_cast<int> (block))));
}

//==============================================================================
namespace
{
struct AutomationCase
{
    const char* parameter;
    double from, to;
    uint32_t frame; // inside the third block of 1024
};

// The frames try the cut at the edges as well as in the middle: 1 and 2 lie just after a block's
// start, 16 is the shortest stretch the plugin plays between changes, and 1023 leaves a single
// frame of the block after the change.
const AutomationCase automationCases[] {
    { "saturation", 0.2, 0.9, 1 },
    { "saturation", 0.2, 0.9, 16 },
    { "saturation", 0.2, 0.9, 500 },
    { "saturation", 0.2, 0.9, 1023 },
    { "saturationMode", 0.0, 4.0, 77 },
    { "output", 0.0, -12.0, 300 },
    { "mix", 1.0, 0.0, 2 },
    { "width", 1.0, 0.0, 640 },
};

class ClapAutomation : public ::testing::TestWithParam<AutomationCase>
{
};
} // namespace

TEST_P (ClapAutomation, AChangeIsHeardFromItsFrame)
{
    const auto& c = GetParam();
    constexpr uint32_t block = 1024;
    // Counted from the start of the render, as the events are: a case at frame 500 changes at 2 *
    // 1024 + 500 = 2548.
    const auto frame = 2 * block + c.frame;
    const auto input = makeInput (48000.0, 5.0 * block / 48000.0);

    // Each render gets a new instance, set to the starting value before it is activated, so no
    // sound or smoothing from an earlier render is left in it. What differs between two renders is
    // then the block cuts and the change alone.
    const auto renderWith = [&] (const std::vector<uint32_t>& blocks, const std::vector<TimedValue>& changes)
    {
        Orlant plugin;
        plugin.set ({ { c.parameter, c.from } });
        plugin.instance.activate (48000.0, 1, block);
        auto result = plugin.instance.render (input, blocks, changes);
        EXPECT_FALSE (result.failed);
        return result.output;
    };

    const TimedValue change { frame, idOf (c.parameter), c.to };
    const auto automated = renderWith ({ block }, { change });
    const auto unchanged = renderWith ({ block }, {});

    // The host's own cut at the same frame: the change arrives first thing in a block.
    const auto split = renderWith ({ block, block, c.frame, block - c.frame, block, block }, { change });

    // Cut or whole, a block's frames agree to the last bits of their rounding.
    EXPECT_LE (largestDifference (automated, unchanged, 0, frame), 1.0e-6f) << "frames before the change";
    // No tolerance here. For a change at frame 500, the split render's blocks are 1024, 1024, 500,
    // 524, 1024 and 1024, and the plugin must cut its own third block at the same place, so both
    // runs do the same arithmetic on the same stretches.
    EXPECT_EQ (largestDifference (automated, split), 0.0f);
    // The other two checks would also pass if the plugin ignored the change, so the frames from
    // the change onwards have to differ from the unchanged render.
    EXPECT_GT (largestDifference (automated, unchanged, frame), 1.0e-4f) << "the change is heard";
}

INSTANTIATE_TEST_SUITE_P (Cases, ClapAutomation, ::testing::ValuesIn (automationCases), [] (const auto& caseInfo)
                          { return std::string (caseInfo.param.parameter) + "_at_" + std::to_string (caseInfo.param.frame); });

TEST (ClapPlugin, ChangesCloserThanTheShortestStretchWaitForIt)
{
    // `first` lies 100 frames into the third block of 512, at frame 1124.
    constexpr uint32_t block = 512, first = 1024 + 100;
    const auto input = makeInput (48000.0, 3.0 * block / 48000.0);

    const auto renderWith = [&] (const std::vector<uint32_t>& blocks, const std::vector<TimedValue>& changes)
    {
        Orlant plugin;
        plugin.instance.activate (48000.0, 1, block);
        return plugin.instance.render (input, blocks, changes).output;
    };

    // The second change, 3 frames after the first, plays 16 frames after it.
    const auto close = renderWith ({ block }, { { first, idOf ("saturation"), 0.8 }, { first + 3, idOf ("output"), -6.0 } });
    // The same render with the wait made by hand: blocks of 512, 512, 100, 16 and 396 frames, and
    // the second change at frame 1140 instead of 1127. Equal samples show that the plugin puts the
    // late change at the end of the 16 frames, and neither drops it nor plays it early.
    const auto cut = renderWith ({ block, block, 100, 16, block - 116 }, { { first, idOf ("saturation"), 0.8 }, { first + 16, idOf ("output"), -6.0 } });
    EXPECT_EQ (largestDifference (close, cut), 0.0f);
}

TEST (ClapPlugin, FlushAppliesValuesWhileActiveAndProcessTakesZeroFrames)
{
    Orlant plugin;
    ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 256));

    EventList events;
    OutputEvents out;
    events.addValue (0, idOf ("tone"), 6.0);
    plugin.instance.flush (events, out); // on the audio thread, as the plugin is active
    EXPECT_DOUBLE_EQ (plugin.value ("tone"), 6.0);

    // A block of no frames carries events alone.
    const auto result = plugin.instance.render (Planar (2), { 0 }, { { 0, idOf ("width"), 0.5 } });
    EXPECT_FALSE (result.failed);
    EXPECT_DOUBLE_EQ (plugin.value ("width"), 0.5);
}

TEST (ClapPlugin, ConstantInputsAreReadFromTheirFirstSample)
{
    // The host flags the left input constant and fills only its first sample: the plugin reads
    // the mask, so the output is that of a left input really held at that value.
    constexpr uint32_t frames = 256;
    // Builds the process call by hand so that the mask and the buffer can disagree. In the flagged
    // run the left channel holds 0.25 and then 9.0 in the other 255 frames; in the other run it
    // holds 0.25 throughout. A plugin that read past the first sample of a flagged channel would
    // play the 9.0s and the two outputs would differ.
    const auto run = [&] (bool flagged)
    {
        Orlant plugin;
        plugin.set (busyValues);
        plugin.instance.activate (48000.0, 1, frames);
        std::vector<float> left (frames, flagged ? 9.0f : 0.25f), right (frames, 0.0f), outLeft (frames), outRight (frames);
        left[0] = 0.25f;

        for (uint32_t i = 0; i < frames; ++i)
            right[i] = 0.3f * std::sin (0.05f * static_cast<float> (i));

        float* in[] { left.data(), right.data() };
        float* out[] { outLeft.data(), outRight.data() };
        EventList events;
        OutputEvents received;
        // The last field is the constant mask, one bit for each channel, so 1 flags the left one.
        // The right channel carries a sine and is not flagged.
        clap_audio_buffer_t inBuffer { in, nullptr, 2, 0, flagged ? 1u : 0u }, outBuffer { out, nullptr, 2, 0, 0 };
        const clap_process_t process { 0, frames, nullptr, &inBuffer, &outBuffer, 1, 1, events.get(), received.get() };
        clap_process_status status = CLAP_PROCESS_ERROR;
        plugin.host.onAudioThread ([&]
                                   {
                                       plugin.instance.get()->start_processing (plugin.instance.get());
                                       status = plugin.instance.get()->process (plugin.instance.get(), &process);
                                       plugin.instance.get()->stop_processing (plugin.instance.get()); });
        EXPECT_EQ (status, CLAP_PROCESS_CONTINUE);
        // The outputs carry a changing signal, so the plugin must leave their mask at 0, or a host
        // might read one sample for the whole block.
        EXPECT_EQ (outBuffer.constant_mask, 0u);
        return Planar { outLeft, outRight };
    };

    EXPECT_EQ (largestDifference (run (true), run (false)), 0.0f);
}

TEST (ClapPlugin, ProcessAllocatesNothing)
{
    Orlant plugin;
    ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 512));
    const auto input = makeInput (48000.0, 0.1);
    std::vector<float> left (512), right (512);
    // CLAP's buffer struct takes pointers to non-const samples even for inputs, hence the casts.
    // The output has buffers of its own, so the input is the same for each of the 50 blocks.
    float* in[] { const_cast<float*> (input[0].data()), const_cast<float*> (input[1].data()) };
    float* out[] { left.data(), right.data() };
    clap_audio_buffer_t inBuffer { in, nullptr, 2, 0, 0 }, outBuffer { out, nullptr, 2, 0, 0 };

    // Events at several frames of every block, so every block is cut.
    EventList events;
    events.addValue (0, idOf ("saturation"), 0.4);
    events.addValue (100, idOf ("saturationMode"), 2.0);
    events.addValue (101, idOf ("tone"), -3.0);
    events.addValue (400, idOf ("lowPassFreq"), 5000.0);
    OutputEvents received;
    const clap_process_t process { 0, 512, nullptr, &inBuffer, &outBuffer, 1, 1, events.get(), received.get() };

    // Starts at -1, so the test fails if the function given to the audio thread doesn't run to the
    // point where the count is read.
    int counted = -1;
    plugin.host.onAudioThread ([&]
                               {
                                   plugin.instance.get()->start_processing (plugin.instance.get());
                                   // Cleared after start_processing, so what the plugin does to
                                   // get ready is left out and the figure stands for the process
                                   // calls.
                                   allocation_counter::allocations = 0;

                                   for (int i = 0; i < 50; ++i)
                                   {
                                       // Counting is on just while this object lives, which is one
                                       // process call, so the loop and the host's own work around
                                       // it stay out of the figure.
                                       const allocation_counter::ScopedCount count;
                                       plugin.instance.get()->process (plugin.instance.get(), &process);
                                   }

                                   counted = allocation_counter::allocations.load();
                                   plugin.instance.get()->stop_processing (plugin.instance.get()); });

    EXPECT_EQ (counted, 0);

    // The count sees the plugin's allocations at all: a save makes its XML on the heap.
    allocation_counter::allocations = 0;
    {
        const allocation_counter::ScopedCount count;
        plugin.instance.save();
    }
    EXPECT_GT (allocation_counter::allocations.load(), 10);
}

TEST (ClapPlugin, ResetDoesWhatTheProcessorsResetDoes)
{
    constexpr uint32_t block = 256;
    const auto input = makeInput (48000.0, 20.0 * block / 48000.0);

    // The CLAP reset halfway, on the audio thread...
    Orlant plugin;
    plugin.set (busyValues);
    ASSERT_TRUE (plugin.instance.activate (48000.0, 1, block));
    Planar firstHalf (2), secondHalf (2);

    for (size_t c = 0; c < 2; ++c)
    {
        // Cut at frame 2560, a whole number of blocks. The processor's loop below resets at the
        // start of its eleventh block, which is the same frame.
        firstHalf[c].assign (input[c].begin(), input[c].begin() + 10 * block);
        secondHalf[c].assign (input[c].begin() + 10 * block, input[c].end());
    }

    auto clap = plugin.instance.render (firstHalf, { block }).output;
    plugin.host.onAudioThread ([&]
                               { plugin.instance.get()->reset (plugin.instance.get()); });
    const auto after = plugin.instance.render (secondHalf, { block }).output;

    // Joins the two outputs again, so that they line up with the processor's single run over the
    // whole input.
    for (size_t c = 0; c < 2; ++c)
        clap[c].insert (clap[c].end(), after[c].begin(), after[c].end());

    // ...and the processor's reset at the same point.
    VelmorSaturatorAudioProcessor processor;

    for (const auto& [id, value] : busyValues)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (static_cast<float> (value)));
    }

    processor.prepareToPlay (48000.0, block);
    // A copy that the processor overwrites block by block and that ends up holding its output.
    auto local = input;
    juce::MidiBuffer midi;

    for (size_t position = 0; position < local[0].size(); position += block)
    {
        if (position == 10 * block)
            processor.reset();

        float* channels[] { local[0].data() + position, local[1].data() + position };
        juce::AudioBuffer<float> buffer (channels, 2, static_cast<int> (block));
        processor.processBlock (buffer, midi);
    }

    EXPECT_LE (largestDifference (clap, local), 1.0e-6f);
}

//==============================================================================
namespace
{
// The state as the VST3 keeps it inside the state JUCE's hosting hands out.
std::vector<uint8_t> componentStateOf (juce::AudioPluginInstance& vst3)
{
    // JUCE's hosting wraps the state in binary XML, where the IComponent element holds the
    // plugin's own bytes as base64. The element is unpacked here to get what a CLAP load expects.
    // If either layer can't be read the result is empty, and the caller asserts that it isn't.
    juce::MemoryBlock hosted;
    vst3.getStateInformation (hosted);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), static_cast<int> (hosted.getSize()));
    juce::MemoryBlock component;

    if (xml != nullptr)
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    const auto* bytes = static_cast<const uint8_t*> (component.getData());
    return { bytes, bytes + component.getSize() };
}

// The hosted VST3 reports its values from 0 to 1, so they go through the ranges of a local
// processor to become plain units. The result is keyed by text ID, like Orlant::values, so the two
// can be compared directly.
std::map<juce::String, double> plainValuesOf (juce::AudioPluginInstance& vst3)
{
    VelmorSaturatorAudioProcessor reference;
    std::map<juce::String, double> values;

    for (auto* hosted : vst3.getParameters())
        if (auto* local = counterpart (reference, *hosted))
            values[local->getParameterID()] = local->convertFrom0to1 (hosted->getValue());

    return values;
}

// Goes through the expected values, so further entries in `actual` are ignored, while an expected
// one that isn't there makes at() throw. The tolerance is 0.051 in plain units for every parameter
// alike: a frequency of 9000 may be off by no more than a mix of 0.8 may.
void expectValues (const std::map<juce::String, double>& actual, const std::map<juce::String, double>& expected, const char* what)
{
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, 0.051) << what << ": " << id;
}

std::vector<uint8_t> stateBytesOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}
} // namespace

TEST (ClapState, RoundTripsInShortStepsAsTheProcessorsOwnBytes)
{
    Orlant first;
    first.set (busyValues);
    // The stream accepts at most 7 bytes a call and doesn't fail, so the plugin has to go on
    // writing from where the last call stopped. The load below is fed 5 bytes at a time for the
    // same reason.
    const auto saved = first.instance.save ({ 7, std::nullopt });
    ASSERT_TRUE (saved.has_value());
    expectValues (first.values(), busyValues, "after the flush");

    // The processor with the same values writes the same bytes: the application's saved states
    // and orlant-render --state read them as they read their own.
    VelmorSaturatorAudioProcessor processor;

    for (const auto& [id, value] : busyValues)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (static_cast<float> (value)));
    }

    EXPECT_EQ (*saved, stateBytesOf (processor));

    Orlant second;
    ASSERT_TRUE (second.instance.load (*saved, { 5, std::nullopt }));
    // Compared exactly, as both sides have been through the same conversions. A value that moved a
    // little on each save and load would show here.
    EXPECT_EQ (second.values(), first.values());
    EXPECT_EQ (second.host.valueRescans.load(), 1) << "the host reads the loaded values again";
    EXPECT_EQ (second.instance.save(), saved);

    VelmorSaturatorAudioProcessor loaded;
    loaded.setStateInformation (saved->data(), static_cast<int> (saved->size()));
    EXPECT_EQ (stateBytesOf (loaded), *saved);
}

TEST (ClapState, SteppedValuesAreStoredSnappedAndComeBackSo)
{
    // Off-grid values from a host become whole steps as CLAP defines it (a cast), and the plugin
    // keeps, reports and saves the step, not what it was sent.
    Orlant first;
    // The fraction is cut off, not rounded: 2.6 becomes 2, and 0.9 becomes 0, where rounding would
    // have given 3 and 1.
    first.set ({ { "moreControl", 0.32 }, { "saturationMode", 2.6 }, { "quality", 0.9 } });
    EXPECT_DOUBLE_EQ (first.value ("moreControl"), 0.0);
    EXPECT_DOUBLE_EQ (first.value ("saturationMode"), 2.0);
    EXPECT_DOUBLE_EQ (first.value ("quality"), 0.0);
    const auto saved = first.instance.save();
    ASSERT_TRUE (saved.has_value());

    Orlant second;
    // Different steps from the first instance's, so the load further down has something to
    // replace. 4.9 also shows the cut at the top of the mode's range.
    second.set ({ { "moreControl", 1.0 }, { "saturationMode", 4.9 }, { "quality", 1.0 } });
    EXPECT_DOUBLE_EQ (second.value ("moreControl"), 1.0);
    EXPECT_DOUBLE_EQ (second.value ("saturationMode"), 4.0);
    EXPECT_DOUBLE_EQ (second.value ("quality"), 1.0);
    ASSERT_TRUE (second.instance.load (*saved));
    EXPECT_EQ (second.values(), first.values());
}

// A validator's state test, ten times in a row, while the plugin is active: random values for
// every parameter (the stepped ones, the quality among them, on any step and between steps), the
// state saved, other values written, the state loaded, and the host reads the saved values again.
TEST (ClapState, TenStateRoundTripsInARow)
{
    Orlant plugin;
    ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 512));
    const auto infos = plugin.instance.parameterInfos();
    // Orlant::values reads the parameters in busyValues, so equal counts are needed for the
    // comparison in each round to cover the whole plugin.
    ASSERT_EQ (infos.size(), busyValues.size());
    std::mt19937 random (12345);

    const auto writeRandomValues = [&]
    {
        EventList events;
        OutputEvents out;

        // A stepped parameter's top step comes as itself, any other with a fraction on top.
        for (const auto& info : infos)
        {
            // For a stepped parameter the draw runs one step past the maximum and is then held to
            // it, which gives each step an equal share. With a maximum of 4, a draw of 3.7 is sent
            // as it is and becomes step 3, while a draw of 4.6 is sent as 4.
            const auto top = info.max_value + ((info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? 1.0 : 0.0);
            events.addValue (0, info.id, std::min (info.max_value, std::uniform_real_distribution<double> (info.min_value, top) (random)));
        }

        plugin.instance.flush (events, out);
    };

    for (int round = 0; round < 10; ++round)
    {
        writeRandomValues();
        // Read back from the plugin and not taken from what was sent, because the stepped values
        // were cut to whole steps on the way in.
        const auto saved = plugin.values();
        const auto state = plugin.instance.save();
        ASSERT_TRUE (state.has_value()) << round;

        writeRandomValues();
        ASSERT_TRUE (plugin.instance.load (*state)) << round;
        EXPECT_EQ (plugin.values(), saved) << "round " << round;
    }
}

// States saved before the quality existed, loaded while the plugin is set to High, auto gain and
// Side: they bring their eleven values, and the plugin plays in Standard, without auto gain and in
// Stereo, with Standard's latency.
TEST (ClapState, StatesFromBeforeTheQualityPlayInStandard)
{
    for (const auto& saved : StateFixtures::fromBeforeTheQuality())
    {
        // The plugin has fourteen parameters, and these states know all but the quality, the auto
        // gain and the channel mode.
        ASSERT_EQ (saved.values.size(), 11u) << saved.name;
        Orlant plugin;
        // Set away from what is expected after the load. If the load left a parameter that the
        // state doesn't name as it was, these values would still be there.
        plugin.set ({ { Params::ID_QUALITY, 1.0 }, { Params::ID_AUTO_GAIN, 1.0 }, { Params::ID_CHANNEL_MODE, 3.0 } });
        const auto* bytes = static_cast<const uint8_t*> (saved.block.getData());
        ASSERT_TRUE (plugin.instance.load ({ bytes, bytes + saved.block.getSize() })) << saved.name;
        EXPECT_EQ (plugin.value (Params::ID_QUALITY), 0.0) << saved.name;
        EXPECT_EQ (plugin.value (Params::ID_AUTO_GAIN), 0.0) << saved.name;
        EXPECT_EQ (plugin.value (Params::ID_CHANNEL_MODE), 0.0) << saved.name;

        // The tolerance grows with the value: 0.0001 at zero, but about 0.9 at 9000, since the
        // wide ranges lose more to the float the parameter is kept in.
        for (const auto& [id, value] : saved.values)
            EXPECT_NEAR (plugin.value (id), value, 1.0e-4 * (1.0 + std::abs (value))) << saved.name << " " << id;

        ASSERT_TRUE (plugin.instance.activate (48000.0, 1, 512)) << saved.name;
        EXPECT_EQ (plugin.instance.latency->get (plugin.instance.get()), 4u) << saved.name;
    }
}

TEST (ClapState, MovesBetweenTheClapAndTheVst3)
{
    BundleHost bundle ("VST3");

    // CLAP to VST3.
    Orlant clap;
    clap.set (busyValues);
    const auto fromClap = clap.instance.save();
    ASSERT_TRUE (fromClap.has_value());
    auto vst3 = bundle.load (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    ASSERT_TRUE (giveProcessorState (*vst3, juce::MemoryBlock (fromClap->data(), fromClap->size())));
    // busyValues names all the parameters, so each of them is checked on the VST3's side after the
    // move.
    expectValues (plainValuesOf (*vst3), busyValues, "VST3 after the CLAP's state");

    // VST3 to CLAP.
    auto other = preparedVst3 (48000.0, 512, { { "saturationMode", 1.0 }, { "tone", -7.5 }, { "mix", 0.25 } });
    ASSERT_NE (other, nullptr);
    // Taken after preparedVst3 has run a block, which is what brings the parameter values into the
    // processor whose state is saved here.
    const auto fromVst3 = componentStateOf (*other);
    ASSERT_FALSE (fromVst3.empty());

    Orlant restored;
    ASSERT_TRUE (restored.instance.load (fromVst3));
    expectValues (restored.values(), plainValuesOf (*other), "CLAP after the VST3's state");
    EXPECT_DOUBLE_EQ (restored.value ("tone"), -7.5);
}

namespace
{
// Builds a state the way JUCE stores XML as binary: four fixed bytes, the length of the text with
// the lowest byte first, the text, and a closing zero. A text of 300 bytes has the length bytes 2c
// 01 00 00. A negative storedLength stands for the text's real length; any other value is written
// as given.
std::vector<uint8_t> binaryXml (const std::string& text, int storedLength = -1)
{
    std::vector<uint8_t> bytes { 0x56, 0x43, 0x32, 0x21 };
    const auto length = static_cast<uint32_t> (storedLength < 0 ? static_cast<int> (text.size()) : storedLength);

    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<uint8_t> (length >> shift));

    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

// A root element with `depth` elements one inside the other. A depth of 2 gives
// <ORLANT><a><a></a></a></ORLANT>.
std::string nested (int depth)
{
    std::string text = "<ORLANT>";

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text + "</ORLANT>";
}

struct BrokenState
{
    const char* name;
    // Receives a working state, so that a case can damage one detail of it and leave the rest
    // valid. Cases that need other content ignore it.
    std::function<std::vector<uint8_t> (const std::vector<uint8_t>& good)> bytes;
    StreamBehaviour stream;
};

const std::vector<BrokenState>& brokenStates()
{
    // Each case gives the bytes, then how the stream behaves: the bytes it hands out per call and,
    // if set, how many it delivers before it fails. The edits follow the layout in binaryXml:
    // bytes 0 to 3 are the fixed start and 4 to 7 the length, so setting byte 7 to 0x80 turns on
    // the sign bit of the length, and the first eight bytes alone are a header without text. The
    // longest case is a good state padded with zeros to 2 MiB, so it is refused for its size and
    // not for how it begins.
    static const std::vector<BrokenState> cases {
        { "a stream error halfway", [] (const auto& good)
          { return good; },
          { 64, 200 } },
        { "a stream error at once", [] (const auto& good)
          { return good; },
          { 64, 0 } },
        { "the first half only", [] (const auto& good)
          { return std::vector<uint8_t> (good.begin(), good.begin() + static_cast<long> (good.size() / 2)); },
          {} },
        { "nothing", [] (const auto&)
          { return std::vector<uint8_t>(); },
          {} },
        { "eight bytes", [] (const auto& good)
          { return std::vector<uint8_t> (good.begin(), good.begin() + 8); },
          {} },
        { "a wrong magic number", [] (const auto& good)
          { auto b = good; b[0] ^= 0xff; return b; },
          {} },
        { "a length of 0", [] (const auto& good)
          { auto b = good; std::fill (b.begin() + 4, b.begin() + 8, uint8_t { 0 }); return b; },
          {} },
        { "a negative length", [] (const auto& good)
          { auto b = good; b[7] = 0x80; return b; },
          {} },
        { "another root tag", [] (const auto&)
          { return binaryXml ("<OTHER><PARAM id=\"mix\" value=\"0.1\"/></OTHER>"); },
          {} },
        { "text that is not XML", [] (const auto&)
          { return binaryXml ("ORLANT mix=0.1"); },
          {} },
        { "deep nesting", [] (const auto&)
          { return binaryXml (nested (5000)); },
          {} },
        { "a document type", [] (const auto&)
          { return binaryXml ("<!DOCTYPE x [<!ENTITY a \"b\">]><ORLANT/>"); },
          {} },
        { "bytes that are not UTF-8", [] (const auto&)
          { return binaryXml ("<ORLANT name=\"\xff\xfe\"/>"); },
          {} },
        { "random bytes", [] (const auto&)
          { std::vector<uint8_t> b (3000); std::mt19937 r (3); for (auto& x : b) x = static_cast<uint8_t> (r()); return b; },
          {} },
        { "a stream longer than any state", [] (const auto& good)
          { auto b = good; b.resize ((2u << 20), 0); return b; },
          { 1u << 16, std::nullopt } },
    };
    return cases;
}
} // namespace

TEST (ClapState, BrokenStatesAreRefusedAndChangeNothing)
{
    Orlant source;
    source.set (busyValues);
    const auto good = *source.instance.save();

    for (const auto& broken : brokenStates())
    {
        Orlant target;
        // Neither the defaults nor the values in the good state, which has a tone of 3.5 and mode
        // 3. A load that applied a part, or that reset the plugin before it failed, would
        // therefore be seen.
        target.set ({ { "tone", -4.0 }, { "saturationMode", 2.0 } });
        const auto before = target.values();
        const auto beforeBytes = target.instance.save();

        EXPECT_FALSE (target.instance.load (broken.bytes (good), broken.stream)) << broken.name;
        EXPECT_EQ (target.values(), before) << broken.name;
        EXPECT_EQ (target.instance.save(), beforeBytes) << broken.name;
        // Asking the host to read the values again would claim a change that didn't happen.
        EXPECT_EQ (target.host.valueRescans.load(), 0) << broken.name;
    }

    // A root tag in other letters is the same tree, as in every format.
    Orlant lowerCase;
    EXPECT_TRUE (lowerCase.instance.load (binaryXml ("<orlant><PARAM id=\"mix\" value=\"0.25\"/></orlant>")));
    EXPECT_DOUBLE_EQ (lowerCase.value ("mix"), 0.25);
}

// The CLAP takes a state exactly when the processor does, and says so.
TEST (ClapState, TakesWhatTheProcessorTakes)
{
    for (const auto& c : StateCases::all())
    {
        Orlant plugin;
        // The states that are taken bring a mix of 0.25, so starting from 0.6 tells a state that
        // was applied from one that was merely accepted.
        plugin.set ({ { "mix", 0.6 } });
        const auto before = plugin.values();
        const auto* bytes = static_cast<const uint8_t*> (c.block.getData());

        EXPECT_EQ (plugin.instance.load (std::vector<uint8_t> (bytes, bytes + c.block.getSize())), c.takenFromHosts) << c.name;

        if (c.takenFromHosts)
        {
            EXPECT_DOUBLE_EQ (plugin.value ("mix"), 0.25) << c.name;
        }
        else
        {
            EXPECT_EQ (plugin.values(), before) << c.name;
        }
    }
}

// Slow and broken streams are told apart: one that fails after 100 bytes, or at once, makes the
// save report failure, so the host doesn't keep half a state. One that takes a single byte per
// call is just slow, and the save succeeds.
TEST (ClapState, AStreamThatTakesNothingFailsTheSave)
{
    Orlant plugin;
    EXPECT_FALSE (plugin.instance.save ({ 64, 100 }).has_value());
    EXPECT_FALSE (plugin.instance.save ({ 64, 0 }).has_value());
    EXPECT_TRUE (plugin.instance.save ({ 1, std::nullopt }).has_value());
}

//==============================================================================
TEST (ClapLifecycle, AHundredInstancesComeAndGoBesideTwoThatStay)
{
    constexpr uint32_t block = 128;
    const auto input = makeInput (48000.0, 4.0 * block / 48000.0);

    Orlant stayingA, stayingB;
    stayingA.set (busyValues);
    ASSERT_TRUE (stayingA.instance.activate (48000.0, 1, block));
    // Runs at another rate and with its default values, so anything the instances shared by
    // accident would likely change the sound of one of them.
    ASSERT_TRUE (stayingB.instance.activate (44100.0, 1, block));
    // The first render after an activate. Each instance in the loop is compared on its first
    // render too, so the starting state is the same and the samples can be required to be equal.
    const auto expected = stayingA.instance.render (input, { block }).output;

    for (int round = 0; round < 100; ++round)
    {
        // Lives outside the inner block so that it outlasts the instance. The timers and thread
        // violations can then be read after the plugin is destroyed, which includes what its
        // destruction did.
        Host host;
        {
            Instance instance (orlant(), host, ORLANT_CLAP_ID);
            ASSERT_TRUE (instance.ok()) << round;
            EventList values;
            OutputEvents out;

            for (const auto& [id, value] : busyValues)
                values.addValue (0, idOf (id), value);

            instance.flush (values, out);
            ASSERT_TRUE (instance.activate (48000.0, 1, block)) << round;
            const auto result = instance.render (input, { block });
            ASSERT_FALSE (result.failed) << round;
            ASSERT_EQ (largestDifference (result.output, expected), 0.0f) << "round " << round;

            // The staying ones keep playing on their own audio threads meanwhile.
            ASSERT_FALSE (stayingB.instance.render (input, { block / 2 }).failed);
            // CLAP requires a plugin to be inactive when it is destroyed.
            instance.deactivate();
        }

        EXPECT_EQ (host.numTimers(), 0u) << "round " << round << ": a timer outlived its plugin";
        EXPECT_TRUE (host.threadViolations().empty()) << round;
    }

    // The ones that stayed were not touched by the others.
    expectValues (stayingA.values(), busyValues, "the instance that stayed");
    EXPECT_FALSE (stayingB.instance.render (input, { block }).failed);
}

//==============================================================================
namespace
{
// A plugin with an X11 window to open its editor in, and the steps the editor tests share. The
// host runs no loop by itself: the plugin's interface moves on while pump is called, which is why
// the waiting and clicking here go through it.
struct EmbeddedEditor
{
    explicit EmbeddedEditor (bool timerSupport)
        : plugin ([timerSupport]
                  {
                      HostOptions options;
                      options.timerSupport = timerSupport;
                      return options; }()),
          parent (400, 545)
    {
        // Plays a host that grants every resize: the window takes the size asked for and the
        // plugin is told yes. The function holds a pointer to this object, so the object must stay
        // where it was built.
        plugin.host.onResizeRequest = [this] (uint32_t w, uint32_t h)
        {
            parent.resize (w, h);
            return true;
        };
    }

    // The window is declared last and so goes first. With the function taken away, a resize asked
    // for while the plugin is being destroyed can't reach a window that is already gone.
    ~EmbeddedEditor() { plugin.host.onResizeRequest = nullptr; }

    // The editor's window, provided it is the one child of ours. With no child, or with more than
    // one, the result is empty, and the tests then use a blank Geometry in its place. The sync
    // comes first so that the list reflects requests already sent to the X server.
    std::optional<X11Parent::Geometry> child() const
    {
        parent.sync();
        const auto children = parent.children();
        return children.size() == 1 ? std::optional { children.front() } : std::nullopt;
    }

    // The position counts from the editor's own window, in its current pixels. Without such a
    // window nothing is clicked, but the 400 ms of pumping still pass, which give the click time
    // to reach the editor and be acted on.
    void click (juce::Point<int> where)
    {
        if (const auto window = child())
            parent.click (window->window, where.x, where.y);

        plugin.host.pump (std::chrono::milliseconds (400));
    }

    std::vector<uint32_t> picture()
    {
        uint32_t w = 0, h = 0;
        return parent.grab (w, h);
    }

    // Runs the host's loop until the condition holds, for three seconds at the most: what the
    // plugin does in answer comes when its loop gets round to it.
    bool waitFor (const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);

        while (! condition())
        {
            // The condition is tested before the clock, so it gets one more chance after the last
            // pump, and a condition that already holds returns true without pumping at all.
            if (std::chrono::steady_clock::now() > end)
                return false;

            plugin.host.pump (std::chrono::milliseconds (20));
        }

        return true;
    }

    // The picture once at least `pixels` of it differ from `before`, or after three seconds:
    // repaints come when the plugin's loop gets round to them.
    std::vector<uint32_t> pictureChangedFrom (const std::vector<uint32_t>& before, size_t pixels);

    // The editor made and shown in the host's window, drawn.
    bool show()
    {
        const auto* p = plugin.instance.get();
        const auto* gui = plugin.instance.gui;
        const auto window = parent.clapWindow();

        // The calls depend on each other in this order, and the chain stops at the first one that
        // fails. A mapped window may still be blank, so the wait goes on until the picture has
        // more than 100 colours.
        return parent.ok() && gui != nullptr && gui->create (p, CLAP_WINDOW_API_X11, false) && gui->set_parent (p, &window) && gui->show (p) && waitFor ([this]
                                                                                                                                                         { return child().value_or (X11Parent::Geometry {}).mapped && summarise (picture()).distinctColours > 100; });
    }

    // An empty flush, made to collect what the plugin wants to tell the host. Events come out
    // once, so the tests also call it before a click, with the result ignored, to clear away older
    // ones.
    std::vector<ReceivedEvent> flushed()
    {
        EventList none;
        OutputEvents out;
        plugin.instance.flush (none, out);
        return out.received;
    }

    Orlant plugin;
    X11Parent parent;
};

// Pictures of different sizes count as different all over: the count starts at the larger size.
// After a change from 400 x 545 to 400 x 400 it is at least 218000, so a resize also satisfies a
// wait for changed pixels.
size_t differingPixels (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t count = a.size() == b.size() ? 0 : std::max (a.size(), b.size());

    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        count += a[i] != b[i] ? 1 : 0;

    return count;
}

// Returns the last picture taken whether or not enough of it changed, so a caller that cares has
// to compare it again, as the tests do with differingPixels.
std::vector<uint32_t> EmbeddedEditor::pictureChangedFrom (const std::vector<uint32_t>& before, size_t pixels)
{
    auto now = picture();
    waitFor ([&]
             {
                 now = picture();
                 return differingPixels (before, now) >= pixels; });
    return now;
}

// The parameter says whether the host offers timers, so each test runs once with the host's timer
// and once without it.
class ClapEditor : public ::testing::TestWithParam<bool>
{
};
} // namespace

TEST_P (ClapEditor, LivesInTheHostsWindow)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "run it through tests/e2e/harness.py --xvfb";

    EmbeddedEditor rig (GetParam());
    ASSERT_TRUE (rig.parent.ok());
    auto& plugin = rig.plugin;
    const auto* p = plugin.instance.get();
    const auto* gui = plugin.instance.gui;
    ASSERT_NE (gui, nullptr);

    EXPECT_EQ (plugin.host.numTimers(), GetParam() ? 1u : 0u) << "JUCE's loop runs on the host's timer when there is one";

    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE (gui->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_WAYLAND, false));
    // A floating window isn't supported. The refusal must leave nothing behind, because the
    // embedded editor is created straight afterwards and a second editor would be turned down.
    EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_X11, true));

    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_X11, false)) << "one editor at a time";
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 400u);
    EXPECT_EQ (height, 545u);
    EXPECT_TRUE (gui->set_size (p, 400, 545));
    // The editor keeps its proportions: at a width of 800 it would have to be 1090 high, so 800 x
    // 600 is refused.
    EXPECT_FALSE (gui->set_size (p, 800, 600));

    const auto window = rig.parent.clapWindow();
    ASSERT_TRUE (gui->set_parent (p, &window));
    ASSERT_TRUE (gui->show (p));

    // Shown and drawn: the window is mapped and has more than its background colour.
    rig.waitFor ([&]
                 { return rig.child().value_or (X11Parent::Geometry {}).mapped && summarise (rig.picture()).distinctColours > 100; });
    auto child = rig.child();
    ASSERT_TRUE (child.has_value()) << "the editor's window is the one child of ours";
    EXPECT_TRUE (child->mapped);
    EXPECT_EQ (child->x, 0);
    EXPECT_EQ (child->y, 0);
    EXPECT_EQ (child->width, 400u);
    EXPECT_EQ (child->height, 545u);

    const auto dark = rig.picture();
    const auto summary = summarise (dark);
    EXPECT_GT (summary.distinctColours, 100u) << "a drawn editor, not a blank window";
    EXPECT_LT (summary.mostCommonShare, 0.5);

    // A click on a mode button: the mode changes, and the host gets it as a gesture to record.
    rig.flushed();
    // Taken before the click, so the comparison shows that the click made the plugin ask for a
    // flush. Without that request an idle host wouldn't come to fetch the gesture.
    const auto flushesBefore = plugin.host.flushRequests.load();
    rig.click (centreOfButton ("TUBE"));
    EXPECT_TRUE (rig.waitFor ([&]
                              { return plugin.value ("saturationMode") == 3.0; }));
    EXPECT_GT (plugin.host.flushRequests.load(), flushesBefore);
    const auto modeEvents = rig.flushed();
    ASSERT_EQ (modeEvents.size(), 3u);
    EXPECT_EQ (modeEvents[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (modeEvents[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (modeEvents[1].paramId, idOf ("saturationMode"));
    EXPECT_DOUBLE_EQ (modeEvents[1].value, 3.0);
    EXPECT_EQ (modeEvents[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    const auto tube = rig.pictureChangedFrom (dark, 1000);
    EXPECT_GT (differingPixels (dark, tube), 1000u) << "the editor took the mode's colours";

    // The theme switch repaints it inside our window.
    rig.click (centreOfButton ("LIGHT"));
    // The theme recolours the whole editor, so the wait is for a quarter of the window's pixels,
    // 54500 of 218000, where the mode change needed 1000.
    const auto light = rig.pictureChangedFrom (tube, tube.size() / 4);
    EXPECT_GT (differingPixels (tube, light), light.size() / 4) << "the light theme";

    // The view button: the editor asks for 400 x 400 and our window follows.
    rig.click (centreOfButton ("KEEP IT SIMPLE"));
    // The host grants the editor's request by resizing our window, so the window's height shows
    // that the request has made the whole trip. The width is 400 in both views and would tell
    // nothing.
    rig.waitFor ([&]
                 { return rig.parent.size().second == 400; });
    const auto resizes = plugin.host.resizeRequests();
    ASSERT_FALSE (resizes.empty());
    EXPECT_EQ (resizes.back(), (std::pair<uint32_t, uint32_t> { 400, 400 }));
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (height, 400u);
    EXPECT_EQ (rig.parent.size(), (std::pair<uint32_t, uint32_t> { 400, 400 }));
    child = rig.child();
    ASSERT_TRUE (child.has_value());
    EXPECT_EQ (child->height, 400u);
    EXPECT_DOUBLE_EQ (plugin.value ("moreControl"), 0.0);
    const auto viewEvents = rig.flushed();
    ASSERT_EQ (viewEvents.size(), 3u);
    EXPECT_EQ (viewEvents[1].paramId, idOf ("moreControl"));

    // And back, so the theme the process shares is dark again for whoever comes next.
    rig.click (centreOfButton ("MORE CONTROL", false));
    rig.waitFor ([&]
                 { return rig.parent.size().second == 545; });
    EXPECT_EQ (plugin.host.resizeRequests().back(), (std::pair<uint32_t, uint32_t> { 400, 545 }));
    rig.click (centreOfButton ("LIGHT")); // the same button, now reading "DARK"

    ASSERT_TRUE (gui->hide (p));
    // Hiding unmaps the window but keeps it as our child, so that show can bring it back. The
    // checks ask for both: still there, and not mapped.
    rig.waitFor ([&]
                 { return ! rig.child().value_or (X11Parent::Geometry {}).mapped; });
    child = rig.child();
    ASSERT_TRUE (child.has_value());
    EXPECT_FALSE (child->mapped);

    ASSERT_TRUE (gui->show (p));
    EXPECT_TRUE (rig.waitFor ([&]
                              { return rig.child().value_or (X11Parent::Geometry {}).mapped; }));

    gui->destroy (p);
    EXPECT_TRUE (rig.waitFor ([&]
                              { return rig.parent.children().empty(); }))
        << "the editor's window went with it";

    // A second editor after the first.
    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    // The same host window is used again, which shows that the first editor let go of it.
    ASSERT_TRUE (gui->set_parent (p, &window));
    gui->show (p);
    EXPECT_TRUE (rig.waitFor ([&]
                              { return rig.child().has_value(); }));
    gui->destroy (p);
}

// Clicks made by the X server on the editor's buttons (a mode, HQ both ways, the view both ways):
// each reaches the host as one gesture, begin, value, end, and the gesture is the editor's own.
// The adapter asks for a flush at each step the editor tells it of; a value told alone it would
// wrap in a gesture of its own with a single request.
TEST (ClapEditorGestures, ClicksReachTheHostAsTheEditorsOwnGestures)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "run it through tests/e2e/harness.py --xvfb";

    EditorSizeMemory::file().deleteFile(); // the buttons are where the editor puts them at 1x
    EmbeddedEditor rig (true);
    ASSERT_TRUE (rig.show());
    auto& plugin = rig.plugin;
    const auto* p = plugin.instance.get();
    const auto* gui = plugin.instance.gui;

    // One click and what it should do: where to click, which depends on the view that is open, and
    // the parameter and value the host should then be told.
    struct Click
    {
        const char* button;
        bool extendedView; // the view the click is made in
        const char* parameter;
        double value;
    };

    // The order matters, as each click starts from what the last one left. "KEEP IT SIMPLE" opens
    // the simple view, in which the second "HQ" is clicked, and "MORE CONTROL" goes back for
    // "SOFT". Each click also changes its parameter; a click that set the value already there
    // would give no gesture to check.
    const Click clicks[] { { "TUBE", true, "saturationMode", 3.0 }, { "HQ", true, "quality", 1.0 }, { "KEEP IT SIMPLE", true, "moreControl", 0.0 }, { "HQ", false, "quality", 0.0 }, { "MORE CONTROL", false, "moreControl", 1.0 }, { "SOFT", true, "saturationMode", 0.0 } };

    // Turns the events into text, so that one comparison covers type, parameter, value and order,
    // and a failure prints the whole sequence. Both sides write numbers with std::to_string, so 3
    // reads 3.000000 in each.
    const auto describe = [] (const std::vector<ReceivedEvent>& events)
    {
        std::vector<std::string> seen;

        for (const auto& event : events)
            seen.push_back (event.type == CLAP_EVENT_PARAM_VALUE ? "value " + std::to_string (event.paramId) + " " + std::to_string (event.value)
                                                                 : (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin " : "end ") + std::to_string (event.paramId));

        return seen;
    };

    for (const auto& click : clicks)
    {
        rig.flushed();
        const auto flushesBefore = plugin.host.flushRequests.load();
        const auto id = std::to_string (idOf (click.parameter));
        rig.click (centreOfButton (click.button, click.extendedView));
        EXPECT_TRUE (rig.waitFor ([&]
                                  { return plugin.value (click.parameter) == click.value; }))
            << click.button;
        EXPECT_EQ (describe (rig.flushed()), (std::vector<std::string> { "begin " + id, "value " + id + " " + std::to_string (click.value), "end " + id }))
            << "a click on " << click.button;
        EXPECT_EQ (plugin.host.flushRequests.load() - flushesBefore, 3) << "a click on " << click.button;

        // The next click lands on the view this one opened.
        rig.waitFor ([&]
                     { return rig.parent.size().second == (plugin.value (Params::ID_MORE_CONTROL) >= 0.5 ? 545u : 400u); });
    }

    gui->destroy (p);
}

// A/B clicked on the editor in the host's window, as the VST3 host test clicks it: the first
// switch finds B as A and sends nothing; once the host has moved B's values, each switch sends
// every value that changes as one gesture per parameter, told together (the begins, the values,
// the ends), and the values come back each time; the quality stays; after a copy nothing differs.
TEST (ClapEditorGestures, ABSwitchesReachTheHostAsGesturesAndRoundTrip)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "run it through tests/e2e/harness.py --xvfb";

    EditorSizeMemory::file().deleteFile();
    EmbeddedEditor rig (true);
    ASSERT_TRUE (rig.show());
    auto& plugin = rig.plugin;

    const auto slots = centreOfButton ("abSlots"), copy = centreOfButton ("abCopy");
    // The values both slots begin with, kept to check the way back to A.
    const auto a = plugin.values();
    rig.flushed();
    rig.click (slots);
    EXPECT_TRUE (rig.flushed().empty()) << "B began as A";

    // The host moves the values while slot B is in use, so they belong to B, and A keeps the
    // values from the start.
    plugin.set ({ { "saturation", 0.7 }, { "mix", 0.8 }, { "output", -2.0 }, { "tone", 3.5 }, { "saturationMode", 3.0 }, { "quality", 1.0 } });
    rig.flushed();
    const auto b = plugin.values();
    // What A looks like from now on. The quality isn't part of the switch, so going back to A
    // leaves it as it was set while B was in use.
    auto aNow = a;
    aNow["quality"] = b.at ("quality");

    // Checks the three equal parts of the list. Between A and B five parameters differ, so 15
    // events are due: begins at 0 to 4, values at 5 to 9 and ends at 10 to 14. Within a part the
    // order is free, so the parameters are gathered into sets, and each must equal the set of
    // those that changed.
    const auto expectGestures = [] (const std::vector<ReceivedEvent>& events, const std::map<juce::String, double>& from, const std::map<juce::String, double>& to)
    {
        std::set<clap_id> changed;

        for (const auto& [id, value] : to)
            if (value != from.at (id))
                changed.insert (idOf (id));

        const auto n = changed.size();
        // Has to be fatal, as the loop below reads three parts of n events each and would run past
        // the end of a shorter list.
        ASSERT_EQ (events.size(), 3 * n);
        std::set<clap_id> begun, valued, ended;

        for (size_t i = 0; i < n; ++i)
        {
            EXPECT_EQ (events[i].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
            EXPECT_EQ (events[n + i].type, CLAP_EVENT_PARAM_VALUE);
            EXPECT_EQ (events[2 * n + i].type, CLAP_EVENT_PARAM_GESTURE_END);
            begun.insert (events[i].paramId);
            valued.insert (events[n + i].paramId);
            ended.insert (events[2 * n + i].paramId);

            for (const auto& [id, value] : to)
            {
                if (idOf (id) == events[n + i].paramId)
                {
                    EXPECT_NEAR (events[n + i].value, value, 1.0e-4) << id;
                }
            }
        }

        EXPECT_EQ (begun, changed);
        EXPECT_EQ (valued, changed);
        EXPECT_EQ (ended, changed);
    };

    // Twice there and back, so that a slot overwritten or slightly shifted by the first trip would
    // show in the second.
    for (int round = 0; round < 2; ++round)
    {
        rig.click (slots); // to A
        ASSERT_TRUE (rig.waitFor ([&]
                                  { return plugin.values() == aNow; }))
            << "round " << round;
        expectGestures (rig.flushed(), b, aNow);

        rig.click (slots); // to B
        ASSERT_TRUE (rig.waitFor ([&]
                                  { return plugin.values() == b; }))
            << "round " << round;
        expectGestures (rig.flushed(), aNow, b);
    }

    rig.click (copy); // B to A
    rig.click (slots);
    EXPECT_TRUE (rig.flushed().empty()) << "A is B's copy";
    EXPECT_EQ (plugin.values(), b);

    plugin.instance.gui->destroy (plugin.instance.get());
    // Leaves no remembered size behind, so that an editor opened by a later test starts at 1x,
    // where the button positions are right.
    EditorSizeMemory::file().deleteFile();
}

// The host's scale, then the user's drag of the host's window: adjust_size keeps the view's
// proportions, set_size applies them, get_size and the editor's window report them, and a click
// lands on the control drawn under it.
TEST_P (ClapEditor, FollowsTheHostsScaleAndTheUsersDrag)
{
    // Where the buttons are at 1x, asked before any size is remembered for the user.
    EditorSizeMemory::file().deleteFile();
    const auto tube = centreOfButton ("TUBE"), simple = centreOfButton ("KEEP IT SIMPLE"), more = centreOfButton ("MORE CONTROL", false);
    EmbeddedEditor rig (GetParam());
    const auto* p = rig.plugin.instance.get();
    const auto* gui = rig.plugin.instance.gui;

    ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));
    // A scale of zero or one that isn't a number is refused, and the editor must still take the
    // valid scales afterwards.
    EXPECT_FALSE (gui->set_scale (p, 0.0));
    EXPECT_FALSE (gui->set_scale (p, NAN));

    const auto window = rig.parent.clapWindow();
    ASSERT_TRUE (gui->set_parent (p, &window));
    gui->show (p);

    // The host's scale: the editor's size, and its window's.
    uint32_t width = 0, height = 0;

    // The sizes are 400 x 545 times the scale. At 1.5 the height is 817.5, which may round either
    // way, hence the tolerance of one pixel; the widths come out whole. The list ends at 1.0, so
    // the drag below starts from the normal size.
    for (const auto& [scale, expectedWidth, expectedHeight] : { std::tuple { 1.5, 600u, 818u }, std::tuple { 2.0, 800u, 1090u }, std::tuple { 1.0, 400u, 545u } })
    {
        EXPECT_TRUE (gui->set_scale (p, scale));
        ASSERT_TRUE (gui->get_size (p, &width, &height));
        EXPECT_EQ (width, expectedWidth) << scale;
        EXPECT_NEAR (height, expectedHeight, 1.0) << scale;
        // The host resizes its own window to the size the plugin reports. The wait then checks
        // that the editor's real X11 window has followed, and not just the figure from get_size.
        rig.parent.resize (width, height);
        EXPECT_TRUE (rig.waitFor ([&]
                                  { const auto child = rig.child().value_or (X11Parent::Geometry {});
                                    return child.mapped && child.width == width && child.height == height; }))
            << scale;
    }

    EXPECT_TRUE (gui->can_resize (p));
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (p, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    // 400 and 545 both divide by 5, which leaves 80 to 109.
    EXPECT_EQ (hints.aspect_ratio_width, 80u); // 400 : 545
    EXPECT_EQ (hints.aspect_ratio_height, 109u);

    // The user drags the host's window to 800 x 1200: the editor takes the largest size of its
    // proportions within it.
    width = 800;
    height = 1200;
    // The width is what limits the size here: 800 wide needs a height of 800 * 545 / 400 = 1090,
    // which fits in 1200, while the full height of 1200 would need a width of about 881.
    ASSERT_TRUE (gui->adjust_size (p, &width, &height));
    EXPECT_EQ (width, 800u);
    EXPECT_EQ (height, 1090u);
    EXPECT_FALSE (gui->set_size (p, 800, 1200)) << "not a size of the editor's proportions";
    rig.parent.resize (width, height);
    ASSERT_TRUE (gui->set_size (p, width, height));
    ASSERT_TRUE (gui->get_size (p, &width, &height));
    EXPECT_EQ (width, 800u);
    EXPECT_EQ (height, 1090u);
    EXPECT_TRUE (rig.waitFor ([&]
                              { const auto child = rig.child().value_or (X11Parent::Geometry {});
                                return child.mapped && child.width == 800u && child.height == 1090u; }));

    // A mode button where it is drawn at twice the size.
    rig.click (tube * 2);
    // Clicked at twice the 1x position. It works only if the editor scales incoming clicks as it
    // scales its drawing.
    EXPECT_TRUE (rig.waitFor ([&]
                              { return rig.plugin.value ("saturationMode") == 3.0; }));

    // The view switch keeps the scale and tells the host of the new proportions.
    const auto hintChanges = rig.plugin.host.resizeHintChanges.load();
    rig.click (simple * 2);
    // The simple view is 400 x 400 at 1x, so at twice the size the window becomes 800 x 800. A
    // view switch that dropped the scale would ask for 400 x 400.
    EXPECT_TRUE (rig.waitFor ([&]
                              { return rig.parent.size() == std::pair<uint32_t, uint32_t> { 800, 800 }; }));
    EXPECT_GT (rig.plugin.host.resizeHintChanges.load(), hintChanges);
    ASSERT_TRUE (gui->get_resize_hints (p, &hints));
    EXPECT_EQ (hints.aspect_ratio_width, 1u);
    EXPECT_EQ (hints.aspect_ratio_height, 1u);
    rig.click (more * 2);
    EXPECT_TRUE (rig.waitFor ([&]
                              { return rig.parent.size() == std::pair<uint32_t, uint32_t> { 800, 1090 }; }));

    gui->destroy (p);
    EXPECT_TRUE (EditorSizeMemory::file().existsAsFile()) << "the user's size, remembered";
    EditorSizeMemory::file().deleteFile();
}

TEST_P (ClapEditor, GoesWhenThePluginGoesWithItOpen)
{
    // A host that destroys the plugin without destroying its editor first.
    X11Parent parent (400, 545);
    {
        // The inner block ends the instance first and the host after it, while our window stays
        // open, so the window can be asked afterwards what is left in it.
        HostOptions options;
        options.timerSupport = GetParam();
        Host host (options);
        Instance instance (orlant(), host, ORLANT_CLAP_ID);
        const auto window = parent.clapWindow();
        ASSERT_TRUE (instance.gui->create (instance.get(), CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (instance.gui->set_parent (instance.get(), &window));
        instance.gui->show (instance.get());
        // Gives the editor time to open its window and start drawing, so that the plugin is
        // destroyed with a live editor and not with one still on its way.
        host.pump (std::chrono::milliseconds (300));
    }

    // Waits for the X server to catch up, so the list of children is the one after the plugin's
    // end.
    parent.sync();
    EXPECT_TRUE (parent.children().empty());
}

INSTANTIATE_TEST_SUITE_P (Loops, ClapEditor, ::testing::Bool(), [] (const auto& caseInfo)
                          { return caseInfo.param ? "HostTimer" : "JuceMessageThread"; });
