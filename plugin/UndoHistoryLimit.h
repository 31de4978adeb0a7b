#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

// A host's automation writes each parameter change into the parameter tree through the undo
// manager but never begins a transaction, so a single transaction would grow for as long as the
// host plays, and JUCE trims only whole transactions. This closes the current transaction once it
// holds many actions, so the undo manager's own limits can trim the history, and clears the
// history should it still outgrow a hard ceiling (nothing in the program undoes or redoes).
class UndoHistoryLimit : private juce::ChangeListener
{
public:
    static constexpr int maxActionsPerTransaction = 100;
    static constexpr int maxStoredUnits = 120000; // four times JUCE's own limit

    // A plugin format may build and destroy the processor off the message thread while that
    // thread delivers the undo manager's change messages: the listener list changes under its lock.
    explicit UndoHistoryLimit (juce::UndoManager& managerToWatch)
        : undoManager (managerToWatch)
    {
        const juce::MessageManagerLock lock;
        undoManager.addChangeListener (this);
    }

    ~UndoHistoryLimit() override
    {
        const juce::MessageManagerLock lock;
        undoManager.removeChangeListener (this);
    }

    // The undo manager is not thread-safe, and a host may save or restore a state on another
    // thread (an LV2 host always does: JUCE's wrapper runs a message thread of its own). Saving
    // flushes parameter values into the tree through the undo manager and restoring clears its
    // history, while this check may be reading it on the message thread: both hold this lock,
    // and a check that finds it held waits for the next change message.
    const juce::CriticalSection& getLock() const noexcept { return historyLock; }

private:
    // Message thread, after the undo manager has taken new actions.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        const juce::ScopedTryLock busy (historyLock);

        if (! busy.isLocked())
            return;

        if (undoManager.getNumberOfUnitsTakenUpByStoredCommands() > maxStoredUnits)
            undoManager.clearUndoHistory();
        else if (undoManager.getNumActionsInCurrentTransaction() >= maxActionsPerTransaction)
            undoManager.beginNewTransaction();
    }

    juce::UndoManager& undoManager;
    juce::CriticalSection historyLock;

    JUCE_DECLARE_NON_COPYABLE (UndoHistoryLimit)
};
