/*
 * Turns the C calls of a CLAP host into calls on one juce::AudioProcessor. The host calls function
 * pointers in clap_plugin_t or in the extension tables; those that need the instance find it
 * through plugin_data, and most then work on its Core, which init makes and destroy takes down.
 * Between activate and deactivate, process sends editor changes to the host, copies the input to
 * the output and runs the processor on it in place, stretch by stretch between parameter events.
 * Preparing, releasing, saving and loading hold JUCE's message manager lock; process itself takes
 * none.
 */
#include "formats/clap/ClapPlugin.h"
#include "formats/PluginFactory.h"

#include "formats/clap/ClapAudioPorts.h"
#include "formats/clap/ClapEditorChanges.h"
#include "formats/clap/ClapEventSplitter.h"
#include "formats/clap/ClapGui.h"
#include "formats/clap/ClapLatency.h"
#include "formats/clap/ClapMessageLoop.h"
#include "formats/clap/ClapParameters.h"
#include "formats/clap/ClapState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// JUCE's plugin factory function: the processor every format makes.

// The processor and what speaks for it. Built and taken down under JUCE's message manager lock,
// since JUCE's thread may be another one (see ClapMessageLoop).
struct ClapPlugin::Core
{
    explicit Core (const ClapHostAccess& host)
        : processor (createPluginFilter()),
          parameters (*processor),
          editorChanges (*processor, parameters, host),
          latency (*processor, host),
          gui (*processor, host)
    {
    }

    // Owns what createPluginFilter returns. It is declared first so that it is built before, and
    // destroyed after, the members that are given a reference to it; editorChanges also needs
    // parameters to be built already.
    std::unique_ptr<juce::AudioProcessor> processor;
    ClapParameters parameters;
    ClapEditorChanges editorChanges;
    ClapLatency latency;
    ClapGui gui;
    // Kept as a member because processBlock takes its MIDI buffer by reference: every stretch is
    // given this same one.
    juce::MidiBuffer midi; // the processor takes no MIDI: always empty
};

// Everything init makes, in the order it is made: JUCE, its message loop, then the processor.
struct ClapPlugin::Parts
{
    explicit Parts (const ClapHostAccess& host)
        : loop (host)
    {
        // The lock needs a running JUCE, which the juce member has started by now: members are
        // built before this body runs.
        const juce::MessageManagerLock lock;
        core = std::make_unique<Core> (host);
    }

    ~Parts()
    {
        // The Core is destroyed by hand because the lock ends with this body, while the members
        // are destroyed only after it.
        const juce::MessageManagerLock lock;
        core.reset();
    }

    // Must stay the first member: destruction runs in reverse, so JUCE shuts down only once the
    // loop and the Core are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    ClapMessageLoop loop;
    std::unique_ptr<Core> core;
};

// The C side: every function pointer the host calls, each handing over to the instance.
struct ClapPluginCallbacks
{
    static ClapPlugin& self (const clap_plugin_t* plugin) noexcept { return ClapPlugin::from (plugin); }

    // Checks the thread before it looks up the Core, so only main-thread callbacks may use it;
    // params.flush, which can come on either thread, goes through self instead. The result is null
    // until init has run, and each caller has to test for that.
    static ClapPlugin::Core* core (const clap_plugin_t* plugin, const char* function) noexcept
    {
        auto& instance = self (plugin);
        instance.host().expectMainThread (function);
        return instance.core();
    }

    // Lambdas without captures convert to plain C function pointers, so the instance can only be
    // reached through plugin_data. This struct is a friend of ClapPlugin, which lets them call its
    // private methods.
    static void fill (clap_plugin_t& plugin) noexcept
    {
        plugin.init = [] (const clap_plugin_t* p)
        { return self (p).init(); };
        // The instance deletes itself in this call, so nothing may touch p afterwards.
        plugin.destroy = [] (const clap_plugin_t* p)
        { self (p).destroy(); };
        plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
        { return self (p).activate (rate, minFrames, maxFrames); };
        plugin.deactivate = [] (const clap_plugin_t* p)
        { self (p).deactivate(); };
        plugin.start_processing = [] (const clap_plugin_t* p)
        { return self (p).startProcessing(); };
        plugin.stop_processing = [] (const clap_plugin_t* p)
        { self (p).stopProcessing(); };
        plugin.reset = [] (const clap_plugin_t* p)
        { self (p).reset(); };
        plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
        {
            // A null block is turned away here because ClapPlugin::process takes a reference.
            return process != nullptr ? self (p).process (*process) : CLAP_PROCESS_ERROR;
        };
        plugin.get_extension = [] (const clap_plugin_t*, const char* id)
        { return ClapPlugin::getExtension (id); };
        // There is no work to do here, but the pointer is set so that the host has something to
        // call.
        plugin.on_main_thread = [] (const clap_plugin_t*) {};
    }
};

namespace
{
// Each extension table is filled by position, so the lambdas must keep the field order of CLAP's
// struct: here count, get_info, get_value, value_to_text, text_to_value and flush. The tables have
// static storage, so the pointers getExtension hands out stay valid while the library is loaded.
constexpr clap_plugin_params_t paramsExtension {
    [] (const clap_plugin_t* p) -> uint32_t
    {
        const auto* c = ClapPluginCallbacks::core (p, "params.count");
        return c != nullptr ? c->parameters.count() : 0;
    },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        const auto* c = ClapPluginCallbacks::core (p, "params.get_info");
        return c != nullptr && info != nullptr && c->parameters.getInfo (index, *info);
    },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    {
        const auto* c = ClapPluginCallbacks::core (p, "params.get_value");
        return c != nullptr && value != nullptr && c->parameters.getValue (id, *value);
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
    {
        const auto* c = ClapPluginCallbacks::core (p, "params.value_to_text");
        return c != nullptr && c->parameters.valueToText (id, value, display, size);
    },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    {
        const auto* c = ClapPluginCallbacks::core (p, "params.text_to_value");
        return c != nullptr && value != nullptr && c->parameters.textToValue (id, display, *value);
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        // On the audio thread while active, on the main thread otherwise; never beside process.
        auto& instance = ClapPluginCallbacks::self (p);
        auto* c = instance.core();

        if (c == nullptr)
            return;

        const auto side = instance.isActive() ? ClapParameters::Side::audio : ClapParameters::Side::main;

        if (instance.isActive())
            instance.host().expectAudioThread ("params.flush");
        else
            instance.host().expectMainThread ("params.flush");

        // Editor changes go out before the host's events are applied, the same order as in
        // process.
        c->editorChanges.send (out);
        // Lives to the end of the call, so every event below is applied while it is in scope and
        // the send above stays outside it.
        const ClapParameters::ScopedHostChange fromHost (c->parameters, side);
        // A flush has no audio: the block is zero frames long and the stretch callback does
        // nothing, so only the events count.
        ClapEventSplitter::forEachStretch (
            in, 0, 0, [c] (const clap_event_header_t& event)
            { c->parameters.apply (event); },
            [] (uint32_t, uint32_t) {});
    }
};

constexpr clap_plugin_state_t stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        auto* c = ClapPluginCallbacks::core (p, "state.save");
        // Held for the whole save, so JUCE's message thread dispatches nothing while the state is
        // collected and written.
        const juce::MessageManagerLock lock;
        return c != nullptr && ClapState::save (*c->processor, stream);
    },
    [] (const clap_plugin_t* p, const clap_istream_t* stream)
    {
        auto* c = ClapPluginCallbacks::core (p, "state.load");

        if (c == nullptr)
            return false;

        // The inner scope ends the lock and the host change before the host is told to rescan, so
        // a host that asks for values straight away finds neither still in force.
        bool loaded = false;
        {
            const juce::MessageManagerLock lock;
            const ClapParameters::ScopedHostChange fromHost (c->parameters, ClapParameters::Side::main);
            loaded = ClapState::load (*c->processor, stream);
        }

        // The host did not make these changes itself: it reads the new values again.
        if (loaded)
            ClapPluginCallbacks::self (p).host().rescanParameterValues();

        return loaded;
    }
};

// The answers come from ClapAudioPorts alone and not from the processor, so they are the same
// before and after init.
constexpr clap_plugin_audio_ports_t audioPortsExtension {
    [] (const clap_plugin_t* p, bool isInput)
    {
        ClapPluginCallbacks::self (p).host().expectMainThread ("audio_ports.count");
        return ClapAudioPorts::count (isInput);
    },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        ClapPluginCallbacks::self (p).host().expectMainThread ("audio_ports.get");
        return info != nullptr && ClapAudioPorts::get (index, isInput, *info);
    }
};

constexpr clap_plugin_latency_t latencyExtension {
    [] (const clap_plugin_t* p) -> uint32_t
    {
        const auto* c = ClapPluginCallbacks::core (p, "latency.get");
        return c != nullptr ? c->latency.get() : 0;
    }
};

// The first two entries need no instance and so check no thread. The two that do nothing stand at
// set_transient, which answers false, and suggest_title.
constexpr clap_plugin_gui_t guiExtension {
    [] (const clap_plugin_t*, const char* api, bool isFloating)
    { return ClapGui::isApiSupported (api, isFloating); },
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    { return ClapGui::preferredApi (api, isFloating); },
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.create");

        if (c == nullptr || ! c->gui.create (api, isFloating))
            return false;

        const juce::MessageManagerLock lock;
        // Done here as well as in activate, since a host may open the editor on a plugin that is
        // not active.
        c->parameters.prepareListeners();
        return true;
    },
    [] (const clap_plugin_t* p)
    {
        if (auto* c = ClapPluginCallbacks::core (p, "gui.destroy"))
            c->gui.destroy();
    },
    [] (const clap_plugin_t* p, double scale)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.set_scale");
        return c != nullptr && c->gui.setScale (scale);
    },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.get_size");
        // The pointers are tested before they are turned into the references getSize takes.
        return c != nullptr && width != nullptr && height != nullptr && c->gui.getSize (*width, *height);
    },
    [] (const clap_plugin_t* p)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.can_resize");
        return c != nullptr && c->gui.canResize();
    },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.get_resize_hints");
        return c != nullptr && hints != nullptr && c->gui.getResizeHints (*hints);
    },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.adjust_size");
        return c != nullptr && width != nullptr && height != nullptr && c->gui.adjustSize (*width, *height);
    },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.set_size");
        return c != nullptr && c->gui.setSize (width, height);
    },
    [] (const clap_plugin_t* p, const clap_window_t* window)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.set_parent");
        return c != nullptr && c->gui.setParent (window);
    },
    [] (const clap_plugin_t*, const clap_window_t*)
    { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.show");
        return c != nullptr && c->gui.show();
    },
    [] (const clap_plugin_t* p)
    {
        auto* c = ClapPluginCallbacks::core (p, "gui.hide");
        return c != nullptr && c->gui.hide();
    }
};

constexpr clap_plugin_timer_support_t timerSupportExtension {
    [] (const clap_plugin_t* p, clap_id id)
    {
        ClapPluginCallbacks::self (p).host().expectMainThread ("timer_support.on_timer");
        ClapPluginCallbacks::self (p).onTimer (id);
    }
};
} // namespace

// Makes only what the host needs to call init; the processor comes later. The descriptor is kept
// by address, so it must outlive the plugin.
ClapPlugin::ClapPlugin (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host)
    : hostAccess (host)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    ClapPluginCallbacks::fill (plugin);
}

// Defined here because the header only declares Parts, and the unique_ptr needs the complete type
// to delete it.
ClapPlugin::~ClapPlugin() = default;

ClapPlugin::Core* ClapPlugin::core() const noexcept
{
    // parts is assigned only once Parts is fully built, so a caller gets either null or a finished
    // Core.
    return parts != nullptr ? parts->core.get() : nullptr;
}

bool ClapPlugin::init()
{
    // CLAP lets a plugin ask for host extensions only from init on, which is why the constructor
    // leaves this out.
    hostAccess.lookUpExtensions();
    hostAccess.expectMainThread ("init");

    // A repeated init keeps the processor already there, with its state.
    if (parts == nullptr)
        parts = std::make_unique<Parts> (hostAccess);

    return true;
}

void ClapPlugin::destroy()
{
    hostAccess.expectMainThread ("destroy");

    // A host should deactivate first; one that does not still gets a clean ending.
    if (active)
        deactivate();

    // The loop and the Core were given hostAccess, so they end while the instance is still whole.
    parts.reset();
    delete this; // the factory made it for the host, whose destroy ends it
}

bool ClapPlugin::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    hostAccess.expectMainThread ("activate");
    auto* c = core();

    // All refusals come before the first change, so a call on an active plugin leaves it prepared
    // as it was. The isfinite test is needed for NaN, which would pass the comparison with zero.
    if (c == nullptr || active || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxFrames == 0 || minFrames > maxFrames)
        return false;

    // A host maximum of 512 prepares 512 frames, one of 65536 only 8192. The cap also keeps the
    // value within int.
    const auto blockSize = static_cast<int> (std::min (maxFrames, largestPreparedBlock));
    {
        const juce::MessageManagerLock lock;
        // prepareToPlay does not store the rate and block size for getSampleRate and getBlockSize,
        // so they are set first for a processor that reads them while preparing.
        c->processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        c->processor->prepareToPlay (sampleRate, blockSize);
        c->parameters.prepareListeners();
    }

    c->latency.activated();
    // Set last: the audio thread's calls test this flag and must not see true before the processor
    // is prepared.
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    hostAccess.expectMainThread ("deactivate");
    auto* c = core();

    if (c == nullptr || ! active)
        return;

    // Cleared before the resources go, the reverse of activate, so that a later process call is
    // refused.
    active = false;
    c->latency.deactivated();

    const juce::MessageManagerLock lock;
    c->processor->releaseResources();
}

bool ClapPlugin::startProcessing() noexcept
{
    hostAccess.expectAudioThread ("start_processing");
    return core() != nullptr && active;
}

void ClapPlugin::stopProcessing() noexcept
{
    // startProcessing acquires nothing, so there is nothing to give back.
    hostAccess.expectAudioThread ("stop_processing");
}

void ClapPlugin::reset() noexcept
{
    hostAccess.expectAudioThread ("reset");

    if (auto* c = core(); c != nullptr && active)
        c->processor->reset();
}

void ClapPlugin::onTimer (clap_id id)
{
    // A timer needs the loop and not the processor, so this tests parts directly; before init the
    // call is ignored.
    if (parts != nullptr)
        parts->loop.onTimer (id);
}

clap_process_status ClapPlugin::process (const clap_process_t& block) noexcept
{
    hostAccess.expectAudioThread ("process");
    auto* c = core();

    if (c == nullptr || ! active)
        return CLAP_PROCESS_ERROR;

    // Comes before the buffers are looked at, so editor changes are sent even for a block without
    // frames or one whose buffers are refused.
    c->editorChanges.send (block.out_events);

    const auto numFrames = block.frames_count;
    auto* out = block.audio_outputs_count > 0 ? block.audio_outputs : nullptr;
    const auto* in = block.audio_inputs_count > 0 ? block.audio_inputs : nullptr;
    float* channels[ClapAudioPorts::numChannels] {};
    int numChannels = 0;

    if (numFrames == 0)
    {
        // Events alone: nothing to play, the buffers may be empty.
    }
    else if (out != nullptr && out->data32 != nullptr)
    {
        // A host with fewer output channels gets a narrower buffer; channels beyond numChannels
        // are silenced further down.
        numChannels = static_cast<int> (std::min (out->channel_count, ClapAudioPorts::numChannels));

        // The processor works in place on the output. A channel the host marks as constant holds
        // its first sample throughout; a host that sends fewer input channels has its last one
        // repeated, and none at all is silence.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* destination = out->data32[channel];
            channels[channel] = destination;
            const auto hasInput = in != nullptr && in->data32 != nullptr && in->channel_count > 0;
            // With one input channel, output channel 1 reads min (1, 0) = 0, the same source as
            // channel 0. Without input the index is not used.
            const auto source = hasInput ? std::min (static_cast<uint32_t> (channel), in->channel_count - 1) : 0u;
            const float* input = hasInput ? in->data32[source] : nullptr;

            if (destination == nullptr)
                return CLAP_PROCESS_ERROR;

            if (input == nullptr)
                std::fill (destination, destination + numFrames, 0.0f);
            else if ((in->constant_mask & (uint64_t { 1 } << source)) != 0)
                std::fill (destination, destination + numFrames, input[0]);
            else if (input != destination)
                std::memmove (destination, input, numFrames * sizeof (float));
        }

        for (uint32_t channel = ClapAudioPorts::numChannels; channel < out->channel_count; ++channel)
            if (out->data32[channel] != nullptr)
                std::fill (out->data32[channel], out->data32[channel] + numFrames, 0.0f);

        // The processor is about to overwrite these buffers, so no channel is reported as
        // constant, even one just filled with a single value.
        out->constant_mask = 0;
    }
    else
    {
        return CLAP_PROCESS_ERROR;
    }

    // In scope until process returns, so it covers the processing of the stretches as well as the
    // events.
    const ClapParameters::ScopedHostChange fromHost (c->parameters, ClapParameters::Side::audio);

    ClapEventSplitter::forEachStretch (
        block.in_events,
        numFrames,
        ClapEventSplitter::minStretch,
        [c] (const clap_event_header_t& event)
        { c->parameters.apply (event); },
        [c, &channels, numChannels] (uint32_t start, uint32_t length)
        {
            // Refers to the host's output without copying: with start 128 and length 64, sample 0
            // of the stretch is sample 128 of the block.
            juce::AudioBuffer<float> stretch (channels, numChannels, static_cast<int> (start), static_cast<int> (length));
            c->processor->processBlock (stretch, c->midi);
        });

    // Asks the host to keep calling even when the input is silent; nothing here decides that the
    // plugin may sleep.
    return CLAP_PROCESS_CONTINUE;
}

const void* ClapPlugin::getExtension (const char* id) noexcept
{
    if (id == nullptr)
        return nullptr;

    // A new extension needs a row here as well as its table above, or the host is told it does not
    // exist.
    const std::pair<const char*, const void*> extensions[] {
        { CLAP_EXT_PARAMS, &paramsExtension },
        { CLAP_EXT_STATE, &stateExtension },
        { CLAP_EXT_AUDIO_PORTS, &audioPortsExtension },
        { CLAP_EXT_LATENCY, &latencyExtension },
        { CLAP_EXT_GUI, &guiExtension },
        { CLAP_EXT_TIMER_SUPPORT, &timerSupportExtension },
    };

    for (const auto& [name, extension] : extensions)
        if (std::strcmp (id, name) == 0)
            return extension;

    return nullptr;
}
