// The end-to-end test's hands: writes and reads the standalone application's settings file in
// JUCE's own format, renders the reference the application must match, plays and records through
// JACK, closes the application's window the way a user does, finds its popup menu, and plays a
// preset the application saved through the built VST3 and CLAP as hosts do.

#include "editor/PluginEditor.h"
#include "editor/ValueSlider.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SessionMemory.h"
#include "tests/host/PluginHost.h"
#include "tools/render/OfflineRenderer.h"

#if defined(ORLANT_CLAP_FILE)
#include "tools/hosts/ClapHost.h"
#endif

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

namespace
{
constexpr auto settingsKeyState = "filterState";
constexpr auto settingsKeyAudio = "audioSetup";
constexpr auto settingsKeyMute = "shouldMuteInput";

int fail (const juce::String& message)
{
    std::cerr << "orlant-e2e-tool: " << message << std::endl;
    return 1;
}

// The same options JUCE's standalone wrapper hands to its ApplicationProperties.
std::unique_ptr<juce::PropertiesFile> openSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ORLANT";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
#endif
    return std::make_unique<juce::PropertiesFile> (options);
}

// A sine, continuous across calls, the same for the render and for JACK.
struct Tone
{
    Tone (double frequency, double sampleRate, float amplitudeToUse)
        : increment (juce::MathConstants<double>::twoPi * frequency / sampleRate), amplitude (amplitudeToUse)
    {
    }

    float next() noexcept
    {
        const auto value = amplitude * (float) std::sin (phase);
        phase = std::fmod (phase + increment, juce::MathConstants<double>::twoPi);
        return value;
    }

    double phase = 0.0;
    double increment;
    float amplitude;
};

bool writeRaw (const juce::File& file, const std::vector<float>& interleaved)
{
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! out.write (interleaved.data(), interleaved.size() * sizeof (float)))
        return false;

    out.flush();
    return out.getStatus().wasOk();
}

//==============================================================================
// A processor's state with the values given in the renderer's option syntax; nothing (and a line
// on stderr) when they do not read.
std::unique_ptr<juce::XmlElement> stateWithOptions (juce::StringArray args)
{
    VelmorSaturatorAudioProcessor processor;

    // The renderer's own option syntax and checks; its two file names are not used here.
    args.addArray ({ "unused-in", "unused-out" });
    const auto parsed = OrlantRender::parseArguments (args, processor);

    if (! parsed.ok())
    {
        fail (parsed.error);
        return {};
    }

    OrlantRender::applySettings (processor, parsed.options.settings);
    return processor.apvts.copyState().createXml();
}

// write-state OUT [renderer options...]: a state file as the processor saves it.
int writeState (const juce::StringArray& args)
{
    if (args.isEmpty())
        return fail ("usage: write-state OUT [renderer options...]");

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const auto xml = stateWithOptions (juce::StringArray (args.strings.begin() + 1, args.size() - 1));

    if (xml == nullptr)
        return 1;

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    return out.replaceWithData (state.getData(), state.getSize()) ? 0 : fail ("cannot write " + out.getFullPathName());
}

//==============================================================================
// write-settings --device NAME --rate R --block N [--loose-state] [renderer options...]
int writeSettings (const juce::StringArray& args)
{
    juce::String device = "system";
    int rate = 48000;
    int block = 1024;
    bool looseState = false;
    juce::StringArray paramArgs;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--device" && i + 1 < args.size())
            device = args[++i];
        else if (arg == "--rate" && i + 1 < args.size())
            rate = args[++i].getIntValue();
        else if (arg == "--block" && i + 1 < args.size())
            block = args[++i].getIntValue();
        else if (arg == "--loose-state")
            looseState = true;
        else
            paramArgs.add (arg);
    }

    auto stateXml = stateWithOptions (paramArgs);

    if (stateXml == nullptr)
        return 1;

    // A form the reader accepts but the writer never produces (root tag in lower case, children
    // reversed): after a save on quit the stored text must be the canonical one.
    if (looseState)
    {
        stateXml->setTagName (stateXml->getTagName().toLowerCase());

        juce::Array<juce::XmlElement*> children;

        for (auto* child : stateXml->getChildIterator())
            children.add (child);

        for (auto* child : children)
            stateXml->removeChildElement (child, false);

        for (int i = children.size(); --i >= 0;)
            stateXml->addChildElement (children[i]);
    }

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*stateXml, state);

    juce::XmlElement audioSetup ("DEVICESETUP");
    audioSetup.setAttribute ("deviceType", "JACK");
    audioSetup.setAttribute ("audioOutputDeviceName", device);
    audioSetup.setAttribute ("audioInputDeviceName", device);
    audioSetup.setAttribute ("audioDeviceRate", rate);
    audioSetup.setAttribute ("audioDeviceBufferSize", block);
    audioSetup.setAttribute ("audioDeviceInChans", "11");
    audioSetup.setAttribute ("audioDeviceOutChans", "11");

    auto settings = openSettings();
    settings->clear();
    settings->setValue (settingsKeyAudio, &audioSetup);
    settings->setValue (settingsKeyMute, false);
    settings->setValue (settingsKeyState, state.toBase64Encoding());

    if (! settings->save())
        return fail ("cannot write " + settings->getFile().getFullPathName());

    std::cout << settings->getFile().getFullPathName() << std::endl;
    return 0;
}

//==============================================================================
// A state as its XML spells it: "state.root TAG", "param ID VALUE" for every PARAM; then the
// session's memory as the processor reads it: "memory.preset NAME", "memory.preset.value ID VALUE",
// "memory.slot B" while B is in use, and "memory.other.sound ID VALUE", "memory.other.preset NAME",
// "memory.other.preset.value ID VALUE" for the slot not in use.
void printState (const juce::MemoryBlock& state)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr)
    {
        std::cout << "state unreadable" << std::endl;
        return;
    }

    std::cout << "state.root " << xml->getTagName() << "\n";

    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        std::cout << "param " << child->getStringAttribute ("id") << " " << child->getStringAttribute ("value") << "\n";

    const auto values = [] (const char* what, const SessionMemory::Values& v)
    {
        for (const auto& [id, value] : v)
            std::cout << what << " " << id << " " << juce::String (value, 6) << "\n";
    };

    const auto memory = SessionMemory::read (juce::ValueTree::fromXml (*xml));

    if (memory.preset.name.isNotEmpty())
        std::cout << "memory.preset " << memory.preset.name << "\n";

    values ("memory.preset.value", memory.preset.values);

    if (memory.slotBInUse)
        std::cout << "memory.slot B\n";

    if (memory.other)
    {
        values ("memory.other.sound", memory.other->sound);

        if (memory.other->preset.name.isNotEmpty())
            std::cout << "memory.other.preset " << memory.other->preset.name << "\n";

        values ("memory.other.preset.value", memory.other->preset.values);
    }

    std::cout << std::flush;
}

//==============================================================================
// read-settings: what the file holds, one "key value" line each; then the stored state as
// printState prints it.
int readSettings (const juce::StringArray&)
{
    auto settings = openSettings();
    const auto file = settings->getFile();

    if (! file.existsAsFile())
        return fail ("no settings file at " + file.getFullPathName());

    std::cout << "file " << file.getFullPathName() << "\n";

    for (const auto& key : settings->getAllProperties().getAllKeys())
        if (key != settingsKeyAudio)
            std::cout << "key " << key << " " << settings->getValue (key).replaceCharacters ("\r\n", "  ") << "\n";

    if (auto audio = settings->getXmlValue (settingsKeyAudio))
        std::cout << "audio.deviceType " << audio->getStringAttribute ("deviceType") << "\n";

    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (settings->getValue (settingsKeyState)) || state.isEmpty())
    {
        std::cout << "state none" << std::endl;
        return 0;
    }

    printState (state);
    return 0;
}

// read-state FILE: the state a file holds, as read-settings prints the stored one.
int readState (const juce::StringArray& args)
{
    juce::MemoryBlock state;

    if (args.size() != 1 || ! juce::File::getCurrentWorkingDirectory().getChildFile (args[0]).loadFileAsData (state))
        return fail ("usage: read-state FILE (a file that can be read)");

    printState (state);
    return 0;
}

//==============================================================================
// render FREQ AMP SECONDS RATE OUT: the tone, stereo, through a processor restored from the
// settings file's "filterState" the way the wrapper restores it; raw interleaved float32.
int render (const juce::StringArray& args)
{
    if (args.size() != 5)
        return fail ("usage: render FREQ AMP SECONDS RATE OUT");

    const auto rate = args[3].getDoubleValue();
    const auto numSamples = (int) (args[2].getDoubleValue() * rate);
    constexpr int blockSize = 1024;

    auto settings = openSettings();
    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (settings->getValue (settingsKeyState)) || state.isEmpty())
        return fail ("the settings file " + settings->getFile().getFullPathName() + " holds no filterState");

    VelmorSaturatorAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());

    OrlantRender::Options options;
    options.blockSize = blockSize;

    if (const auto prepared = OrlantRender::prepareProcessor (processor, options, rate, 2); prepared.failed())
        return fail (prepared.getErrorMessage());

    Tone tone (args[0].getDoubleValue(), rate, (float) args[1].getDoubleValue());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve ((size_t) numSamples * 2);

    for (int done = 0; done < numSamples; done += blockSize)
    {
        const auto n = juce::jmin (blockSize, numSamples - done);
        buffer.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const auto x = tone.next();
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        processor.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }

    processor.releaseResources();
    return writeRaw (juce::File::getCurrentWorkingDirectory().getChildFile (args[4]), out) ? 0 : fail ("cannot write " + args[4]);
}

//==============================================================================
// What the tool plays into the other client each cycle, and what it does with what comes back.
struct JackSignal
{
    static constexpr int numChannels = 2;

    virtual ~JackSignal() = default;
    virtual void play (float* const* outs, int numFrames) noexcept = 0;
    virtual void listen (const float* const* ins, int numFrames) noexcept = 0;
};

// Two JACK clients of the tool's own: one plays into another client's inputs, one listens to
// its outputs (NAME:play_N -> CLIENT:in_N, CLIENT:out_N -> NAME-rec:rec_N). Two clients keep the
// graph a chain without a loop: each cycle the server runs player, CLIENT and recorder in that
// order.
class JackPeer
{
public:
    ~JackPeer() { close(); }

    juce::Result open (const juce::String& name)
    {
        clientName = name;
        jack_status_t status {};
        player = jack_client_open (name.toRawUTF8(), JackNoStartServer, &status);
        recorder = player != nullptr ? jack_client_open ((name + "-rec").toRawUTF8(), JackNoStartServer, &status) : nullptr;

        if (player == nullptr || recorder == nullptr)
            return juce::Result::fail ("cannot open a JACK client (status 0x" + juce::String::toHexString ((int) status) + "): is jackd running?");

        for (int c = 0; c < JackSignal::numChannels; ++c)
        {
            const auto n = juce::String (c + 1);
            outPorts[c] = jack_port_register (player, ("play_" + n).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            inPorts[c] = jack_port_register (recorder, ("rec_" + n).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

            if (outPorts[c] == nullptr || inPorts[c] == nullptr)
                return juce::Result::fail ("cannot register JACK ports");
        }

        return juce::Result::ok();
    }

    // What the clients play and hear once they are active (from connect() on).
    void use (JackSignal& signalToRun) { signal = &signalToRun; }

    double getSampleRate() const { return (double) jack_get_sample_rate (player); }
    int getXruns() const { return xruns.load(); }

    // Connects once the target is ready, then waits until its outputs carry sound. Each step
    // waits for what a busy machine can delay by as long as it likes:
    // - JACK shows a client's ports as soon as they are registered, but refuses connections
    //   until the client is activated, which JUCE's device does later, in open();
    // - JUCE's device then connects its ports to the server's own and works out which of its
    //   channels are live from the connections it can see; JACK publishes a new connection
    //   only at a later cycle, so connecting before the device's own connections show could
    //   let the device take our channels for dead;
    // - JUCE's standalone wrapper unmutes the input only once its message loop runs.
    // The tool's clients join the graph only then: while the target starts, a loaded server
    // now and then leaves a newly activated client triggered but never run, which stalls the
    // whole graph (and with it the publishing of connections).
    juce::Result connect (const juce::String& target, double waitSeconds)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitSeconds * 1000.0;
        const auto within = " within " + juce::String (waitSeconds) + " s";

        if (! waitFor (deadline, [&]
                       { return forAllTargetPorts (target, [] (auto* port)
                                                   { return port != nullptr; }); }))
            return juce::Result::fail ("JACK client '" + target + "' did not show ports in_1, in_2, out_1, out_2" + within);

        if (! waitFor (deadline, [&]
                       { return forAllTargetPorts (target, [] (auto* port)
                                                   { return jack_port_connected (port) > 0; }); }))
            return juce::Result::fail ("JACK client '" + target + "' did not connect its ports to the server's" + within + " (did it open its device?)");

        if (const auto activated = activate(); activated.failed())
            return activated;

        if (! plugIn (target, deadline))
            return juce::Result::fail ("cannot connect to " + target + "'s channels" + within + " (is the client active?)");

        // Sound on every channel for a few cycles in a row. When the graph stalls all the same
        // (see above), the tool's own clients start anew, with new connections.
        for (;;)
        {
            const auto cyclesBefore = cycles.load();
            const auto soundingBefore = soundingCycles.load();
            const auto patience = juce::jmin (deadline, juce::Time::getMillisecondCounterHiRes() + 3000.0);

            if (waitFor (patience, [this]
                         { return cycles.load() - lastSilentCycle.load() >= 4; }))
                return juce::Result::ok();

            if (patience >= deadline)
                return juce::Result::fail (target + "'s outputs stayed silent" + within + " of connecting (input muted, or channels left dead?): " + juce::String (soundingCycles.load() - soundingBefore) + " of " + juce::String (cycles.load() - cyclesBefore) + " cycles of the last try carried sound on every channel, after " + juce::String (restarts) + " fresh starts");

            if (const auto reopened = reopen(); reopened.failed())
                return reopened;

            if (! plugIn (target, deadline))
                return juce::Result::fail ("cannot connect to " + target + "'s channels again" + within);
        }
    }

    // Starts the tool's clients anew and connects them again, as after a stall.
    juce::Result startAnew (const juce::String& target, double waitSeconds)
    {
        ++restarts;
        close();

        if (const auto opened = open (clientName); opened.failed())
            return opened;

        return connect (target, waitSeconds);
    }

    // How often the tool's clients had to start anew.
    int getRestarts() const { return restarts; }

    // Whether all four connections are in place (a device restart drops them).
    bool isConnected (const juce::String& target) const
    {
        for (int c = 0; c < JackSignal::numChannels; ++c)
        {
            const auto [in, out] = targetPorts (target, c);

            if (! jack_port_connected_to (outPorts[c], in.toRawUTF8()) || ! jack_port_connected_to (inPorts[c], out.toRawUTF8()))
                return false;
        }

        return true;
    }

private:
    juce::Result activate()
    {
        jack_set_process_callback (player, playCycle, this);
        jack_set_process_callback (recorder, listenCycle, this);
        jack_set_xrun_callback (recorder, xrun, this);

        if (jack_activate (recorder) != 0 || jack_activate (player) != 0)
            return juce::Result::fail ("cannot activate the JACK clients");

        return juce::Result::ok();
    }

    // Asks for each connection until the server takes it (or has it already), then waits until
    // all show; the server refuses while the target is not active yet.
    bool plugIn (const juce::String& target, double deadline)
    {
        bool asked[2][JackSignal::numChannels] {};

        return waitFor (deadline,
                        [&]
                        {
                            for (int c = 0; c < JackSignal::numChannels; ++c)
                            {
                                const auto [in, out] = targetPorts (target, c);
                                const auto taken = [] (int result)
                                { return result == 0 || result == EEXIST; };

                                if (! asked[0][c])
                                    asked[0][c] = taken (jack_connect (player, jack_port_name (outPorts[c]), in.toRawUTF8()));

                                if (! asked[1][c])
                                    asked[1][c] = taken (jack_connect (recorder, out.toRawUTF8(), jack_port_name (inPorts[c])));
                            }

                            return isConnected (target);
                        });
    }

    juce::Result reopen()
    {
        ++restarts;
        close();

        if (const auto opened = open (clientName); opened.failed())
            return opened;

        return activate();
    }

    void close()
    {
        for (auto** client : { &player, &recorder })
        {
            if (*client != nullptr)
            {
                jack_deactivate (*client);
                jack_client_close (*client);
                *client = nullptr;
            }
        }
    }

    static std::pair<juce::String, juce::String> targetPorts (const juce::String& target, int channel)
    {
        const auto n = juce::String (channel + 1);
        return { target + ":in_" + n, target + ":out_" + n };
    }

    template <typename Predicate>
    bool forAllTargetPorts (const juce::String& target, Predicate&& predicate) const
    {
        for (auto name : { "in_1", "in_2", "out_1", "out_2" })
            if (! predicate (jack_port_by_name (player, (target + ":" + name).toRawUTF8())))
                return false;

        return true;
    }

    template <typename Condition>
    static bool waitFor (double deadline, Condition&& condition)
    {
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return true;
    }

    static int playCycle (jack_nframes_t numFrames, void* arg)
    {
        auto& self = *static_cast<JackPeer*> (arg);
        float* outs[JackSignal::numChannels];

        for (int c = 0; c < JackSignal::numChannels; ++c)
            outs[c] = static_cast<float*> (jack_port_get_buffer (self.outPorts[c], numFrames));

        self.signal->play (outs, (int) numFrames);
        return 0;
    }

    static int listenCycle (jack_nframes_t numFrames, void* arg)
    {
        auto& self = *static_cast<JackPeer*> (arg);
        const float* ins[JackSignal::numChannels];

        for (int c = 0; c < JackSignal::numChannels; ++c)
            ins[c] = static_cast<const float*> (jack_port_get_buffer (self.inPorts[c], numFrames));

        // Whether every channel coming back carries sound this cycle.
        auto sounding = true;

        for (auto* in : ins)
            sounding = sounding && juce::FloatVectorOperations::findMaximum (in, (int) numFrames) - juce::FloatVectorOperations::findMinimum (in, (int) numFrames) > soundThreshold;

        const auto cycle = self.cycles.load() + 1;

        if (! sounding)
            self.lastSilentCycle.store (cycle);
        else
            self.soundingCycles.store (self.soundingCycles.load() + 1);

        self.cycles.store (cycle);
        self.signal->listen (ins, (int) numFrames);
        return 0;
    }

    static int xrun (void* arg)
    {
        ++static_cast<JackPeer*> (arg)->xruns;
        return 0;
    }

    static constexpr float soundThreshold = 1.0e-3f;

    JackSignal* signal = nullptr;
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* outPorts[JackSignal::numChannels] {};
    jack_port_t* inPorts[JackSignal::numChannels] {};
    std::atomic<int> xruns { 0 };
    std::atomic<juce::int64> cycles { 0 }, lastSilentCycle { 0 }, soundingCycles { 0 };
    juce::String clientName;
    int restarts = 0;
};

// Plays the tone on both channels; records once asked to.
struct ToneRecorder : JackSignal
{
    ToneRecorder (Tone toneToPlay, int capacityInFrames)
        : tone (toneToPlay), recording ((size_t) capacityInFrames * numChannels), capacity (capacityInFrames)
    {
    }

    void play (float* const* outs, int numFrames) noexcept override
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const auto x = tone.next();

            for (int c = 0; c < numChannels; ++c)
                outs[c][i] = x;
        }
    }

    void listen (const float* const* ins, int numFrames) noexcept override
    {
        if (! recordRequested.load())
            return;

        auto done = recorded.load();

        for (int i = 0; i < numFrames && done < capacity; ++i, ++done)
            for (int c = 0; c < numChannels; ++c)
                recording[(size_t) done * numChannels + (size_t) c] = ins[c][i];

        recorded.store (done);
    }

    Tone tone;
    std::vector<float> recording;
    const int capacity;
    std::atomic<bool> recordRequested { false };
    std::atomic<int> recorded { 0 };
};

// Whether a stretch of interleaved frames repeats with the given period, as the steady output of
// an effect fed a steady tone does. A JACK cycle that came late (and was dropped or played twice
// on the way) breaks that.
bool isSteady (const float* frames, int numFrames, int period)
{
    constexpr float tolerance = 1.0e-3f;
    const auto step = (size_t) period * JackSignal::numChannels;

    for (auto i = step; i < (size_t) numFrames * JackSignal::numChannels; ++i)
        if (std::abs (frames[i] - frames[i - step]) > tolerance)
            return false;

    return true;
}

// play-record CLIENT FREQ AMP SETTLE SECONDS WAIT OUT: waits up to WAIT seconds for CLIENT to
// take connections at in_1/in_2/out_1/out_2 and pass sound, plays SETTLE seconds, then records
// until it has SECONDS seconds in windows of 0.1 s that came back steady: a busy machine makes
// the server drop cycles now and then, and the windows those spoil are left out (the rate must
// be a whole multiple of FREQ).
int playRecord (const juce::StringArray& args)
{
    if (args.size() != 7)
        return fail ("usage: play-record CLIENT FREQ AMP SETTLE SECONDS WAIT OUT");

    const auto target = args[0];
    const auto frequency = args[1].getDoubleValue();
    const auto settle = args[3].getDoubleValue();
    const auto seconds = args[4].getDoubleValue();
    const auto wait = args[5].getDoubleValue();
    constexpr double mostSpoilt = 10.0; // record at most this many times SECONDS

    std::optional<ToneRecorder> signal; // outlives the peer, whose callback uses it
    JackPeer peer;

    if (const auto opened = peer.open ("orlant-e2e"); opened.failed())
        return fail (opened.getErrorMessage());

    const auto rate = peer.getSampleRate();
    const auto period = juce::roundToInt (rate / frequency);
    const auto window = juce::roundToInt (rate / 10.0);
    const auto wanted = juce::roundToInt (seconds * 10.0);

    if (frequency <= 0.0 || std::abs (period * frequency - rate) > 1.0e-6 || window % period != 0)
        return fail ("the server's rate " + juce::String (rate) + " is no whole multiple of " + args[1]);

    auto& recorder = signal.emplace (Tone (frequency, rate, (float) args[2].getDoubleValue()), (int) (mostSpoilt * wanted * window));

    peer.use (recorder);

    if (const auto connected = peer.connect (target, wait); connected.failed())
        return fail (connected.getErrorMessage());

    std::this_thread::sleep_for (std::chrono::milliseconds ((int) (settle * 1000.0)));
    recorder.recordRequested = true;

    std::vector<float> kept;
    int scanned = 0;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + (2.0 * mostSpoilt * seconds + 10.0) * 1000.0;

    while ((int) kept.size() < wanted * window * JackSignal::numChannels)
    {
        const auto complete = recorder.recorded.load() / window;

        if (scanned == complete)
        {
            if (recorder.recorded.load() >= recorder.capacity)
            {
                // Everything that came back, for a look at what broke the windows.
                const auto all = args[6] + ".unsteady";
                writeRaw (juce::File::getCurrentWorkingDirectory().getChildFile (all), recorder.recording);

                return fail ("only " + juce::String (kept.size() / (size_t) (window * JackSignal::numChannels)) + " of " + juce::String (scanned) + " windows of 0.1 s came back steady; " + juce::String (peer.getXruns()) + " xruns: the machine is too busy for the server, or the output is not steady (all of it is in " + all + ")");
            }

            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return fail ("JACK recorded only " + juce::String (recorder.recorded.load()) + " samples in " + juce::String (2.0 * mostSpoilt * seconds + 10.0) + " s: the server stalled");

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            continue;
        }

        const auto* frames = recorder.recording.data() + (size_t) scanned * (size_t) window * JackSignal::numChannels;

        if (isSteady (frames, window, period))
            kept.insert (kept.end(), frames, frames + (size_t) window * JackSignal::numChannels);

        ++scanned;
    }

    if (! peer.isConnected (target))
        return fail ("the connections to " + target + " were dropped while recording (did it restart its device?)");

    if (! writeRaw (juce::File::getCurrentWorkingDirectory().getChildFile (args[6]), kept))
        return fail ("cannot write " + args[6]);

    std::cout << "rate " << rate << "\nxruns " << peer.getXruns() << "\nspoilt windows " << scanned - wanted << "\nrestarts "
              << peer.getRestarts() << std::endl;
    return 0;
}

// Plays white noise, independent on each channel, and measures what comes back in windows of
// 0.1 s once asked to: non-finite samples, windows where a channel falls silent, the quietest
// window and the peak.
struct NoiseMeter : JackSignal
{
    static constexpr float silence = 1.0e-3f; // -60 dBFS RMS

    NoiseMeter (float amplitudeToUse, double sampleRate)
        : amplitude (amplitudeToUse), windowLength (juce::jmax (1, (int) (sampleRate / 10.0)))
    {
    }

    void play (float* const* outs, int numFrames) noexcept override
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                outs[c][i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
    }

    void listen (const float* const* ins, int numFrames) noexcept override
    {
        if (! measuring.load())
            return;

        for (int i = 0; i < numFrames; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const auto x = ins[c][i];

                if (! std::isfinite (x))
                {
                    ++nonFinite;
                    continue;
                }

                sumSquares[c] += (double) x * x;

                if (std::abs (x) > peak.load (std::memory_order_relaxed))
                    peak.store (std::abs (x), std::memory_order_relaxed);
            }

            if (++windowFill == windowLength)
                closeWindow();
        }
    }

    void closeWindow() noexcept
    {
        auto lowest = 1.0e9f;

        for (auto& sum : sumSquares)
        {
            lowest = juce::jmin (lowest, (float) std::sqrt (sum / windowLength));
            sum = 0.0;
        }

        if (lowest < silence)
            ++silentWindows;

        if (lowest < quietest.load (std::memory_order_relaxed))
            quietest.store (lowest, std::memory_order_relaxed);

        windowFill = 0;
        ++windows;
    }

    const float amplitude;
    const int windowLength;
    juce::Random random { 1 };
    double sumSquares[numChannels] {};
    int windowFill = 0;

    std::atomic<bool> measuring { false };
    std::atomic<juce::int64> windows { 0 }, silentWindows { 0 }, nonFinite { 0 };
    std::atomic<float> quietest { 1.0e9f }, peak { 0.0f };
};

// soak CLIENT SECONDS WAIT AMP: plays noise into CLIENT (connected as play-record does) for
// SECONDS seconds after one second of settling, and measures what it plays back. Prints a
// progress line every ten seconds and the figures at the end; fails when the output was ever
// non-finite or silent, or the connections were dropped.
int soak (const juce::StringArray& args)
{
    if (args.size() != 4)
        return fail ("usage: soak CLIENT SECONDS WAIT AMP");

    const auto target = args[0];
    const auto seconds = args[1].getDoubleValue();

    std::optional<NoiseMeter> signal; // outlives the peer, whose callback uses it
    JackPeer peer;

    if (const auto opened = peer.open ("orlant-soak"); opened.failed())
        return fail (opened.getErrorMessage());

    auto& meter = signal.emplace ((float) args[3].getDoubleValue(), peer.getSampleRate());

    peer.use (meter);

    if (const auto connected = peer.connect (target, args[2].getDoubleValue()); connected.failed())
        return fail (connected.getErrorMessage());

    std::this_thread::sleep_for (std::chrono::seconds (1));
    meter.measuring = true;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto nextReport = start + 10000.0;
    int drops = 0, stalls = 0;
    auto wasConnected = true;
    auto lastWindows = meter.windows.load();
    auto lastWindowTime = start;
    auto longestGap = 0.0;

    for (auto now = start; now < start + seconds * 1000.0; now = juce::Time::getMillisecondCounterHiRes())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (500));

        const auto connected = peer.isConnected (target);
        drops += wasConnected && ! connected ? 1 : 0;
        wasConnected = connected;

        // No window closed for three seconds: a client of the graph is left triggered but never
        // run (see JackPeer::connect); the meter's clients start anew.
        if (meter.windows.load() != lastWindows)
        {
            lastWindows = meter.windows.load();
            lastWindowTime = now;
        }
        else if (now - lastWindowTime > 3000.0)
        {
            ++stalls;

            if (const auto restarted = peer.startAnew (target, args[2].getDoubleValue()); restarted.failed())
                return fail ("after a stall: " + restarted.getErrorMessage());

            lastWindowTime = juce::Time::getMillisecondCounterHiRes();
        }

        longestGap = juce::jmax (longestGap, now - lastWindowTime);

        if (now >= nextReport)
        {
            std::cout << "progress " << juce::roundToInt ((now - start) / 1000.0) << " s, windows " << meter.windows.load()
                      << ", silent " << meter.silentWindows.load() << ", non-finite " << meter.nonFinite.load() << ", xruns "
                      << peer.getXruns() << std::endl;
            nextReport += 10000.0;
        }
    }

    meter.measuring = false;
    const auto db = [] (float x)
    { return juce::String (juce::Decibels::gainToDecibels (x, -200.0f), 1); };

    std::cout << "windows " << meter.windows.load() << "\nsilent " << meter.silentWindows.load() << "\nnonfinite "
              << meter.nonFinite.load() << "\nquietest_db " << db (meter.quietest.load()) << "\npeak_db " << db (meter.peak.load())
              << "\nxruns " << peer.getXruns() << "\ndrops " << drops << "\nrestarts " << peer.getRestarts() << "\nstalls " << stalls
              << "\nlongest_gap_s " << juce::String (longestGap / 1000.0, 1) << std::endl;

    if (meter.windows.load() == 0 || meter.silentWindows.load() > 0 || meter.nonFinite.load() > 0 || drops > 0)
        return fail ("the output of " + target + " was silent, non-finite or cut off (figures above)");

    return 0;
}

//==============================================================================
// close-window TITLE WAIT: sends WM_DELETE_WINDOW to the top-level window titled TITLE, as a
// window manager's close button does (bare Xvfb has no window manager).
bool hasTitle (Display* display, Window window, const juce::String& title)
{
    // The title may be STRING or UTF8_STRING: compare the bytes.
    XTextProperty name {};

    if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
        return false;

    const auto matches = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems) == title;
    XFree (name.value);
    return matches;
}

bool acceptsDelete (Display* display, Window window, Atom deleteAtom)
{
    Atom* protocols = nullptr;
    int count = 0;

    if (XGetWMProtocols (display, window, &protocols, &count) == 0)
        return false;

    const auto found = std::find (protocols, protocols + count, deleteAtom) != protocols + count;
    XFree (protocols);
    return found;
}

Window findWindow (Display* display, Window window, const juce::String& title, Atom deleteAtom, bool& sawTitle)
{
    if (hasTitle (display, window, title))
    {
        sawTitle = true;

        if (acceptsDelete (display, window, deleteAtom))
            return window;
    }

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    Window found = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren && found == 0; ++i)
            found = findWindow (display, children[i], title, deleteAtom, sawTitle);

        if (children != nullptr)
            XFree (children);
    }

    return found;
}

Display* openDisplay()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        fail ("cannot open the X display '" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) + "'");

    return display;
}

// wm-atoms: JUCE announces WM_DELETE_WINDOW only when the display already knows that atom, which
// a window manager sees to; bare Xvfb (started with -noreset) gets the atoms from here instead.
int internWindowManagerAtoms (const juce::StringArray&)
{
    auto* display = openDisplay();

    if (display == nullptr)
        return 1;

    for (auto name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
        XInternAtom (display, name, False);

    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}

int closeWindow (const juce::StringArray& args)
{
    if (args.size() != 2)
        return fail ("usage: close-window TITLE WAIT");

    auto* display = openDisplay();

    if (display == nullptr)
        return 1;

    const auto protocolsAtom = XInternAtom (display, "WM_PROTOCOLS", False);
    const auto deleteAtom = XInternAtom (display, "WM_DELETE_WINDOW", False);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + args[1].getDoubleValue() * 1000.0;
    Window window = 0;
    bool sawTitle = false;

    while ((window = findWindow (display, DefaultRootWindow (display), args[0], deleteAtom, sawTitle)) == 0)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            XCloseDisplay (display);
            return fail (sawTitle ? "the window titled '" + args[0] + "' does not accept WM_DELETE_WINDOW (were the window manager's atoms interned before it opened?)"
                                  : "no window titled '" + args[0] + "' appeared within " + args[1] + " s");
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocolsAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteAtom;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
//==============================================================================
// editor-layout: where the editor puts its controls, at 1x in the extended view, in its own
// pixels: "button ID X Y" for each button with a component ID (the preset bar's, the prompt's),
// "slider ID X Y" for each control of a parameter, at its centre.
int editorLayout (const juce::StringArray&)
{
    VelmorSaturatorAudioProcessor processor (VelmorSaturatorAudioProcessorEditor::create);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (400, 545);

    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            const auto centre = editor->getLocalArea (child, child->getLocalBounds()).getCentre();

            if (auto* slider = dynamic_cast<ValueSlider*> (child))
                std::cout << "slider " << slider->getRow().id << " " << centre.x << " " << centre.y << "\n";
            else if (dynamic_cast<juce::Button*> (child) != nullptr && child->getComponentID().isNotEmpty())
                std::cout << "button " << child->getComponentID() << " " << centre.x << " " << centre.y << "\n";

            visit (*child);
        }
    };

    visit (*editor);
    std::cout << std::flush;
    return 0;
}

//==============================================================================
// menu-geometry WAIT: the screen rectangle "X Y WIDTH HEIGHT" of the popup menu the application
// shows (JUCE's menus are mapped override-redirect windows of their own), once one appears.
bool isMappedPopup (Display* display, Window window, XWindowAttributes& attributes)
{
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.override_redirect && attributes.map_state == IsViewable && attributes.width > 20 && attributes.height > 20;
}

int menuGeometry (const juce::StringArray& args)
{
    if (args.size() != 1)
        return fail ("usage: menu-geometry WAIT");

    auto* display = openDisplay();

    if (display == nullptr)
        return 1;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + args[0].getDoubleValue() * 1000.0;

    for (;;)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        std::optional<XWindowAttributes> found;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &numChildren) != 0)
        {
            XWindowAttributes attributes {};

            for (unsigned int i = 0; i < numChildren; ++i)
                if (isMappedPopup (display, children[i], attributes))
                    found = attributes;

            if (children != nullptr)
                XFree (children);
        }

        if (found)
        {
            std::cout << found->x << " " << found->y << " " << found->width << " " << found->height << std::endl;
            XCloseDisplay (display);
            return 0;
        }

        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            XCloseDisplay (display);
            return fail ("no popup menu appeared within " + args[0] + " s");
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

//==============================================================================
// render-preset FILE: the preset file as each format's host plays it: through the built VST3
// (JUCE's hosting, the file's bytes as the component state) and the built CLAP (our own host,
// the bytes as the state stream), beside a processor that reads the file, all at 48 kHz in blocks
// of 512 from the same input. Prints each one's largest difference from the processor and fails
// when one is above 1e-6, when a host refuses the state, or when the preset sounds no different
// from the defaults (it was not taken).
int renderPreset (const juce::StringArray& args)
{
    juce::MemoryBlock state;

    if (args.size() != 1 || ! juce::File::getCurrentWorkingDirectory().getChildFile (args[0]).loadFileAsData (state))
        return fail ("usage: render-preset FILE (a file that can be read)");

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int frames = 48000;

    juce::AudioBuffer<float> input (2, frames);
    juce::Random random (29);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            input.setSample (c, i, 0.5f * std::sin (0.031f * (float) i * (float) (c + 1)) + 0.1f * (random.nextFloat() - 0.5f));

    const auto inBlocks = [&] (juce::AudioProcessor& processor)
    {
        auto buffer = input;
        juce::MidiBuffer midi;

        for (int start = 0; start < frames; start += block)
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, start, juce::jmin (block, frames - start));
            processor.processBlock (part, midi);
        }

        return buffer;
    };

    const auto processorRender = [&] (const juce::MemoryBlock* withState)
    {
        VelmorSaturatorAudioProcessor processor;

        if (withState != nullptr)
            processor.setStateInformation (withState->getData(), (int) withState->getSize());

        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        return inBlocks (processor);
    };

    const auto largestDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto worst = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return worst;
    };

    const auto reference = processorRender (&state);
    const auto fromDefaults = largestDifference (reference, processorRender (nullptr));

    BundleHost vst3Host ("VST3");
    auto vst3 = vst3Host.error.isEmpty() ? vst3Host.load (rate, block) : nullptr;

    if (vst3 == nullptr)
        return fail ("the VST3 does not load: " + vst3Host.error);

    giveProcessorState (*vst3, state);
    vst3->prepareToPlay (rate, block);
    const auto vst3Difference = largestDifference (inBlocks (*vst3), reference);
    vst3->releaseResources();

#if defined(ORLANT_CLAP_FILE)
    claphost::Library library (ORLANT_CLAP_FILE);
    claphost::Host host;
    claphost::Instance clap (library, host, ORLANT_CLAP_ID);

    if (! library.ok() || ! clap.ok())
        return fail ("the CLAP does not load: " + juce::String (library.error() + clap.error()));

    const auto* bytes = static_cast<const uint8_t*> (state.getData());

    if (! clap.load (std::vector<uint8_t> (bytes, bytes + state.getSize())) || ! clap.activate (rate, 1, block))
        return fail ("the CLAP refuses the preset's state");

    claphost::Planar planar (2);

    for (int c = 0; c < 2; ++c)
        planar[(size_t) c].assign (input.getReadPointer (c), input.getReadPointer (c) + frames);

    const auto rendered = clap.render (planar, { (uint32_t) block });
    juce::AudioBuffer<float> clapOut (2, frames);

    for (int c = 0; c < 2 && ! rendered.failed; ++c)
        clapOut.copyFrom (c, 0, rendered.output[(size_t) c].data(), frames);

    const auto clapDifference = rendered.failed ? INFINITY : largestDifference (clapOut, reference);
    clap.deactivate();
#else
    const auto clapDifference = 0.0f; // no ORLANT.clap in this build (no CLAP headers)
#endif

    std::cout << "from defaults " << fromDefaults << "\nvst3 " << vst3Difference << "\nclap " << clapDifference << std::endl;

    if (fromDefaults < 1.0e-3f)
        return fail ("the preset sounds as the defaults do: its state was not taken");

    return vst3Difference <= 1.0e-6f && clapDifference <= 1.0e-6f ? 0 : fail ("a format plays the preset otherwise than the processor (figures above)");
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (int i = 2; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const juce::String command = argc > 1 ? argv[1] : "";

    // Every command, by the name it is called with.
    const std::pair<const char*, int (*) (const juce::StringArray&)> commands[] {
        { "write-settings", writeSettings },
        { "read-settings", readSettings },
        { "write-state", writeState },
        { "read-state", readState },
        { "render", render },
        { "render-preset", renderPreset },
        { "play-record", playRecord },
        { "soak", soak },
        { "wm-atoms", internWindowManagerAtoms },
        { "close-window", closeWindow },
        { "menu-geometry", menuGeometry },
        { "editor-layout", editorLayout },
    };

    juce::StringArray names;

    for (const auto& [name, run] : commands)
    {
        if (command == name)
            return run (args);

        names.add (name);
    }

    return fail ("usage: orlant-e2e-tool " + names.joinIntoString ("|") + " ...");
}
