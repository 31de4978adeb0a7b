/*
 * Keeps the program's messages apart from what libraries print on stderr. Messages go to a private
 * descriptor copied from stderr, while QuietLibraries points stderr itself at /dev/null. The copy
 * must be made before that happens, or the messages would vanish too.
 */
#include "tools/render/Console.h"

#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace OrlantRender
{
namespace
{
    int messagesDescriptor()
    {
        static const int descriptor = []
        {
            const auto copy = fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
            return copy >= 0 ? copy : STDERR_FILENO;
        }();
        return descriptor;
    }

    std::mutex quietLock;
    // Objects may overlap across threads: the first one diverts stderr (0 to 1) and the last one
    // restores it (1 to 0).
    int quietCount = 0;
} // namespace

juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

void Console::initialise()
{
    messagesDescriptor();
}

void Console::print (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const auto* data = utf8.data();
    auto left = utf8.size();

    // write may take only part of the text, so the rest is sent in turn; on an error the remainder
    // is dropped silently.
    while (left > 0)
    {
        const auto written = ::write (messagesDescriptor(), data, left);

        if (written <= 0)
            return;

        data += written;
        left -= static_cast<size_t> (written);
    }
}

bool Console::isTerminal()
{
    return isatty (messagesDescriptor()) != 0;
}

int Console::width()
{
    winsize size {};
    return ioctl (messagesDescriptor(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

QuietLibraries::QuietLibraries()
{
    messagesDescriptor();
    const std::lock_guard<std::mutex> lock (quietLock);

    // Without a copy of stderr the program's own messages would go quiet too.
    if (quietCount++ == 0 && messagesDescriptor() != STDERR_FILENO)
    {
        const auto nowhere = open ("/dev/null", O_WRONLY | O_CLOEXEC);

        if (nowhere >= 0)
        {
            dup2 (nowhere, STDERR_FILENO);
            close (nowhere);
        }
    }
}

QuietLibraries::~QuietLibraries()
{
    const std::lock_guard<std::mutex> lock (quietLock);

    if (--quietCount == 0 && messagesDescriptor() != STDERR_FILENO)
        dup2 (messagesDescriptor(), STDERR_FILENO);
}
} // namespace OrlantRender
