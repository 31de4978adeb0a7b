/*
 * Plays the part of a CLAP host for tests. Library opens a plugin file and hands out its factory;
 * Instance creates a plugin from it and attaches it to a Host, whose callbacks record what the
 * plugin asks for and on which thread. Host owns one audio thread: onAudioThread runs work there
 * while the caller waits, and pump serves timers, callbacks and late resizes on the calling
 * thread. X11Parent supplies a window for an editor. Library and Host must outlive the Instances
 * that use them.
 */
#include "tools/hosts/ClapHost.h"

#include "tools/hosts/X11Input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <unordered_map>

namespace claphost
{
//==============================================================================
Library::Library (const std::string& path)
{
    // RTLD_NOW makes an unresolved symbol fail here, with a reason from dlerror, and not at some
    // later call. RTLD_LOCAL keeps the plugin's symbols from serving libraries loaded afterwards.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const auto* reason = dlerror();
        problem = "dlopen " + path + ": " + (reason != nullptr ? reason : "failed");
        return;
    }

    entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));

    if (entry == nullptr || entry->init == nullptr || entry->deinit == nullptr || entry->get_factory == nullptr)
    {
        problem = path + " has no usable clap_entry";
        return;
    }

    // Checked before the first call into the entry, since an incompatible version could give its
    // functions another meaning.
    if (! clap_version_is_compatible (entry->clap_version))
    {
        problem = path + " speaks CLAP " + std::to_string (entry->clap_version.major) + "." + std::to_string (entry->clap_version.minor);
        return;
    }

    if (! entry->init (path.c_str()))
    {
        problem = path + ": clap_entry.init refused";
        return;
    }

    // Set before the factory is asked for: a library without a factory has still been initialised
    // and is owed its deinit.
    initialised = true;
    factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (factory == nullptr)
        problem = path + " has no plugin factory";
}

Library::~Library()
{
    // deinit lives in the library's own code, so it has to run before dlclose. After a refused
    // init it is not called, but the file is still closed.
    if (initialised)
        entry->deinit();

    if (handle != nullptr)
        dlclose (handle);
}

// The descriptors belong to the library, so the pointers must not be used after this object is
// gone. Null entries are left out, and a position in the result can therefore differ from the
// factory's index.
std::vector<const clap_plugin_descriptor_t*> Library::descriptors() const
{
    std::vector<const clap_plugin_descriptor_t*> result;

    if (factory == nullptr)
        return result;

    for (uint32_t i = 0; i < factory->get_plugin_count (factory); ++i)
        if (const auto* descriptor = factory->get_plugin_descriptor (factory, i))
            result.push_back (descriptor);

    return result;
}

//==============================================================================
namespace
{
    Host& hostOf (const clap_host_t* host)
    {
        return *static_cast<Host*> (host->host_data);
    }
} // namespace

// Records the building thread as the main one, so build the Host where pump will be called. The
// callbacks are C function pointers and cannot capture anything; they find their Host through
// host_data, which holds its address, so the object must stay in place while a plugin knows it.
Host::Host (HostOptions optionsToUse)
    : options (optionsToUse), mainThread (std::this_thread::get_id())
{
    // An Instance needs a Host, so this runs before any plugin created through one can open a
    // display.
    prepareX11();

    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "ORLANT test host";
    host.vendor = "Zelk Audio";
    host.url = "https://zelk-audio.example.org";
    host.version = "1.0.0";
    host.get_extension = [] (const clap_host_t* h, const char* id)
    { return hostOf (h).extension (id); };
    host.request_restart = [] (const clap_host_t* h)
    { ++hostOf (h).restartRequests; };
    host.request_process = [] (const clap_host_t* h)
    { ++hostOf (h).processRequests; };
    host.request_callback = [] (const clap_host_t* h)
    {
        ++hostOf (h).callbackRequests;
        // Several requests between two pumps become one on_main_thread call, while
        // callbackRequests counts each of them.
        hostOf (h).callbackWanted = true;
    };

    threadCheck.is_main_thread = [] (const clap_host_t* h)
    { return hostOf (h).isMainThread(); };
    threadCheck.is_audio_thread = [] (const clap_host_t* h)
    { return hostOf (h).isAudioThread(); };

    timerSupport.register_timer = [] (const clap_host_t* h, uint32_t periodMs, clap_id* id)
    {
        auto& self = hostOf (h);
        // A call on the wrong thread is recorded and then carried out all the same, so a test can
        // go on and read the violations at the end.
        self.expect (self.isMainThread(), "timer_support.register_timer");

        if (id == nullptr)
            return false;

        // As hosts do, a period below 10 ms is stretched to 10 ms.
        const auto period = std::max<uint32_t> (periodMs, 10);
        *id = self.nextTimerId++;
        self.timers[*id] = { period, std::chrono::steady_clock::now() + std::chrono::milliseconds (period) };
        return true;
    };
    timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id)
    {
        auto& self = hostOf (h);
        self.expect (self.isMainThread(), "timer_support.unregister_timer");
        // False for an id that was never given out or is already gone.
        return self.timers.erase (id) == 1;
    };

    latency.changed = [] (const clap_host_t* h)
    {
        auto& self = hostOf (h);
        self.expect (self.isMainThread(), "latency.changed");
        ++self.latencyChanges;
    };

    params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags)
    {
        auto& self = hostOf (h);
        self.expect (self.isMainThread(), "params.rescan");
        // One call raises one counter. Flags that hold the values bit together with others count
        // as a value rescan only.
        ++((flags & CLAP_PARAM_RESCAN_VALUES) != 0 ? self.valueRescans : self.otherRescans);
    };
    params.clear = [] (const clap_host_t* h, clap_id, clap_param_clear_flags)
    {
        auto& self = hostOf (h);
        self.expect (self.isMainThread(), "params.clear");
    };
    params.request_flush = [] (const clap_host_t* h)
    {
        auto& self = hostOf (h);
        self.expect (! self.isAudioThread(), "params.request_flush (not on the audio thread)");
        // The callback just counts; it makes no flush itself, as the plugin may still be inside
        // the call that asked.
        ++self.flushRequests;
    };

    state.mark_dirty = [] (const clap_host_t* h)
    {
        auto& self = hostOf (h);
        self.expect (self.isMainThread(), "state.mark_dirty");
        ++self.dirtyMarks;
    };

    // Thread-safe: a host asks get_resize_hints again on its main thread.
    gui.resize_hints_changed = [] (const clap_host_t* h)
    { ++hostOf (h).resizeHintChanges; };
    gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
    {
        // Thread-safe: answered at once on the main thread, acknowledged and done later elsewhere.
        auto& self = hostOf (h);
        {
            const std::lock_guard<std::mutex> lock (self.recordLock);
            // Each request is listed in resizes, whichever thread it comes from; only those from
            // other threads also go into pendingResizes, for pumpOnce to carry out.
            self.resizes.emplace_back (width, height);

            if (! self.isMainThread())
            {
                self.pendingResizes.emplace_back (width, height);
                return true;
            }
        }

        // Called after recordLock is released, because the handler may lead to another request or
        // read resizeRequests, and both take that lock. Without a handler the resize counts as
        // granted.
        return ! self.onResizeRequest || self.onResizeRequest (width, height);
    };
    // Answering false tells the plugin that showing and hiding its window is not in its hands
    // here.
    gui.request_show = [] (const clap_host_t*)
    { return false; };
    gui.request_hide = [] (const clap_host_t*)
    { return false; };
    gui.closed = [] (const clap_host_t*, bool) {};

    audioPorts.is_rescan_flag_supported = [] (const clap_host_t* h, uint32_t)
    {
        auto& self = hostOf (h);
        self.expect (self.isMainThread(), "audio_ports.is_rescan_flag_supported");
        return false;
    };
    audioPorts.rescan = [] (const clap_host_t* h, uint32_t)
    {
        auto& self = hostOf (h);
        self.expect (self.isMainThread(), "audio_ports.rescan");
        ++self.otherRescans;
    };

    // Started last, when the tables above are filled. The loop sleeps until there is a job or quit
    // is set, and quit is looked at first.
    audioThread = std::thread ([this]
                               {
                                   std::unique_lock<std::mutex> lock (jobLock);

                                   for (;;)
                                   {
                                       jobReady.wait (lock, [this] { return quit || job != nullptr; });

                                       if (quit)
                                           return;

                                       const auto* work = job;
                                       // The job runs without the lock. job stays set meanwhile,
                                       // so the caller in onAudioThread keeps waiting until it is
                                       // cleared under the lock again.
                                       lock.unlock();
                                       (*work)();
                                       lock.lock();
                                       job = nullptr;
                                       jobDone.notify_all();
                                   } });
}

Host::~Host()
{
    {
        const std::lock_guard<std::mutex> lock (jobLock);
        // Set under jobLock, so the thread cannot miss it between testing its condition and going
        // to sleep. The join then keeps the members alive until the thread is done.
        quit = true;
    }

    jobReady.notify_all();
    audioThread.join();
}

const void* Host::extension (const char* id) const
{
    if (id == nullptr)
        return nullptr;

    // An extension switched off in the options gives null, which is also the answer for an unknown
    // id, so the plugin sees a host that simply lacks it. The pointers lead to members of this
    // Host.
    const std::pair<const char*, const void*> offered[] {
        { CLAP_EXT_THREAD_CHECK, options.threadCheck ? &threadCheck : nullptr },
        { CLAP_EXT_TIMER_SUPPORT, options.timerSupport ? &timerSupport : nullptr },
        { CLAP_EXT_LATENCY, &latency },
        { CLAP_EXT_PARAMS, &params },
        { CLAP_EXT_STATE, &state },
        { CLAP_EXT_GUI, options.gui ? &gui : nullptr },
        { CLAP_EXT_AUDIO_PORTS, &audioPorts },
    };

    for (const auto& [name, extension] : offered)
        if (std::strcmp (id, name) == 0)
            return extension;

    return nullptr;
}

// Locks because callbacks may arrive from several threads at once; threadViolations copies the
// list under the same lock.
void Host::expect (bool onRightThread, const char* what)
{
    if (onRightThread)
        return;

    const std::lock_guard<std::mutex> lock (recordLock);
    violations.emplace_back (what);
}

std::vector<std::string> Host::threadViolations() const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    return violations;
}

std::vector<std::pair<uint32_t, uint32_t>> Host::resizeRequests() const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    return resizes;
}

// Reads the map without a lock, so call it on the main thread, where timers are registered and
// fired.
size_t Host::numTimers() const
{
    return timers.size();
}

// Only a pointer to the work is stored, which is enough because this does not return until the
// work is done; it also lets callers capture locals by reference. Use it from one thread at a time
// and not from within the work: the audio thread would then wait for itself.
void Host::onAudioThread (const std::function<void()>& work)
{
    std::unique_lock<std::mutex> lock (jobLock);
    job = &work;
    jobReady.notify_all();
    jobDone.wait (lock, [this]
                  { return job == nullptr; });
}

void Host::pumpOnce()
{
    if (attached != nullptr)
    {
        const auto now = std::chrono::steady_clock::now();
        const auto* pluginTimers = static_cast<const clap_plugin_timer_support_t*> (attached->get_extension (attached, CLAP_EXT_TIMER_SUPPORT));
        // Ids are gathered first, because on_timer may register or unregister timers and so change
        // the map that this loop walks.
        std::vector<clap_id> due;

        for (auto& [id, timer] : timers)
            if (now >= timer.due)
                due.push_back (id);

        // A timer may go away while another fires.
        for (const auto id : due)
        {
            if (auto found = timers.find (id); found != timers.end())
            {
                // Counted from now, not from the old due time, so missed periods are not made up:
                // a 10 ms timer pumped 35 ms late fires once and is due again 10 ms later. It is
                // set before on_timer, which may erase this entry and leave the iterator invalid.
                found->second.due = now + std::chrono::milliseconds (found->second.periodMs);
                ++firings;

                if (pluginTimers != nullptr)
                    pluginTimers->on_timer (attached, id);
            }
        }

        // The flag is cleared before the call, so a request made inside on_main_thread is kept for
        // the next pump.
        if (callbackWanted.exchange (false))
            attached->on_main_thread (attached);
    }

    std::vector<std::pair<uint32_t, uint32_t>> waiting;
    {
        const std::lock_guard<std::mutex> lock (recordLock);
        // Swapped out under the lock and handled outside it, since the handler may cause new
        // requests. Those wait for the next pump; with no handler the sizes are dropped here.
        waiting.swap (pendingResizes);
    }

    for (const auto& [width, height] : waiting)
        if (onResizeRequest)
            onResizeRequest (width, height);
}

void Host::pump (std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;

    // Pumps at least once, even for a duration of zero. The sleep of 2 ms is well below the
    // shortest timer period of 10 ms.
    do
    {
        pumpOnce();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    } while (std::chrono::steady_clock::now() < end);
}

//==============================================================================
void EventList::addValue (uint32_t time, clap_id id, double value, void* cookie)
{
    clap_event_param_value_t event {};
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.cookie = cookie;
    // In CLAP, -1 in these four fields is a wildcard: the value is meant for the parameter as a
    // whole and not for one note, port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;

    // Kept in time order, later additions after earlier ones at the same time.
    const auto at = std::upper_bound (events.begin(), events.end(), time, [] (uint32_t t, const clap_event_param_value_t& e)
                                      { return t < e.header.time; });
    // upper_bound gives the place behind equal times: with events at 0, 10, 10 and 20, a new one
    // at 10 goes in fourth, before 20.
    events.insert (at, event);
}

//==============================================================================
Instance::Instance (Library& library, Host& hostToUse, const std::string& pluginId)
    : host (hostToUse)
{
    if (! library.ok())
    {
        problem = library.error();
        return;
    }

    const auto* factory = library.getFactory();
    plugin = factory->create_plugin (factory, host.get(), pluginId.c_str());

    if (plugin == nullptr)
    {
        problem = "the factory made no plugin " + pluginId;
        return;
    }

    if (! plugin->init (plugin))
    {
        // CLAP leaves a plugin whose init failed for the host to destroy. Clearing the pointer
        // keeps the destructor from doing so again.
        plugin->destroy (plugin);
        plugin = nullptr;
        problem = pluginId + ": init failed";
        return;
    }

    // Attached only after init succeeded, so pumpOnce cannot call into a plugin that is not ready.
    // Timers and callbacks asked for during init are kept in the Host and served from the next
    // pump on.
    host.attach (plugin);

    const auto extension = [this] (const char* id)
    { return plugin->get_extension (plugin, id); };
    // Any of these may be null, as a plugin need not offer an extension. The methods for
    // parameters and state check for that and answer with an empty result or false.
    params = static_cast<const clap_plugin_params_t*> (extension (CLAP_EXT_PARAMS));
    state = static_cast<const clap_plugin_state_t*> (extension (CLAP_EXT_STATE));
    audioPorts = static_cast<const clap_plugin_audio_ports_t*> (extension (CLAP_EXT_AUDIO_PORTS));
    latency = static_cast<const clap_plugin_latency_t*> (extension (CLAP_EXT_LATENCY));
    gui = static_cast<const clap_plugin_gui_t*> (extension (CLAP_EXT_GUI));
    timerSupport = static_cast<const clap_plugin_timer_support_t*> (extension (CLAP_EXT_TIMER_SUPPORT));
}

Instance::~Instance()
{
    if (plugin == nullptr)
        return;

    // CLAP requires a plugin to be inactive when it is destroyed. The Host lets go of it last, so
    // it must not be pumped in between.
    deactivate();
    plugin->destroy (plugin);
    host.attach (nullptr);
}

// False means either that the plugin refused or that it was active already; in the second case it
// is not called, and the earlier sample rate and block limits stay in force.
bool Instance::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    if (active)
        return false;

    active = plugin->activate (plugin, sampleRate, minFrames, maxFrames);
    return active;
}

void Instance::deactivate()
{
    if (! active)
        return;

    plugin->deactivate (plugin);
    active = false;
}

std::vector<clap_param_info_t> Instance::parameterInfos() const
{
    std::vector<clap_param_info_t> infos;

    if (params == nullptr)
        return infos;

    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info_t info {};

        // An index the plugin gives no information for is skipped, so positions here may not match
        // its own; use the id in each entry.
        if (params->get_info (plugin, i, &info))
            infos.push_back (info);
    }

    return infos;
}

std::optional<clap_param_info_t> Instance::findParameter (const std::string& name) const
{
    // Names must match exactly, letter case included, and the first match wins. The list is asked
    // for anew on each call.
    for (const auto& info : parameterInfos())
        if (name == info.name)
            return info;

    return std::nullopt;
}

// Empty when the plugin has no parameter extension or does not answer for this id; the two are not
// told apart.
std::optional<double> Instance::value (clap_id id) const
{
    double result = 0.0;

    if (params == nullptr || ! params->get_value (plugin, id, &result))
        return std::nullopt;

    return result;
}

std::optional<std::string> Instance::text (clap_id id, double value) const
{
    // The plugin is told the buffer's size, and the string ends at the first zero byte it wrote.
    char display[CLAP_NAME_SIZE] {};

    if (params == nullptr || ! params->value_to_text (plugin, id, value, display, sizeof (display)))
        return std::nullopt;

    return std::string (display);
}

std::optional<double> Instance::valueFromText (clap_id id, const std::string& text) const
{
    double result = 0.0;

    if (params == nullptr || ! params->text_to_value (plugin, id, text.c_str(), &result))
        return std::nullopt;

    return result;
}

void Instance::flush (const EventList& in, OutputEvents& out)
{
    if (params == nullptr)
        return;

    // CLAP wants flush on the audio thread while the plugin is active and on the main thread
    // otherwise, so the call has to follow the state.
    if (active)
        host.onAudioThread ([&]
                            { params->flush (plugin, in.get(), out.get()); });
    else
        params->flush (plugin, in.get(), out.get());
}

namespace
{
    // The far end of a state stream, shared by save and load. It can move data in small pieces and
    // break off at a chosen byte, to test how a plugin copes with both.
    struct StreamData
    {
        std::vector<uint8_t> bytes;
        uint64_t position = 0;
        StreamBehaviour behaviour;

        // How many bytes the next call may move, or -1 for the error.
        int64_t allowance (uint64_t wanted) const
        {
            // With chunk 100 and failAt 250, a wish for 1000 bytes gives 100, then 100, then 50,
            // and the next call gives -1. The test comes first, so at that byte a load fails even
            // if the data ends there too.
            if (behaviour.failAt.has_value() && position >= *behaviour.failAt)
                return -1;

            auto allowed = std::min (wanted, behaviour.chunk);

            if (behaviour.failAt.has_value())
                allowed = std::min (allowed, *behaviour.failAt - position);

            return static_cast<int64_t> (allowed);
        }
    };
} // namespace

std::optional<std::vector<uint8_t>> Instance::save (StreamBehaviour behaviour)
{
    if (state == nullptr)
        return std::nullopt;

    StreamData data { {}, 0, behaviour };
    // The plugin may be told that fewer bytes were taken than it offered and has to send the rest
    // in further calls. If it reports failure, what was collected is thrown away.
    clap_ostream_t stream { &data, [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
                            {
                                auto& d = *static_cast<StreamData*> (s->ctx);
                                const auto allowed = d.allowance (size);

                                if (allowed > 0)
                                {
                                    const auto* bytes = static_cast<const uint8_t*> (buffer);
                                    d.bytes.insert (d.bytes.end(), bytes, bytes + allowed);
                                    d.position += static_cast<uint64_t> (allowed);
                                }

                                return allowed;
                            } };

    if (! state->save (plugin, &stream))
        return std::nullopt;

    return data.bytes;
}

bool Instance::load (const std::vector<uint8_t>& bytes, StreamBehaviour behaviour)
{
    if (state == nullptr)
        return false;

    StreamData data { bytes, 0, behaviour };
    clap_istream_t stream { &data, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
                            {
                                auto& d = *static_cast<StreamData*> (s->ctx);
                                // Limited to what is left. At the end that is 0, which tells the
                                // plugin that the stream has ended; position never passes the
                                // size, so the subtraction cannot wrap.
                                const auto allowed = d.allowance (std::min<uint64_t> (size, d.bytes.size() - d.position));

                                if (allowed > 0)
                                {
                                    std::memcpy (buffer, d.bytes.data() + d.position, static_cast<size_t> (allowed));
                                    d.position += static_cast<uint64_t> (allowed);
                                }

                                return allowed;
                            } };

    return state->load (plugin, &stream);
}

// Sends the input through in blocks whose sizes are taken from blockSizes in turn, over and over.
// Needs an active plugin, channels as long as the first, sizes within the limit given to activate,
// and changes sorted by frame. With sizes 64, 1 and 500, an input of 600 frames goes in as 64, 1,
// 500 and 35.
Instance::Render Instance::render (const Planar& input, const std::vector<uint32_t>& blockSizes, const std::vector<TimedValue>& changes, bool inPlace)
{
    Render result;
    const auto numChannels = static_cast<uint32_t> (input.size());
    const auto numFrames = input.empty() ? uint64_t { 0 } : static_cast<uint64_t> (input[0].size());
    auto source = input; // the plugin gets its own copy: it must not write to it, and here it could not
    // In place, the output starts as the input and both pointers lead to it, so the plugin
    // overwrites what it reads. Otherwise it starts as silence.
    result.output = inPlace ? input : Planar (numChannels, std::vector<float> (numFrames, 0.0f));

    if (! active || blockSizes.empty())
    {
        result.failed = true;
        return result;
    }

    host.onAudioThread ([&]
                        {
                            EventList events;
                            OutputEvents out;
                            std::vector<float*> in (numChannels), outs (numChannels);
                            size_t nextChange = 0, nextBlock = 0;

                            if (! plugin->start_processing (plugin))
                            {
                                result.failed = true;
                                return;
                            }

                            // A 0-frame block is one call: hosts make them to pass events alone.
                            for (uint64_t position = 0, calls = 0; position < numFrames || calls == 0; ++calls)
                            {
                                // A size of 0 is raised to 1 while there is input, as the loop
                                // would not advance otherwise. With no input it stays, and calls
                                // ends the loop after one round.
                                const auto wanted = std::max<uint32_t> (blockSizes[nextBlock++ % blockSizes.size()], numFrames > 0 ? 1 : 0);
                                const auto frames = static_cast<uint32_t> (std::min<uint64_t> (wanted, numFrames - position));
                                events.clear();

                                // A block takes the changes before its end; one on the boundary
                                // belongs to the next block. A block of 0 frames has no inside, so
                                // it takes those at its own position.
                                const auto due = [&] (uint64_t frame) { return frames == 0 ? frame <= position : frame < position + frames; };

                                for (; nextChange < changes.size() && due (changes[nextChange].frame); ++nextChange)
                                {
                                    const auto& change = changes[nextChange];
                                    // Event times count from the block's start: in a block that
                                    // begins at 64, a change at frame 100 gets time 36. A change
                                    // whose frame has passed gets 0, not a wrapped number.
                                    events.addValue (static_cast<uint32_t> (std::max (change.frame, position) - position), change.id, change.value);
                                }

                                for (uint32_t c = 0; c < numChannels; ++c)
                                {
                                    outs[c] = result.output[c].data() + position;
                                    in[c] = inPlace ? outs[c] : source[c].data() + position;
                                }

                                clap_audio_buffer_t inBuffer { in.data(), nullptr, numChannels, 0, 0 };
                                clap_audio_buffer_t outBuffer { outs.data(), nullptr, numChannels, 0, 0 };
                                // No transport is given, and there is one input and one output
                                // port. The position doubles as the steady time, so it grows by
                                // each block's length.
                                const clap_process_t process { static_cast<int64_t> (position), frames, nullptr, &inBuffer, &outBuffer, 1, 1, events.get(), out.get() };

                                // An error marks the result but does not stop the loop, so the
                                // rest of the output is still filled and stop_processing is
                                // reached.
                                if (plugin->process (plugin, &process) == CLAP_PROCESS_ERROR)
                                    result.failed = true;

                                position += frames;
                            }

                            plugin->stop_processing (plugin);
                            result.events = out.received; });

    return result;
}

// Measures speed in frames per second of wall time; divided by the sample rate it tells how many
// times faster than real time. At 48000 Hz, 4800000 means 100 times. Needs an active plugin, at
// least blockSize frames of input and a duration above 0.
double Instance::timeRender (const Planar& input, uint32_t blockSize, double seconds)
{
    const auto numChannels = static_cast<uint32_t> (input.size());
    auto source = input;
    // One block long and written over each time, as the sound itself is not wanted.
    Planar output (numChannels, std::vector<float> (blockSize, 0.0f));
    double framesPerSecond = 0.0;

    host.onAudioThread ([&]
                        {
                            EventList events;
                            OutputEvents out;
                            std::vector<float*> in (numChannels), outs (numChannels);

                            for (uint32_t c = 0; c < numChannels; ++c)
                                outs[c] = output[c].data();

                            plugin->start_processing (plugin);
                            // Taken after the buffers are made and processing has started, so
                            // neither counts in the result.
                            const auto start = std::chrono::steady_clock::now();
                            uint64_t frames = 0, position = 0;
                            double elapsed = 0.0;

                            while (elapsed < seconds)
                            {
                                for (uint32_t c = 0; c < numChannels; ++c)
                                    in[c] = source[c].data() + position;

                                clap_audio_buffer_t inBuffer { in.data(), nullptr, numChannels, 0, 0 };
                                clap_audio_buffer_t outBuffer { outs.data(), nullptr, numChannels, 0, 0 };
                                const clap_process_t process { static_cast<int64_t> (frames), blockSize, nullptr, &inBuffer, &outBuffer, 1, 1, events.get(), out.get() };
                                plugin->process (plugin, &process);

                                frames += blockSize;
                                // Wraps so that a full block always fits: with 1000 frames and
                                // blocks of 64 the position stays within 0 to 936, and after 896
                                // comes 960 modulo 937, which is 23. The steady time uses frames
                                // instead, which does not jump back.
                                position = (position + blockSize) % (source[0].size() - blockSize + 1);
                                elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                            }

                            plugin->stop_processing (plugin);
                            framesPerSecond = static_cast<double> (frames) / elapsed; });

    return framesPerSecond;
}

//==============================================================================
namespace
{
    std::atomic<int> errorsSeen { 0 };
    std::once_flag x11Prepared;
} // namespace

void prepareX11()
{
    // Once per process, as both settings are global to Xlib. XInitThreads belongs ahead of other
    // Xlib calls. Xlib's default handler ends the process on an error; this one counts it and lets
    // the test go on.
    std::call_once (x11Prepared, []
                    {
                        XInitThreads();
                        XSetErrorHandler ([] (Display*, XErrorEvent*)
                                          {
                                              ++errorsSeen;
                                              return 0;
                                          }); });
}

// The total since the process started, over all displays. Errors arrive with a delay, so sync the
// display before reading, and compare with an earlier count to judge a single step.
int x11Errors()
{
    return errorsSeen.load();
}

X11Parent::X11Parent (uint32_t width, uint32_t height)
{
    // Null when no X server can be reached. The object then has no window and the destructor has
    // nothing to undo; the other methods work on the window and need the display to be open.
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    const auto screen = DefaultScreen (display);
    handle = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, width, height, 0, BlackPixel (display, screen), BlackPixel (display, screen));
    XStoreName (display, handle, "ORLANT test host");
    XMapWindow (display, handle);
    // Waits until the server has handled the requests, so the window exists before its id is given
    // to a plugin, which talks to the server over a connection of its own.
    XSync (display, False);
}

X11Parent::~X11Parent()
{
    if (display == nullptr)
        return;

    XDestroyWindow (display, handle);
    XCloseDisplay (display);
}

// Passes on the window's id, not its ownership: the window goes away with this object, so an
// editor embedded in it should be closed first.
clap_window_t X11Parent::clapWindow() const noexcept
{
    clap_window_t result {};
    result.api = CLAP_WINDOW_API_X11;
    result.x11 = handle;
    return result;
}

void X11Parent::resize (uint32_t width, uint32_t height)
{
    XResizeWindow (display, handle, width, height);
    XSync (display, False);
}

void X11Parent::sync() const
{
    XSync (display, False);
}

// Asks the server for the direct children only, with positions relative to this window.
std::vector<X11Parent::Geometry> X11Parent::children() const
{
    std::vector<Geometry> result;
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, handle, &root, &parent, &kids, &count) == 0)
        return result;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        // A child can vanish between the query and this call, and is then left out. IsViewable
        // also requires the windows above it to be mapped, so it says more than that the child
        // itself was shown.
        if (XGetWindowAttributes (display, kids[i], &attributes) != 0)
            result.push_back ({ kids[i], attributes.x, attributes.y, static_cast<uint32_t> (attributes.width), static_cast<uint32_t> (attributes.height), attributes.map_state == IsViewable });
    }

    if (kids != nullptr)
        XFree (kids);

    return result;
}

// The size the server holds now, which can differ from the one given to the constructor.
std::pair<uint32_t, uint32_t> X11Parent::size() const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, handle, &attributes);
    return { static_cast<uint32_t> (attributes.width), static_cast<uint32_t> (attributes.height) };
}

void X11Parent::click (unsigned long target, int x, int y) const
{
    x11input::click (display, target, x, y);
}

std::vector<uint32_t> X11Parent::grab (uint32_t& width, uint32_t& height) const
{
    // Read first because XGetImage needs the exact area. The caller gets width and height even
    // when no image could be taken and the pixels come back empty.
    const auto [w, h] = size();
    width = w;
    height = h;
    std::vector<uint32_t> pixels;
    auto* image = XGetImage (display, handle, 0, 0, w, h, AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    pixels.reserve (static_cast<size_t> (w) * h);

    // Row by row, so the pixel at x, y is found at y * width + x. The mask drops the top byte,
    // which holds no colour: 0xff102030 and 0x00102030 both become 0x102030 and compare as equal.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels.push_back (static_cast<uint32_t> (XGetPixel (image, static_cast<int> (x), static_cast<int> (y))) & 0xffffffu);

    XDestroyImage (image);
    return pixels;
}

// Tells a drawn picture from a blank one by the number of colours and the share of the commonest.
// 90 black and 10 white pixels give 2 and 0.9, one flat colour gives 1 and 1.0.
PictureSummary summarise (const std::vector<uint32_t>& pixels)
{
    std::unordered_map<uint32_t, size_t> counts;

    for (const auto pixel : pixels)
        ++counts[pixel];

    size_t largest = 0;

    for (const auto& [colour, count] : counts)
        largest = std::max (largest, count);

    // No pixels give 0 colours and a share of 1.0, so a failed grab looks blank, and nothing is
    // divided by zero.
    return { counts.size(), pixels.empty() ? 1.0 : static_cast<double> (largest) / static_cast<double> (pixels.size()) };
}
} // namespace claphost
