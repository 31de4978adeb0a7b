#pragma once

#include "editor/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's own question box, in the upper panel over the curve display: a name to type
// ("Save as...", "Rename..."), or a yes-or-no ("Replace it?", "Delete it?"). Return or the
// confirming button answers, Escape or "Cancel" leaves it. Nothing modal: the editor runs on, and
// the box and its answers go with the editor when a host closes it while it asks.
class NamePrompt : public juce::Component
{
public:
    NamePrompt();
    ~NamePrompt() override;

    // Asks for a name. `onName` gets what was typed, spaces around it removed, and says whether
    // the box is done (false keeps it open with the text, as after a name that cannot be taken).
    void askForName (const juce::String& question, const juce::String& initialName, const juce::String& confirmText, std::function<bool (const juce::String&)> onName);

    // Asks to confirm; `onConfirm` runs on yes.
    void askToConfirm (const juce::String& question, const juce::String& confirmText, std::function<void()> onConfirm);

    void dismiss();
    bool isAsking() const noexcept { return isVisible(); }

    // Answers as the user would: the confirming button, or Escape.
    void confirm();
    void cancel();

    juce::TextEditor& getField() noexcept { return field; }
    juce::TextButton& getConfirmButton() noexcept { return confirmButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::String getQuestion() const { return question.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void open (const juce::String& questionText, const juce::String& confirmText, bool withField);
    void takeFocus();

    juce::Label question;
    juce::TextEditor field;
    juce::TextButton confirmButton, cancelButton;
    std::function<bool (const juce::String&)> onAnswer;
    KeyboardFocus focus { [this]
                          { takeFocus(); },
                          [this]
                          { return ! isVisible() || hasKeyboardFocus (true); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NamePrompt)
};
