// JUCE's plugin message thread is declared in a header that needs JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "formats/clap/ClapMessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#if JUCE_MAJOR_VERSION >= 8
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
namespace juceplugin = juce::detail;
#else
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
namespace juceplugin = juce;
#endif

// One of JUCE's two loop drivers, shared by every instance in the process. While any instance is
// host driven, JUCE's background thread stays stopped (JUCE's classes see to that).
struct ClapMessageLoop::Driver
{
    std::optional<juce::SharedResourcePointer<juceplugin::HostDrivenEventLoop>> hostDriven;
    std::optional<juce::SharedResourcePointer<juceplugin::MessageThread>> background;
};

ClapMessageLoop::ClapMessageLoop (const ClapHostAccess& hostToUse)
    : host (hostToUse), driver (std::make_unique<Driver>())
{
    const auto* timers = host.timerSupport();

    if (timers != nullptr && timers->register_timer (&host.get(), timerPeriodMs, &timerId) && timerId != CLAP_INVALID_ID)
        driver->hostDriven.emplace();
    else
    {
        timerId = CLAP_INVALID_ID;
        driver->background.emplace();
    }
}

ClapMessageLoop::~ClapMessageLoop()
{
    if (isHostDriven())
        host.timerSupport()->unregister_timer (&host.get(), timerId);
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
