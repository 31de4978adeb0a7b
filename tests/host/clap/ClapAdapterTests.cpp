// The CLAP adapter's classes in this process, on the processor itself: block splitting,
// parameter ids and values, editor changes on their way out, latency news.

#include "formats/clap/ClapEditorChanges.h"
#include "formats/clap/ClapEventSplitter.h"
#include "formats/clap/ClapLatency.h"
#include "formats/clap/ClapParameters.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"

#include "tools/hosts/ClapHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
// The calls forEachStretch makes, written down: "e<time>" for an event, "<start>+<length>" for a
// stretch.
std::string splitTrace (uint32_t numFrames, const std::vector<uint32_t>& times, uint32_t shortest)
{
    claphost::EventList events;

    // The id and value are the same for each event, since only the times reach the trace.
    for (const auto time : times)
        events.addValue (time, 1, 0.0);

    std::ostringstream trace;
    ClapEventSplitter::forEachStretch (
        events.get(), numFrames, shortest, [&trace] (const clap_event_header_t& event)
        { trace << "e" << event.time << " "; },
        [&trace] (uint32_t start, uint32_t length)
        { trace << start << "+" << length << " "; });
    return trace.str();
}

struct SplitCase
{
    const char* name;
    uint32_t numFrames;
    std::vector<uint32_t> times;
    uint32_t shortest;
    const char* expected;
};

// An event cuts the block at its own time, unless the stretch since the last cut would be shorter
// than the minimum. Then the cut moves to the last cut plus the minimum, and events due by then
// are applied together there. With events at 10, 11, 12, 13 and 30 in 40 frames, the cut after 10
// falls at 26 and takes 11 to 13 with it; the next could only come at 42, so the stretch ends at
// 40 and 30 follows it. The first stretch may be shorter than the minimum, as in "0+1 e1".
const SplitCase splitCases[] {
    { "no events, one stretch", 512, {}, 16, "0+512 " },
    { "an event at the start comes first", 512, { 0 }, 16, "e0 0+512 " },
    { "an event at frame 1 is heard from frame 1", 512, { 1 }, 16, "0+1 e1 1+511 " },
    { "an event at frame 300", 512, { 300 }, 16, "0+300 e300 300+212 " },
    { "the last frame", 512, { 511 }, 16, "0+511 e511 511+1 " },
    { "two events at one frame, one cut", 512, { 100, 100 }, 16, "0+100 e100 e100 100+412 " },
    { "an event 3 frames after a cut waits for the shortest stretch", 512, { 100, 103 }, 16, "0+100 e100 100+16 e103 116+396 " },
    { "an event exactly the shortest stretch after a cut", 512, { 100, 116 }, 16, "0+100 e100 100+16 e116 116+396 " },
    { "a run of events every frame", 40, { 10, 11, 12, 13, 30 }, 16, "0+10 e10 10+16 e11 e12 e13 26+14 e30 " },
    { "a run of events, then one well after", 80, { 10, 11, 12, 60 }, 16, "0+10 e10 10+16 e11 e12 26+34 e60 60+20 " },
    { "the shortest stretch never passes the block's end", 20, { 10, 12 }, 16, "0+10 e10 10+10 e12 " },
    { "an event at or after the end takes effect after the last frame", 64, { 64, 500 }, 16, "0+64 e64 e500 " },
    { "a 0-frame block only applies its events", 0, { 0, 5 }, 16, "e0 e5 " },
    { "without a shortest stretch every event cuts", 8, { 1, 2, 3 }, 1, "0+1 e1 1+1 e2 2+1 e3 3+5 " },
    { "a block of one frame", 1, { 0 }, 16, "e0 0+1 " },
};

class SplitAtEvents : public ::testing::TestWithParam<SplitCase>
{
};
} // namespace

TEST_P (SplitAtEvents, CutsTheBlockWhereTheEventsFall)
{
    const auto& c = GetParam();
    EXPECT_EQ (splitTrace (c.numFrames, c.times, c.shortest), c.expected);
}

// gtest takes only letters, digits and underscores in these names, so "no events, one stretch"
// becomes "no_events__one_stretch"; two cases must still differ after that. The prefix makes the
// suite "Cases/SplitAtEvents", which keeps it apart from the plain TEST of the same suite name
// below.
INSTANTIATE_TEST_SUITE_P (Cases, SplitAtEvents, ::testing::ValuesIn (splitCases), [] (const auto& caseInfo)
                          {
                              std::string name = caseInfo.param.name;
                              std::replace_if (name.begin(), name.end(), [] (char ch) { return ! std::isalnum (static_cast<unsigned char> (ch)); }, '_');
                              return name; });

TEST (SplitAtEvents, EventsOutOfOrderTakeEffectAtTheNextCut)
{
    // A host fault: the list is not sorted. Nothing is lost and nothing plays twice.
    clap_event_param_value_t events[3] {};
    const uint32_t times[] { 200, 50, 300 };

    for (int i = 0; i < 3; ++i)
        events[i].header = { sizeof (clap_event_param_value_t), times[i], CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };

    // Built by hand so that the events are handed over exactly in the array's order. The lambdas
    // capture nothing, as they must to become C function pointers, and reach the array through
    // ctx.
    const clap_input_events_t list { events, [] (const clap_input_events_t*)
                                     { return 3u; },
                                     [] (const clap_input_events_t* l, uint32_t i)
                                     { return &static_cast<const clap_event_param_value_t*> (l->ctx)[i].header; } };

    std::ostringstream trace;
    ClapEventSplitter::forEachStretch (
        &list, 512, 16, [&trace] (const clap_event_header_t& e)
        { trace << "e" << e.time << " "; },
        [&trace] (uint32_t start, uint32_t length)
        { trace << start << "+" << length << " "; });
    // The event for 50 is read only after the cut at 200, when its time has already passed, so it
    // is applied there without a cut of its own. The one for 300 is 100 frames on and cuts as
    // usual.
    EXPECT_EQ (trace.str(), "0+200 e200 e50 200+100 e300 300+212 ");
}

namespace
{
// The ids a host stores in its sessions; they must never change, whatever happens to the code.
const std::pair<const char*, clap_id> pinnedIds[] {
    { "saturation", 1916992466u },
    { "oddEvenMix", 2075473587u },
    { "saturationMode", 1577152661u },
    { "lowPassFreq", 1953558941u },
    { "hiPassFreq", 1513446986u },
    { "mix", 108124u },
    { "moreControl", 1870153800u },
    { "tone", 3565938u },
    { "width", 113126854u },
    { "analog", 734128368u },
    { "output", 1141971201u },
    { "quality", 651215103u },
    { "autoGain", 1438330318u },
    { "channelMode", 273936710u },
};
} // namespace

// Entry i of the table is compared with parameter i, so the order of the parameters is pinned
// along with their ids. idFor must reach the same number from the string alone.
TEST (ClapParameterIds, StayWhatTheyWereWhenTheFormatShipped)
{
    VelmorSaturatorAudioProcessor processor;
    const ClapParameters parameters (processor);
    // Stops the test on a mismatch, because the loop indexes pinnedIds by parameter number.
    ASSERT_EQ (parameters.count(), std::size (pinnedIds));

    std::set<clap_id> seen;

    for (uint32_t i = 0; i < parameters.count(); ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (parameters.getInfo (i, info));
        EXPECT_EQ (info.id, pinnedIds[i].second) << pinnedIds[i].first;
        EXPECT_EQ (info.id, ClapParameters::idFor (pinnedIds[i].first));
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        EXPECT_TRUE (seen.insert (info.id).second) << "two parameters share id " << info.id;
    }
}

namespace
{
// The processor has to be declared before the parameters, which are built on it and destroyed
// before it.
struct ProcessorWithParameters
{
    VelmorSaturatorAudioProcessor processor;
    ClapParameters parameters { processor };

    clap_id id (const juce::String& parameterID) const { return ClapParameters::idFor (parameterID); }

    double value (const juce::String& parameterID) const
    {
        // If getValue writes nothing, NAN stays in place. It equals no number, so the caller's
        // comparison fails instead of passing on a leftover value.
        double result = NAN;
        parameters.getValue (id (parameterID), result);
        return result;
    }

    void send (const juce::String& parameterID, double value) const
    {
        clap_event_param_value_t event {};
        event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        event.param_id = id (parameterID);
        // In CLAP -1 means no particular note, port, channel or key, so the event is for the
        // parameter as a whole.
        event.note_id = event.port_index = event.channel = event.key = -1;
        event.value = value;
        parameters.apply (event.header);
    }
};

// What a host sends and what must be read back afterwards, both as plain values. A saturationMode
// of 2.9 loses its fraction and gives 2, while a mix of 0.333 goes to the nearest step, 0.33; an
// output of 30 stops at the top of its range, 24.
struct ValueCase
{
    const char* parameter;
    double sent;
    double stored;
};

// Plain values in, plain values out: stepped ones cut to whole numbers as CLAP casts them, the
// rest snapped to their step by the parameter itself, everything kept inside the range.
const ValueCase valueCases[] {
    { "saturationMode", 2.0, 2.0 },
    { "saturationMode", 2.9, 2.0 },
    { "saturationMode", 4.0, 4.0 },
    { "saturationMode", 7.0, 4.0 },
    { "saturationMode", -3.0, 0.0 },
    { "moreControl", 0.32, 0.0 },
    { "moreControl", 0.99, 0.0 },
    { "moreControl", 1.0, 1.0 },
    { "mix", 0.333, 0.33 },
    { "mix", 1.5, 1.0 },
    { "tone", -12.0, -12.0 },
    { "output", 30.0, 24.0 },
    { "hiPassFreq", 100.04, 100.0 },
    { "lowPassFreq", 640.0, 640.0 },
};
} // namespace

TEST (ClapParameterValues, AreTakenAsCLAPDefinesThem)
{
    for (const auto& c : valueCases)
    {
        // A new processor for each row, so no value is left over from the row before.
        ProcessorWithParameters p;
        p.send (c.parameter, c.sent);
        EXPECT_NEAR (p.value (c.parameter), c.stored, 1.0e-3) << c.parameter << " sent " << c.sent;
        // The value the adapter reports and the one the processor's own state holds must agree, so
        // both are read.
        EXPECT_NEAR (p.processor.apvts.getRawParameterValue (c.parameter)->load(), c.stored, 1.0e-3) << c.parameter;
    }
}

TEST (ClapParameterValues, IgnoreWhatIsNotANumberAndWhatIsNotTheirs)
{
    ProcessorWithParameters p;
    p.send (Params::ID_MIX, 0.5);

    // Infinity is dropped like NAN, not clamped to the end of the range as a finite value that is
    // too large would be: mix stays at 0.5 and does not go to 1.
    for (const auto bad : { NAN, INFINITY, -INFINITY })
        p.send (Params::ID_MIX, bad);

    EXPECT_DOUBLE_EQ (p.value (Params::ID_MIX), 0.5);

    // An id of no parameter, and an event of another kind, change nothing.
    clap_event_param_value_t stranger {};
    stranger.header = { sizeof (stranger), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    stranger.param_id = 12345;
    stranger.value = 0.1;
    p.parameters.apply (stranger.header);

    // The id will be a real one this time, so the event's type alone has to keep the 0.1 copied
    // from above out of the parameter.
    clap_event_param_value_t modulation = stranger;
    modulation.header.type = CLAP_EVENT_PARAM_MOD;
    modulation.param_id = p.id (Params::ID_MIX);
    p.parameters.apply (modulation.header);

    EXPECT_DOUBLE_EQ (p.value (Params::ID_MIX), 0.5);
    double ignored = 0.0;
    EXPECT_FALSE (p.parameters.getValue (12345, ignored));
}

TEST (ClapParameterValues, CookiesOfOtherObjectsAreNotTrusted)
{
    // A cookie this instance did not hand out is looked past: the id decides.
    ProcessorWithParameters p, other;
    clap_param_info_t otherInfo {};
    ASSERT_TRUE (other.parameters.getInfo (5, otherInfo)); // "mix" of another instance

    clap_event_param_value_t event {};
    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = p.id (Params::ID_MIX);
    event.cookie = otherInfo.cookie;
    event.value = 0.25;
    p.parameters.apply (event.header);

    // Following the cookie would have put 0.25 into the other instance, whose mix must still be at
    // its starting value of 1.
    EXPECT_DOUBLE_EQ (p.value (Params::ID_MIX), 0.25);
    EXPECT_DOUBLE_EQ (other.value (Params::ID_MIX), 1.0);
}

namespace
{
// The adapter's parts need a host: ours, which records what it is told.
struct AdapterRig
{
    // The members are built in this order because the access object needs the host. Flush requests
    // belong to a CLAP host extension, so the constructor looks the extensions up before a test
    // changes anything.
    claphost::Host host;
    ClapHostAccess access { *host.get() };
    ProcessorWithParameters p;

    AdapterRig() { access.lookUpExtensions(); }
};

// Takes the waiting changes out into a fresh list, so a second call returns only what was changed
// since the first.
std::vector<claphost::ReceivedEvent> sent (ClapEditorChanges& changes)
{
    claphost::OutputEvents out;
    changes.send (out.get());
    return out.received;
}
} // namespace

TEST (ClapEditorChanges, GoOutAsGesturesAndAskForAFlush)
{
    AdapterRig rig;
    ClapEditorChanges changes (rig.p.processor, rig.p.parameters, rig.access);
    auto* mode = rig.p.processor.apvts.getParameter (Params::ID_SATURATION_MODE);
    auto* mix = rig.p.processor.apvts.getParameter (Params::ID_MIX);

    // A lone value with no gesture around it. A drag: a gesture with two values.
    mode->setValueNotifyingHost (0.75f);
    mix->beginChangeGesture();
    mix->setValueNotifyingHost (0.4f);
    mix->setValueNotifyingHost (0.6f);
    mix->endChangeGesture();

    // One request for the lone value, then one each for the drag's begin, two values and end: 1 +
    // 4 = 5.
    EXPECT_EQ (rig.host.flushRequests.load(), 5);

    const auto events = sent (changes);
    const auto modeId = rig.p.id (Params::ID_SATURATION_MODE), mixId = rig.p.id (Params::ID_MIX);
    // The lone value gets a begin and an end of its own, so five notifications become seven
    // events. The parameter takes 0 to 1 and the host gets plain values: 0.75 of the mode's range
    // from 0 to 4 is 3. Gesture events carry no value, and their 0.0 is not compared.
    const std::vector<std::tuple<uint16_t, clap_id, double>> expected {
        { CLAP_EVENT_PARAM_GESTURE_BEGIN, modeId, 0.0 }, { CLAP_EVENT_PARAM_VALUE, modeId, 3.0 }, { CLAP_EVENT_PARAM_GESTURE_END, modeId, 0.0 }, { CLAP_EVENT_PARAM_GESTURE_BEGIN, mixId, 0.0 }, { CLAP_EVENT_PARAM_VALUE, mixId, 0.4 }, { CLAP_EVENT_PARAM_VALUE, mixId, 0.6 }, { CLAP_EVENT_PARAM_GESTURE_END, mixId, 0.0 }
    };

    ASSERT_EQ (events.size(), expected.size());

    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].type, std::get<0> (expected[i])) << i;
        EXPECT_EQ (events[i].paramId, std::get<1> (expected[i])) << i;
        EXPECT_EQ (events[i].time, 0u);

        if (events[i].type == CLAP_EVENT_PARAM_VALUE)
        {
            EXPECT_NEAR (events[i].value, std::get<2> (expected[i]), 1.0e-6) << i;
        }
    }

    EXPECT_TRUE (sent (changes).empty()) << "each change goes out once";
}

TEST (ClapEditorChanges, WhatTheHostChangesIsNotToldBack)
{
    AdapterRig rig;
    ClapEditorChanges changes (rig.p.processor, rig.p.parameters, rig.access);

    for (const auto side : { ClapParameters::Side::audio, ClapParameters::Side::main })
    {
        // Changes made on this thread count as the host's while this object lives, so the value
        // has to be sent inside its scope.
        const ClapParameters::ScopedHostChange fromHost (rig.p.parameters, side);
        rig.p.send (Params::ID_TONE, 3.0);
    }

    EXPECT_TRUE (sent (changes).empty());
    EXPECT_EQ (rig.host.flushRequests.load(), 0);

    // Another thread's change made while the host writes on this one is the editor's.
    {
        const ClapParameters::ScopedHostChange fromHost (rig.p.parameters, ClapParameters::Side::main);
        // Joined before the scope ends, so the change surely falls while this thread is marked. A
        // mark shared by all threads would swallow it.
        std::thread editor ([&rig]
                            { rig.p.processor.apvts.getParameter (Params::ID_WIDTH)->setValueNotifyingHost (0.25f); });
        editor.join();
    }

    const auto events = sent (changes);
    // A lone change again: begin, value, end. The value is in the middle, and 0.25 of the width's
    // range is a plain 0.5.
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[1].paramId, rig.p.id (Params::ID_WIDTH));
    EXPECT_NEAR (events[1].value, 0.5, 1.0e-6);
}

TEST (ClapEditorChanges, AFullQueueEndsInEveryCurrentValue)
{
    AdapterRig rig;
    ClapEditorChanges changes (rig.p.processor, rig.p.parameters, rig.access);
    auto* output = rig.p.processor.apvts.getParameter (Params::ID_OUTPUT);

    // A host that neither processes nor flushes while the editor keeps changing a value.
    for (int i = 0; i < 2000; ++i)
        output->setValueNotifyingHost (static_cast<float> (i % 100) / 100.0f);

    const auto events = sent (changes);
    // Had the 2000 changes fitted in the queue, they would go out as 6000 events, three for each.
    // Once it has overflowed, the host instead gets one bare value for each parameter, in the
    // order of getInfo and without gestures. A queue enlarged enough to hold them all would make
    // this check fail.
    ASSERT_EQ (events.size(), rig.p.parameters.count());

    for (uint32_t i = 0; i < rig.p.parameters.count(); ++i)
    {
        clap_param_info_t info {};
        rig.p.parameters.getInfo (i, info);
        EXPECT_EQ (events[i].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ (events[i].paramId, info.id);
        double current = 0.0;
        rig.p.parameters.getValue (info.id, current);
        EXPECT_DOUBLE_EQ (events[i].value, current);
    }

    // And the queue works again afterwards.
    output->setValueNotifyingHost (0.5f);
    // Three events, not one for each parameter: the overflow state must be cleared by the send
    // above.
    EXPECT_EQ (sent (changes).size(), 3u);
}

namespace
{
// A processor whose latency a test sets: for the news the host must get when it changes.
class LatencyProcessor : public juce::AudioProcessor
{
public:
    LatencyProcessor()
        : juce::AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    // The figure the next prepareToPlay reports; a test sets it before it activates.
    int latencyOnPrepare = 4;

    const juce::String getName() const override { return "latency"; }
    void prepareToPlay (double, int) override { setLatencySamples (latencyOnPrepare); }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

TEST (ClapLatency, TheHostHearsOfEachNewFigureOnActivateAndIsAskedToRestartWhenActive)
{
    claphost::Host host;
    ClapHostAccess access (*host.get());
    access.lookUpExtensions();
    LatencyProcessor processor;
    ClapLatency latency (processor, access);

    EXPECT_EQ (latency.get(), 0u);

    // The processor is prepared first, so its new figure is already set when activated() compares
    // it with the one the host last heard.
    const auto activate = [&]
    {
        processor.prepareToPlay (48000.0, 512);
        latency.activated();
    };

    activate();
    EXPECT_EQ (latency.get(), 4u);
    EXPECT_EQ (host.latencyChanges.load(), 1);

    latency.deactivated();
    activate(); // the same figure again: nothing to tell
    EXPECT_EQ (host.latencyChanges.load(), 1);
    EXPECT_EQ (host.restartRequests.load(), 0);

    // The figure changes while active: the host is asked to restart, and told on the next activate.
    processor.setLatencySamples (9);
    // CLAP lets the latency change only during activation, so an active plugin may not announce
    // the 9 yet. It asks for a restart, and the count of latency changes stays at 1.
    EXPECT_EQ (host.restartRequests.load(), 1);
    EXPECT_EQ (host.latencyChanges.load(), 1);

    latency.deactivated();
    // Otherwise prepareToPlay would put the latency back to 4, which the host has already been
    // told, and there would be no second change to count.
    processor.latencyOnPrepare = 9;
    activate();
    EXPECT_EQ (latency.get(), 9u);
    EXPECT_EQ (host.latencyChanges.load(), 2);

    // A change while inactive waits for the next activate, without a restart.
    latency.deactivated();
    processor.setLatencySamples (2);
    // The counters add up over the whole test, so 1 is still the request made while active, and
    // the change to 2 added none.
    EXPECT_EQ (host.restartRequests.load(), 1);
    EXPECT_TRUE (host.threadViolations().empty());
}
