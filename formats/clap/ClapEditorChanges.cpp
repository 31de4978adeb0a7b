/*
 * Turns JUCE parameter callbacks into a queue of changes that send later writes out as CLAP
 * events. The callbacks write under pushLock, while send reads without it; the two sides share the
 * fifo, its array of changes and the overflow flag. The processor, parameters and host are held by
 * reference and must outlive this object.
 */
#include "formats/clap/ClapEditorChanges.h"

ClapEditorChanges::ClapEditorChanges (juce::AudioProcessor& processorToWatch, const ClapParameters& parametersToUse, const ClapHostAccess& hostToTell)
    : processor (processorToWatch), parameters (parametersToUse), host (hostToTell)
{
    // Sized before any listener is added, because a callback may come at once and indexes this
    // list.
    inGesture.resize (static_cast<size_t> (processor.getParameters().size()), 0);

    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

ClapEditorChanges::~ClapEditorChanges()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

// Callers hold pushLock, as the fifo allows only one writer at a time.
bool ClapEditorChanges::push (Kind kind, int processorIndex, double value) noexcept
{
    // AbstractFifo keeps one slot free, so 1024 slots hold 1023 changes. When full, both blocks
    // come back empty.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        overflowed.store (true, std::memory_order_release);
        return false;
    }

    // The scope publishes the slot when the function returns, after this write, so the reader
    // never meets a half-written change.
    changes[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { kind, processorIndex, value };
    return true;
}

void ClapEditorChanges::parameterValueChanged (int parameterIndex, float newValue)
{
    const auto* parameter = parameters.parameterAt (parameterIndex);

    if (parameter == nullptr || parameters.isHostChangeOnThisThread())
        return;

    const auto value = ClapParameters::plainValue (*parameter, newValue);

    {
        const juce::SpinLock::ScopedLockType lock (pushLock);
        // With no gesture open, a click queues begin, value and end; during a drag each move
        // queues a value alone. The lock keeps the three together.
        const auto single = inGesture[static_cast<size_t> (parameterIndex)] == 0;

        if (single)
            push (Kind::begin, parameterIndex, value);

        push (Kind::value, parameterIndex, value);

        if (single)
            push (Kind::end, parameterIndex, value);
    }

    // Called after the lock is released, and even if the queue was full, since send then has the
    // current values to give.
    host.requestFlush();
}

void ClapEditorChanges::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    const auto* parameter = parameters.parameterAt (parameterIndex);

    if (parameter == nullptr || parameters.isHostChangeOnThisThread())
        return;

    {
        const juce::SpinLock::ScopedLockType lock (pushLock);
        inGesture[static_cast<size_t> (parameterIndex)] = gestureIsStarting ? 1 : 0;
        // The 0.0 is a filler: sendOne reads the value only for value changes.
        push (gestureIsStarting ? Kind::begin : Kind::end, parameterIndex, 0.0);
    }

    host.requestFlush();
}

bool ClapEditorChanges::sendOne (const clap_output_events_t* out, const Change& change, clap_id id) noexcept
{
    if (change.kind == Kind::value)
    {
        clap_event_param_value_t event {};
        // Time 0 puts the event at the start of the block; the -1 fields below mean no particular
        // note, port, channel or key.
        event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE };
        event.param_id = id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = change.value;
        return out->try_push (out, &event.header);
    }

    clap_event_param_gesture_t event {};
    // Each Kind has the number of its CLAP event type, so the cast gives the type directly.
    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, static_cast<uint16_t> (change.kind), CLAP_EVENT_IS_LIVE };
    event.param_id = id;
    return out->try_push (out, &event.header);
}

void ClapEditorChanges::sendAllValues (const clap_output_events_t* out) noexcept
{
    for (auto* parameter : processor.getParameters())
    {
        const auto index = parameter->getParameterIndex();

        if (const auto* ranged = parameters.parameterAt (index))
            sendOne (out, { Kind::value, index, ClapParameters::plainValue (*ranged, ranged->getValue()) }, parameters.idAt (index));
    }
}

void ClapEditorChanges::send (const clap_output_events_t* out) noexcept
{
    // Counted once, so changes queued after this point wait for the next send.
    const auto ready = fifo.getNumReady();
    const auto resync = overflowed.exchange (false, std::memory_order_acq_rel);
    const auto canSend = out != nullptr && out->try_push != nullptr;

    if (ready == 0 && ! resync)
        return;

    if (! canSend)
    {
        overflowed.store (resync, std::memory_order_release);
        return;
    }

    // The scope marks these entries as read when it ends. On a resync they are thus discarded
    // unsent, and current values go out instead.
    const auto scope = fifo.read (ready);

    // Sends what fits in the host's list; what it refuses is lost, as a full queue's would be.
    if (! resync)
        scope.forEach ([this, out] (int index)
                       {
                           const auto& change = changes[static_cast<size_t> (index)];
                           sendOne (out, change, parameters.idAt (change.processorIndex)); });

    if (resync)
        sendAllValues (out);
}
