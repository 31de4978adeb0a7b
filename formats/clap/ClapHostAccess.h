#pragma once

#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <cstdint>

// The host as the plugin sees it: its own callbacks and the extensions it offers, looked up once
// when the plugin is initialised (the host may not be called before) and null where it offers
// none. Every call tolerates a missing extension.
class ClapHostAccess
{
public:
    explicit ClapHostAccess (const clap_host_t& hostToUse) noexcept
        : host (hostToUse) {}

    void lookUpExtensions() noexcept;

    const clap_host_t& get() const noexcept { return host; }
    const clap_host_timer_support_t* timerSupport() const noexcept { return timers; }

    void requestRestart() const noexcept;
    void requestFlush() const noexcept;
    void rescanParameterValues() const noexcept;
    void latencyChanged() const noexcept;
    bool requestResize (uint32_t width, uint32_t height) const noexcept;
    void resizeHintsChanged() const noexcept;

    // Builds with thread checks (debug builds, or ORLANT_CLAP_THREAD_CHECKS) ask the host's
    // thread-check whether a function runs on the thread the CLAP rules give it, and say so on
    // stderr and through JUCE's assertion when it does not. Other builds check nothing.
    void expectMainThread (const char* function) const noexcept;
    void expectAudioThread (const char* function) const noexcept;

private:
    template <typename Extension>
    const Extension* extension (const char* id) const noexcept
    {
        return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
    }

    const clap_host_t& host;
    const clap_host_params_t* params = nullptr;
    const clap_host_latency_t* latency = nullptr;
    const clap_host_gui_t* gui = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
    const clap_host_thread_check_t* threadCheck = nullptr;
};
