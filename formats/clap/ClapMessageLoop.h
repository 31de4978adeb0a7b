#pragma once

#include "formats/clap/ClapHostAccess.h"

#include <memory>

// JUCE's message loop (its timers, async updates, repaints and X11 events) inside a host that is
// not JUCE. Created on the main thread when the plugin is initialised, for the plugin's life.
//
// With the host's timer-support, the host's main thread is JUCE's message thread, and a host
// timer dispatches whatever JUCE has pending: the editor runs on the thread the CLAP rules give
// it, beside the host's own windows. Without it, JUCE's own plugin message thread runs the loop
// in the background, as JUCE's Linux plugin wrappers do until a host drives them; calls from the
// host's main thread then reach components under a juce::MessageManagerLock (ClapGui takes one).
// A host's callbacks made from the editor then come from that background thread, which CLAP
// allows for the ones the editor uses (request_flush, request_resize).
class ClapMessageLoop
{
public:
    static constexpr uint32_t timerPeriodMs = 16;

    explicit ClapMessageLoop (const ClapHostAccess& host);
    ~ClapMessageLoop();

    bool isHostDriven() const noexcept { return timerId != CLAP_INVALID_ID; }

    // The host's timer fired, on its main thread.
    void onTimer (clap_id id);

    // Sends JUCE's pending X11 requests to the server now. JUCE sends them when it next reads
    // events or paints, and a window that was only hidden would stay on screen until then.
    static void flushWindowSystem();

private:
    struct Driver;
    class QueuedEventsPump;

    const ClapHostAccess& host;
    clap_id timerId = CLAP_INVALID_ID;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<QueuedEventsPump> pump;
};
