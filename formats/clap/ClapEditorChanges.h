#pragma once

#include "formats/clap/ClapHostAccess.h"
#include "formats/clap/ClapParameters.h"

#include <array>

// Parameter changes made by the editor, on their way to the host as output events, so that a host
// records automation from the GUI: GESTURE_BEGIN, PARAM_VALUE ..., GESTURE_END. A change made
// outside a gesture (a value set without one) goes as a gesture of its own.
//
// The editor's thread queues each change and asks the host for a flush; the next process or flush
// sends the queue (that side takes no lock and allocates nothing). Changes the host made itself
// are not sent back. Should the queue ever fill (a host that neither processes nor flushes), the
// changes that do not fit are dropped and the next send gives every parameter's current value.
class ClapEditorChanges : private juce::AudioProcessorParameter::Listener
{
public:
    ClapEditorChanges (juce::AudioProcessor& processorToWatch, const ClapParameters& parametersToUse, const ClapHostAccess& hostToTell);
    ~ClapEditorChanges() override;

    void send (const clap_output_events_t* out) noexcept;

private:
    enum class Kind : uint16_t
    {
        begin = CLAP_EVENT_PARAM_GESTURE_BEGIN,
        value = CLAP_EVENT_PARAM_VALUE,
        end = CLAP_EVENT_PARAM_GESTURE_END
    };

    struct Change
    {
        Kind kind;
        int processorIndex;
        double value;
    };

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    bool push (Kind kind, int processorIndex, double value) noexcept;
    void sendAllValues (const clap_output_events_t* out) noexcept;
    static bool sendOne (const clap_output_events_t* out, const Change& change, clap_id id) noexcept;

    juce::AudioProcessor& processor;
    const ClapParameters& parameters;
    const ClapHostAccess& host;

    static constexpr int capacity = 1024;
    juce::AbstractFifo fifo { capacity };
    std::array<Change, capacity> changes {};
    juce::SpinLock pushLock; // writers only: the reading side never waits
    std::atomic<bool> overflowed { false };
    std::vector<char> inGesture; // by processor index; touched by the editor's thread only

    JUCE_DECLARE_NON_COPYABLE (ClapEditorChanges)
};
