#pragma once

#include <juce_events/juce_events.h>

#include <optional>

// JUCE's timers, asynchronous updaters and components may only go on the message thread or on a
// thread that holds the message manager's lock: the message thread could otherwise be running
// one of their callbacks at that very moment, on an object half destroyed. A host may destroy a
// plugin instance, or an editor, on any thread. The owner keeps one of these as its first member
// (or first base), destroyed last, and calls lock() first thing in its destructor: off the
// message thread, the lock is then held until everything else of the owner is gone.
class TeardownLock
{
public:
    TeardownLock() = default;

    // Nothing to hold where no message loop runs any more: the lock would wait for it for ever.
    void lock()
    {
        const auto* manager = juce::MessageManager::getInstanceWithoutCreating();

        if (manager != nullptr && ! manager->hasStopMessageBeenSent() && ! manager->isThisTheMessageThread()
            && ! manager->currentThreadHasLockedMessageManager())
            held.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> held;

    JUCE_DECLARE_NON_COPYABLE (TeardownLock)
};
