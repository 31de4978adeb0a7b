#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// Parameter notifications arrive on whichever thread changed the parameter. On the message thread
// they are handled at once; from any other thread they only set a bit, which a timer on the
// message thread picks up. Nothing on the calling thread allocates, locks or touches a component.
class ParameterHandOver : private juce::Timer
{
public:
    using Handler = std::function<void (const juce::String& parameterID)>;

    ParameterHandOver (juce::StringArray idsToWatch, Handler handlerOnMessageThread)
        : parameterIDs (std::move (idsToWatch)), handler (std::move (handlerOnMessageThread))
    {
        jassert (parameterIDs.size() <= 32);
        startTimer (pollIntervalMs);
    }

    ~ParameterHandOver() override
    {
        stopTimer();
    }

    // Safe from any thread.
    void post (const juce::String& parameterID) noexcept
    {
        const auto index = parameterIDs.indexOf (parameterID);

        if (index < 0)
            return;

        if (juce::MessageManager::existsAndIsCurrentThread())
            handler (parameterID);
        else
            pending.fetch_or (1u << index, std::memory_order_release);
    }

    static constexpr int pollIntervalMs = 30;

private:
    void timerCallback() override
    {
        const auto bits = pending.exchange (0, std::memory_order_acquire);

        for (int i = 0; i < parameterIDs.size(); ++i)
            if ((bits & (1u << i)) != 0)
                handler (parameterIDs[i]);
    }

    const juce::StringArray parameterIDs;
    const Handler handler;
    std::atomic<juce::uint32> pending { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterHandOver)
};
