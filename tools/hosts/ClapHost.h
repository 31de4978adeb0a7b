#pragma once

// A small CLAP host, written against the CLAP headers alone, for the tests, the benchmark and the
// command-line checker. It loads a .clap file with dlopen, keeps the host's main thread (the
// thread that made the Host) apart from an audio thread of its own, and offers the plugin the
// host side of thread-check, timer-support, latency, params, state and gui, truthfully: every
// callback checks the thread the CLAP rules give it and keeps what the plugin asked for.

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

namespace claphost
{
// A .clap file opened the way a host opens one: dlopen, clap_entry, init with the file's path.
class Library
{
public:
    explicit Library (const std::string& path);
    ~Library(); // deinit, then dlclose
    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    bool ok() const noexcept { return factory != nullptr; }
    const std::string& error() const noexcept { return problem; }
    const clap_plugin_entry_t* getEntry() const noexcept { return entry; }
    const clap_plugin_factory_t* getFactory() const noexcept { return factory; }
    std::vector<const clap_plugin_descriptor_t*> descriptors() const;

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    bool initialised = false;
    std::string problem;
};

// Which extensions the host offers; a test takes one away to see the plugin cope.
struct HostOptions
{
    bool timerSupport = true;
    bool threadCheck = true;
    bool gui = true;
};

// One host per plugin instance, as hosts hand each instance a clap_host of its own. Made on the
// thread that is then the main thread; it starts its own audio thread.
class Host
{
public:
    explicit Host (HostOptions options = {});
    ~Host();
    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    const clap_host_t* get() const noexcept { return &host; }
    void attach (const clap_plugin_t* plugin) noexcept { attached = plugin; }

    bool isMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }
    bool isAudioThread() const noexcept { return std::this_thread::get_id() == audioThread.get_id(); }

    // Runs job on the audio thread and waits for it.
    void onAudioThread (const std::function<void()>& job);

    // The main thread's loop for a while: the plugin's timers fire when due, a requested callback
    // runs, and resize requests reach the window handler.
    void pump (std::chrono::milliseconds duration);
    void pumpOnce();

    // Called on the main thread with each size the plugin asks for; its answer is the host's.
    std::function<bool (uint32_t width, uint32_t height)> onResizeRequest;

    // What the plugin did to the host; counters may be read from any thread.
    std::atomic<int> restartRequests { 0 }, processRequests { 0 }, callbackRequests { 0 };
    std::atomic<int> flushRequests { 0 }, latencyChanges { 0 }, dirtyMarks { 0 };
    std::atomic<int> valueRescans { 0 }, otherRescans { 0 }, resizeHintChanges { 0 };
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests() const;
    std::vector<std::string> threadViolations() const;
    size_t numTimers() const;
    int timerFirings() const noexcept { return firings; }

private:
    void expect (bool onRightThread, const char* what);
    const void* extension (const char* id) const;

    HostOptions options;
    clap_host_t host {};
    clap_host_thread_check_t threadCheck {};
    clap_host_timer_support_t timerSupport {};
    clap_host_latency_t latency {};
    clap_host_params_t params {};
    clap_host_state_t state {};
    clap_host_gui_t gui {};
    clap_host_audio_ports_t audioPorts {};

    const std::thread::id mainThread;
    const clap_plugin_t* attached = nullptr;

    struct Timer
    {
        uint32_t periodMs;
        std::chrono::steady_clock::time_point due;
    };

    std::map<clap_id, Timer> timers; // main thread only
    clap_id nextTimerId = 1;
    int firings = 0;
    std::atomic<bool> callbackWanted { false };

    mutable std::mutex recordLock;
    std::vector<std::string> violations;
    std::vector<std::pair<uint32_t, uint32_t>> resizes, pendingResizes;

    std::mutex jobLock;
    std::condition_variable jobReady, jobDone;
    const std::function<void()>* job = nullptr;
    bool quit = false;
    std::thread audioThread;
};

// Input events for one block, sorted by time, in the layout CLAP's list hands out.
class EventList
{
public:
    EventList() = default;
    EventList (const EventList&) = delete; // the list points at this object
    EventList& operator= (const EventList&) = delete;

    void addValue (uint32_t time, clap_id id, double value, void* cookie = nullptr);
    void clear() { events.clear(); }
    const clap_input_events_t* get() const noexcept { return &list; }
    size_t size() const noexcept { return events.size(); }

private:
    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list { this,
                               [] (const clap_input_events_t* l)
                               { return static_cast<uint32_t> (static_cast<const EventList*> (l->ctx)->events.size()); },
                               [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
                               {
                                   const auto& all = static_cast<const EventList*> (l->ctx)->events;
                                   return i < all.size() ? &all[i].header : nullptr;
                               } };
};

// What a plugin sends out: every event copied.
struct ReceivedEvent
{
    uint16_t type;
    uint32_t time;
    clap_id paramId;
    double value;
};

class OutputEvents
{
public:
    OutputEvents() { received.reserve (1024); }
    OutputEvents (const OutputEvents&) = delete; // the list points at this object
    OutputEvents& operator= (const OutputEvents&) = delete;

    const clap_output_events_t* get() const noexcept { return &list; }
    std::vector<ReceivedEvent> received;

private:
    clap_output_events_t list { this, [] (const clap_output_events_t* l, const clap_event_header_t* e)
                                {
                                    auto& self = *static_cast<OutputEvents*> (l->ctx);
                                    ReceivedEvent copy { e->type, e->time, CLAP_INVALID_ID, 0.0 };

                                    if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof (clap_event_param_value_t))
                                    {
                                        copy.paramId = reinterpret_cast<const clap_event_param_value_t*> (e)->param_id;
                                        copy.value = reinterpret_cast<const clap_event_param_value_t*> (e)->value;
                                    }
                                    else if ((e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) && e->size >= sizeof (clap_event_param_gesture_t))
                                    {
                                        copy.paramId = reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id;
                                    }

                                    self.received.push_back (copy);
                                    return true;
                                } };
};

// Planar audio: one vector per channel.
using Planar = std::vector<std::vector<float>>;

// A parameter change at an absolute frame of a render.
struct TimedValue
{
    uint64_t frame;
    clap_id id;
    double value;
};

// How a stream behaves: at most `chunk` bytes per call, and (when set) an error once `failAt`
// bytes have passed.
struct StreamBehaviour
{
    uint64_t chunk = 1u << 20;
    std::optional<uint64_t> failAt;
};

// A plugin instance made through the library's factory for one host, with the extensions it
// offers. Main-thread calls happen on the calling thread (the host's main thread); audio calls on
// the host's audio thread.
class Instance
{
public:
    Instance (Library& library, Host& host, const std::string& pluginId);
    ~Instance(); // hides and destroys the GUI, deactivates, destroys
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool ok() const noexcept { return plugin != nullptr; }
    const std::string& error() const noexcept { return problem; }
    const clap_plugin_t* get() const noexcept { return plugin; }

    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_timer_support_t* timerSupport = nullptr;

    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool isActive() const noexcept { return active; }

    // Parameters, on the main thread.
    std::vector<clap_param_info_t> parameterInfos() const;
    std::optional<clap_param_info_t> findParameter (const std::string& name) const;
    std::optional<double> value (clap_id id) const;
    std::optional<std::string> text (clap_id id, double value) const;
    std::optional<double> valueFromText (clap_id id, const std::string& text) const;
    // A flush: on the main thread while inactive, on the audio thread while active.
    void flush (const EventList& in, OutputEvents& out);

    // State through streams that behave as asked.
    std::optional<std::vector<uint8_t>> save (StreamBehaviour behaviour = {});
    bool load (const std::vector<uint8_t>& bytes, StreamBehaviour behaviour = {});

    // Runs input through the plugin on the audio thread, start_processing to stop_processing,
    // in blocks of the given sizes (repeated until the input is used up), with the changes
    // delivered as events at their frames. Output may share the input's buffers (in place).
    // The plugin must be active.
    struct Render
    {
        Planar output;
        std::vector<ReceivedEvent> events;
        bool failed = false;
    };

    Render render (const Planar& input, const std::vector<uint32_t>& blockSizes, const std::vector<TimedValue>& changes = {}, bool inPlace = false);

    // One process call per run of blocks, for timing: how many frames a second it manages.
    double timeRender (const Planar& input, uint32_t blockSize, double seconds);

private:
    Host& host;
    const clap_plugin_t* plugin = nullptr;
    bool active = false;
    std::string problem;
};

// The host's own X11 window on $DISPLAY, in which a plugin's editor is embedded.
class X11Parent
{
public:
    X11Parent (uint32_t width, uint32_t height);
    ~X11Parent();
    X11Parent (const X11Parent&) = delete;
    X11Parent& operator= (const X11Parent&) = delete;

    bool ok() const noexcept { return display != nullptr; }
    unsigned long window() const noexcept { return handle; }
    clap_window_t clapWindow() const noexcept;

    void resize (uint32_t width, uint32_t height);
    void sync() const;

    struct Geometry
    {
        unsigned long window;
        int x, y;
        uint32_t width, height;
        bool mapped;
    };

    std::vector<Geometry> children() const;
    std::pair<uint32_t, uint32_t> size() const;

    // A left click at (x, y) of the given window: made by the X server itself (XTEST) where it
    // can be, sent to the window otherwise.
    void click (unsigned long target, int x, int y) const;

    // The window's pixels, 0xRRGGBB each.
    std::vector<uint32_t> grab (uint32_t& width, uint32_t& height) const;

private:
    ::_XDisplay* display = nullptr;
    unsigned long handle = 0;
};

// What every X11 host does before any window exists: Xlib's thread support (a plugin's toolkit
// may use X from its own threads) and an error handler that keeps the process alive, since a
// plugin's toolkit leaves both to its host. Called by Host's constructor; safe to call again.
void prepareX11();

// X errors the handler has seen (from any connection in the process).
int x11Errors();

// Statistics of a grabbed picture, enough to tell a drawn editor from an empty window.
struct PictureSummary
{
    size_t distinctColours;
    double mostCommonShare; // of all pixels
};

PictureSummary summarise (const std::vector<uint32_t>& pixels);
} // namespace claphost
