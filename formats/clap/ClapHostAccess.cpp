/*
 * Wraps the host's C function tables so that the rest of the plugin can call the host without
 * checking what it lacks. lookUpExtensions fills the pointers, and until it has run the extension
 * calls behave as if the host offered none. Calls through an extension test both the table and the
 * function inside it, since either may be null. The thread checks follow the same pattern and only
 * report a mismatch: the caller carries on afterwards.
 */
#include "formats/clap/ClapHostAccess.h"

#include <juce_core/juce_core.h>

#include <cstdio>

#ifndef ORLANT_CLAP_THREAD_CHECKS
#define ORLANT_CLAP_THREAD_CHECKS JUCE_DEBUG
#endif

void ClapHostAccess::lookUpExtensions() noexcept
{
    params = extension<clap_host_params_t> (CLAP_EXT_PARAMS);
    latency = extension<clap_host_latency_t> (CLAP_EXT_LATENCY);
    gui = extension<clap_host_gui_t> (CLAP_EXT_GUI);
    threadCheck = extension<clap_host_thread_check_t> (CLAP_EXT_THREAD_CHECK);

    // Half an extension is none: a timer that can be registered but never removed is no use.
    timers = extension<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);

    if (timers != nullptr && (timers->register_timer == nullptr || timers->unregister_timer == nullptr))
        timers = nullptr;
}

void ClapHostAccess::requestRestart() const noexcept
{
    if (host.request_restart != nullptr)
        host.request_restart (&host);
}

// Without a usable request_flush the host is asked to process instead, because a process call
// carries parameter events too.
void ClapHostAccess::requestFlush() const noexcept
{
    if (params != nullptr && params->request_flush != nullptr)
        params->request_flush (&host);
    else if (host.request_process != nullptr)
        host.request_process (&host);
}

void ClapHostAccess::rescanParameterValues() const noexcept
{
    if (params != nullptr && params->rescan != nullptr)
        params->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
}

void ClapHostAccess::latencyChanged() const noexcept
{
    if (latency != nullptr && latency->changed != nullptr)
        latency->changed (&host);
}

// False covers both a host that refuses and one that cannot be asked, so callers have one failure
// to handle.
bool ClapHostAccess::requestResize (uint32_t width, uint32_t height) const noexcept
{
    return gui != nullptr && gui->request_resize != nullptr && gui->request_resize (&host, width, height);
}

void ClapHostAccess::resizeHintsChanged() const noexcept
{
    if (gui != nullptr && gui->resize_hints_changed != nullptr)
        gui->resize_hints_changed (&host);
}

namespace
{
// Has no caller when the thread checks are compiled out, hence maybe_unused.
[[maybe_unused]] void reportWrongThread (const char* function, const char* thread) noexcept
{
    std::fprintf (stderr, "ORLANT.clap: %s called off the %s thread\n", function, thread);
    jassertfalse;
}
} // namespace

void ClapHostAccess::expectMainThread ([[maybe_unused]] const char* function) const noexcept
{
#if ORLANT_CLAP_THREAD_CHECKS
    // A host without thread-check leaves nobody to ask, so nothing is reported.
    if (threadCheck != nullptr && threadCheck->is_main_thread != nullptr && ! threadCheck->is_main_thread (&host))
        reportWrongThread (function, "main");
#endif
}

void ClapHostAccess::expectAudioThread ([[maybe_unused]] const char* function) const noexcept
{
#if ORLANT_CLAP_THREAD_CHECKS
    if (threadCheck != nullptr && threadCheck->is_audio_thread != nullptr && ! threadCheck->is_audio_thread (&host))
        reportWrongThread (function, "audio");
#endif
}
