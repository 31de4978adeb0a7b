#pragma once

#include <juce_data_structures/juce_data_structures.h>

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

    explicit UndoHistoryLimit (juce::UndoManager& managerToWatch)
        : undoManager (managerToWatch)
    {
        undoManager.addChangeListener (this);
    }

    ~UndoHistoryLimit() override { undoManager.removeChangeListener (this); }

private:
    // Message thread, after the undo manager has taken new actions.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (undoManager.getNumberOfUnitsTakenUpByStoredCommands() > maxStoredUnits)
            undoManager.clearUndoHistory();
        else if (undoManager.getNumActionsInCurrentTransaction() >= maxActionsPerTransaction)
            undoManager.beginNewTransaction();
    }

    juce::UndoManager& undoManager;

    JUCE_DECLARE_NON_COPYABLE (UndoHistoryLimit)
};
