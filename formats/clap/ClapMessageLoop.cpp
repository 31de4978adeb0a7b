// JUCE's plugin message thread is declared in a header that needs JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "formats/clap/ClapMessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <optional>

#if JUCE_MAJOR_VERSION >= 8
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_EventLoopInternal_linux.h>
namespace juceplugin = juce::detail;
#else
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
namespace juceplugin = juce;
#endif

// JUCE reads X events when its display's socket becomes readable. An Xlib call JUCE makes while
// painting (a sync) can read new input into Xlib's queue first; the socket then stays quiet, and
// the input waits for whatever X traffic comes next, on a quiet display for ever (a click that
// does nothing). This timer, run by JUCE's loop whichever thread that is, hands such queued events
// to JUCE's reader.
class ClapMessageLoop::QueuedEventsPump final : private juce::Timer
{
public:
    QueuedEventsPump() { startTimer (20); }
    ~QueuedEventsPump() override { stopTimer(); }

private:
    void timerCallback() override
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return;

        auto queued = 0, connection = -1;
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
            connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
        }

        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    }
};

// One of JUCE's two loop drivers, shared by every instance in the process. While any instance is
// host driven, JUCE's background thread stays stopped (JUCE's classes see to that).
struct ClapMessageLoop::Driver
{
    std::optional<juce::SharedResourcePointer<juceplugin::HostDrivenEventLoop>> hostDriven;
    std::optional<juce::SharedResourcePointer<juceplugin::MessageThread>> background;
};

namespace
{
// The loops alive in this library; guarded by its lock.
std::mutex loopsLock;
int numLoops = 0;
} // namespace

ClapMessageLoop::ClapMessageLoop (const ClapHostAccess& hostToUse)
    : host (hostToUse), driver (std::make_unique<Driver>())
{
    {
        const std::lock_guard<std::mutex> lock (loopsLock);
        ++numLoops;
    }

    const auto* timers = host.timerSupport();

    if (timers != nullptr && timers->register_timer (&host.get(), timerPeriodMs, &timerId) && timerId != CLAP_INVALID_ID)
        driver->hostDriven.emplace();
    else
    {
        timerId = CLAP_INVALID_ID;
        driver->background.emplace();
    }

    const juce::MessageManagerLock lock;
    pump = std::make_unique<QueuedEventsPump>();
}

ClapMessageLoop::~ClapMessageLoop()
{
    if (isHostDriven())
        host.timerSupport()->unregister_timer (&host.get(), timerId);

    {
        const juce::MessageManagerLock lock;
        pump.reset();
    }

    driver.reset();

    // The last loop to go leaves the host's main thread as JUCE's message thread, where JUCE was
    // started and where it shuts down: JUCE's own thread, which may have held the part last, is
    // gone by now.
    const std::lock_guard<std::mutex> lock (loopsLock);

    if (--numLoops == 0)
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void ClapMessageLoop::onTimer (clap_id id)
{
    if (id == timerId && driver->hostDriven.has_value())
        (*driver->hostDriven)->processPendingEvents();
}

void ClapMessageLoop::flushWindowSystem()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
    {
        if (auto* display = windowSystem->getDisplay())
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xFlush (display);
        }
    }
}
