/*
 * Runs one question at a time, with the box's visibility and the stored answer function as its
 * whole state. Both ways of asking store an answer and go through open(), which shows the box and
 * fetches the keyboard. Confirming hides the box before running the answer, which may reject the
 * name or ask something new; cancelling drops the answer without calling it. A question asked
 * while another is open replaces it, and the earlier answer is never called.
 */
#include "editor/NamePrompt.h"

#include "editor/Fonts.h"
#include "editor/VelmorLookAndFeel.h"

NamePrompt::NamePrompt()
{
    setVisible (false);
    // Without a field the box itself takes the focus, so that Return and Escape reach
    // keyPressed().
    setWantsKeyboardFocus (true);

    question.setJustificationType (juce::Justification::centredLeft);
    question.setFont (Fonts::make (13.0f));
    question.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (question);

    field.setFont (Fonts::make (14.0f));
    field.setJustification (juce::Justification::centredLeft);
    // While the field has the focus it handles these two keys itself, hence its own callbacks.
    field.onReturnKey = [this]
    { confirm(); };
    field.onEscapeKey = [this]
    { cancel(); };
    addAndMakeVisible (field);

    for (auto* button : { &confirmButton, &cancelButton })
    {
        VelmorLookAndFeel::setKind (*button, VelmorLookAndFeel::ButtonKind::outlined);
        // Clicking a button leaves the keyboard with the field.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    confirmButton.setComponentID ("promptConfirm");
    cancelButton.setComponentID ("promptCancel");
    cancelButton.setButtonText ("Cancel");
    confirmButton.onClick = [this]
    { confirm(); };
    cancelButton.onClick = [this]
    { cancel(); };
}

NamePrompt::~NamePrompt() = default;

void NamePrompt::open (const juce::String& questionText, const juce::String& confirmText, bool withField)
{
    question.setText (questionText, juce::dontSendNotification);
    confirmButton.setButtonText (confirmText);
    // The field's visibility comes first, since both the layout and takeFocus() go by it. The
    // layout is run by hand because the box's own size may not have changed, and the box must be
    // showing before it can take the focus.
    field.setVisible (withField);
    resized();
    setVisible (true);
    toFront (false);
    focus.takeNowAndSoon();
}

void NamePrompt::takeFocus()
{
    if (field.isVisible())
    {
        field.grabKeyboardFocus();
        field.selectAll();
    }
    else
    {
        grabKeyboardFocus();
    }
}

void NamePrompt::askForName (const juce::String& questionText, const juce::String& initialName, const juce::String& confirmText, std::function<bool (const juce::String&)> onName)
{
    onAnswer = std::move (onName);
    field.setText (initialName, false);
    open (questionText, confirmText, true);
}

void NamePrompt::askToConfirm (const juce::String& questionText, const juce::String& confirmText, std::function<void()> onConfirm)
{
    // Wrapped to fit the same answer slot: the text is ignored, and returning true means this
    // question is never reopened.
    onAnswer = [onConfirm = std::move (onConfirm)] (const juce::String&)
    {
        onConfirm();
        return true;
    };
    open (questionText, confirmText, false);
}

void NamePrompt::dismiss()
{
    focus.forget();
    onAnswer = nullptr;
    setVisible (false);
}

void NamePrompt::confirm()
{
    // A repeated confirmation finds the box hidden or the answer gone and does nothing.
    if (! isVisible() || onAnswer == nullptr)
        return;

    // The answer may ask again (a name taken: replace it?), so it is taken out first.
    auto answer = std::exchange (onAnswer, nullptr);
    const auto name = field.getText().trim();
    // Hidden before the answer runs, so that being visible afterwards can only mean a new question
    // was asked.
    setVisible (false);

    if (! answer (name))
    {
        // Kept open with what was typed, unless the answer asked something else meanwhile.
        if (! isVisible())
        {
            onAnswer = std::move (answer);
            // Only a name question can return false, so the field is always wanted here.
            open (question.getText(), confirmButton.getButtonText(), true);
        }
    }
}

void NamePrompt::cancel()
{
    dismiss();
}

bool NamePrompt::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }

    return false;
}

void NamePrompt::paint (juce::Graphics& g)
{
    // The face of the editor's menus.
    getLookAndFeel().drawPopupMenuBackground (g, getWidth(), getHeight());
}

void NamePrompt::resized()
{
    auto area = getLocalBounds().reduced (10, 8);
    question.setBounds (area.removeFromTop (20));
    area.removeFromTop (4);
    // The buttons are cut from the bottom before the field gets its share. All parts fit at full
    // height from 8 + 20 + 4 + 24 + 22 + 8 = 86 pixels.
    auto buttons = area.removeFromBottom (22);

    if (field.isVisible())
        field.setBounds (area.removeFromTop (24));

    cancelButton.setBounds (buttons.removeFromRight (64));
    buttons.removeFromRight (8);
    confirmButton.setBounds (buttons.removeFromRight (72));
}
