/*
 * Turns button clicks and menu choices into calls on the preset session and shows their outcome in
 * the tooltip line. Loads, saves, renames and deletes end in report(), which brings the buttons up
 * to date and then tells the error or the news. The menu works by index: buildMenu() stores the
 * session's choices in menuChoices and numbers its items by position there, and menuItemChosen()
 * looks the number up in that same list, so the menu has to be built first. A save or rename onto
 * a taken name runs twice, once to ask and once to replace. A timer repeats refresh() to pick up
 * changes made elsewhere.
 */
#include "editor/PresetBar.h"

#include "dsp/SaturationModes.h"
#include "editor/VelmorLookAndFeel.h"

namespace
{
juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}

// The mode must be a valid index into SaturationModes::modes; nothing is checked here. The length
// is passed along with the bytes, so the name needs no terminating zero.
juce::String modeName (int mode)
{
    const auto& name = SaturationModes::modes[static_cast<size_t> (mode)].name;
    return juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()));
}
} // namespace

// The bar's help in the tooltip line while the mouse is over a button; the text as it is then.
class PresetBar::HelpListener : public juce::MouseListener
{
public:
    HelpListener (TooltipLine& lineToUse, std::function<juce::String()> textToShow)
        : line (lineToUse), text (std::move (textToShow))
    {
    }

    // The text is made anew on each entry, so help that depends on the session, such as the copy
    // direction, is right without being updated.
    void mouseEnter (const juce::MouseEvent&) override { line.show (text()); }
    void mouseExit (const juce::MouseEvent&) override { line.hide(); }

private:
    TooltipLine& line;
    std::function<juce::String()> text;
};

PresetBar::PresetBar (PresetSession& sessionToUse, TooltipLine& lineToUse, NamePrompt& promptToUse)
    : session (sessionToUse), line (lineToUse), prompt (promptToUse)
{
    using Kind = VelmorLookAndFeel::ButtonKind;
    const std::pair<juce::TextButton*, Kind> buttons[] { { &previousButton, Kind::arrow }, { &nameButton, Kind::presetName }, { &nextButton, Kind::arrow }, { &slotButton, Kind::slots }, { &copyButton, Kind::copy } };

    for (const auto& [button, kind] : buttons)
    {
        VelmorLookAndFeel::setKind (*button, kind);
        // Neither tabbing nor clicking gives these buttons the keyboard focus, so it stays where
        // it was.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    previousButton.setComponentID ("previousPreset");
    nameButton.setComponentID ("presetName");
    nextButton.setComponentID ("nextPreset");
    slotButton.setComponentID ("abSlots");
    copyButton.setComponentID ("abCopy");

    previousButton.setButtonText ("<");
    nextButton.setButtonText (">");
    slotButton.setButtonText ("A/B");

    // The empty success text makes report() describe the preset that is now loaded instead.
    previousButton.onClick = [this]
    { report (session.step (-1), {}); };
    nextButton.onClick = [this]
    { report (session.step (+1), {}); };
    nameButton.onClick = [this]
    { showMenu(); };
    slotButton.onClick = [this]
    {
        session.switchSlot();
        refresh();
        line.show (juce::String ("Playing ") + (session.isSlotBInUse() ? "B" : "A"));
    };
    copyButton.onClick = [this]
    {
        session.copyToOtherSlot();
        refresh();
        line.show (juce::String (session.isSlotBInUse() ? "B copied to A" : "A copied to B"));
    };

    const auto help = [this] (juce::Component& target, std::function<juce::String()> text)
    {
        // The button keeps only a raw pointer to its listener, and the vector owns it. Holding it
        // by unique_ptr keeps its address fixed when the vector grows.
        helpListeners.push_back (std::make_unique<HelpListener> (line, std::move (text)));
        target.addMouseListener (helpListeners.back().get(), false);
    };

    help (previousButton, []
          { return juce::String ("Previous preset"); });
    help (nextButton, []
          { return juce::String ("Next preset: the factory's by character, then yours"); });
    help (nameButton, [this]
          {
              const auto name = session.loadedName();
              if (name.isEmpty())
                  return juce::String ("Presets: load one, or save these settings as yours");
              return quoted (name) + (session.isEdited() ? " (edited since it was loaded: *)" : "") + ": click for every preset, save, rename, delete"; });
    help (slotButton, []
          { return juce::String ("A/B: two settings to compare; Quality and the view stay"); });
    help (copyButton, [this]
          { return juce::String (session.isSlotBInUse() ? "Copy B to A" : "Copy A to B"); });

    // Fill the buttons once now, so they are right before the first timer tick; from then on the
    // session is polled ten times a second.
    refresh();
    startTimer (100);
}

PresetBar::~PresetBar()
{
    stopTimer();

    // helpListeners is declared after the buttons and so is destroyed before them; the pointers
    // have to be taken out of the buttons first. Removing a listener a button does not have does
    // nothing, so each pair can be tried without recording which belongs to which.
    for (auto* button : { &previousButton, &nameButton, &nextButton, &slotButton, &copyButton })
        for (auto& listener : helpListeners)
            button->removeMouseListener (listener.get());
}

void PresetBar::timerCallback()
{
    refresh();
}

// Runs on each timer tick and after each action, so it touches a button only when its text or
// state differs from the session's.
void PresetBar::refresh()
{
    const auto name = session.loadedName();
    const auto text = name.isEmpty() ? juce::String() : name + (session.isEdited() ? " *" : "");

    if (nameButton.getButtonText() != text)
        nameButton.setButtonText (text);

    const auto b = session.isSlotBInUse();

    // Without dontSendNotification the change would count as a click, and the button's onClick
    // would switch the slot again.
    if (slotButton.getToggleState() != b)
        slotButton.setToggleState (b, juce::dontSendNotification);

    const auto copyText = b ? "B>A" : "A>B";

    if (copyButton.getButtonText() != copyText)
        copyButton.setButtonText (copyText);
}

void PresetBar::resized()
{
    // Arrows round the name, then A/B and the copy, with the gaps the panel's buttons keep.
    auto area = getLocalBounds();
    // Pieces are cut from the outer edges inwards, so the order of these calls is the layout. The
    // name gets the rest: in a bar 242 wide, 22 go on the left and 104 on the right, which leaves
    // it 116.
    previousButton.setBounds (area.removeFromLeft (20));
    area.removeFromLeft (2);
    copyButton.setBounds (area.removeFromRight (34));
    area.removeFromRight (4);
    slotButton.setBounds (area.removeFromRight (38));
    area.removeFromRight (6);
    nextButton.setBounds (area.removeFromRight (20));
    area.removeFromRight (2);
    nameButton.setBounds (area);
}

// Tells the error if the result failed, else the success text. An empty success text means a
// preset was loaded or stepped to, and the line then describes that one.
void PresetBar::report (const juce::Result& result, const juce::String& success)
{
    refresh();

    if (result.failed())
    {
        line.tell (result.getErrorMessage());
        return;
    }

    if (success.isNotEmpty())
    {
        line.tell (success);
        return;
    }

    // A preset loaded: what it is for.
    const auto name = session.loadedName();

    // A name that is not in the factory bank is taken to be one of the user's presets.
    if (const auto* preset = FactoryPresets::find (session.factoryPresets(), name))
        line.tell (preset->name + ": " + preset->description);
    else
        line.tell (quoted (name) + ", yours");
}

juce::PopupMenu PresetBar::buildMenu()
{
    juce::String listingError;
    // Replaces the list that item numbers refer to; numbers from an earlier menu no longer apply
    // after this.
    menuChoices = session.choices (listingError);
    const auto loaded = session.loadedName();
    const auto isLoaded = [&loaded] (const PresetSession::Choice& choice)
    { return choice.name.equalsIgnoreCase (loaded); };

    // One submenu per saturation mode, with a flag beside it that ticks the submenu holding the
    // loaded preset, so it can be found without opening each one.
    std::vector<juce::PopupMenu> characters (SaturationModes::count);
    std::vector<bool> holdsLoaded (SaturationModes::count, false);

    for (size_t i = 0; i < menuChoices.size(); ++i)
    {
        if (const auto& choice = menuChoices[i]; choice.factory)
        {
            // The mode is used as an index unchecked, so a factory choice must carry one from 0 to
            // SaturationModes::count - 1.
            const auto mode = static_cast<size_t> (choice.mode);
            // The number is the position in menuChoices plus a base: the factory preset at index 3
            // is item 1003. Factory presets have to sit at indexes below 1000, or their numbers
            // would run into the user's range.
            characters[mode].addItem (firstFactoryItem + static_cast<int> (i), choice.name, true, isLoaded (choice));
            holdsLoaded[mode] = holdsLoaded[mode] || isLoaded (choice);
        }
    }

    juce::PopupMenu menu;
    menu.addSectionHeader ("FACTORY");

    for (size_t mode = 0; mode < characters.size(); ++mode)
        menu.addSubMenu (modeName (static_cast<int> (mode)), characters[mode], true, nullptr, holdsLoaded[mode]);

    menu.addSeparator();
    menu.addSectionHeader ("YOURS");
    auto usersListed = 0;

    for (size_t i = 0; i < menuChoices.size(); ++i)
    {
        if (const auto& choice = menuChoices[i]; ! choice.factory)
        {
            // The index counts the whole list, factory presets included, so a user's preset at
            // index 40 is item 2040 even if it is the first one under "YOURS". One with a problem
            // stays enabled, so that choosing it can tell the reason.
            menu.addItem (firstUserItem + static_cast<int> (i), choice.problem.isEmpty() ? choice.name : choice.name + " (cannot be loaded)", true, isLoaded (choice));
            ++usersListed;
        }
    }

    if (listingError.isNotEmpty())
    {
        // A disabled row that cannot be chosen; its number is outside the ranges menuItemChosen()
        // acts on. The listing error replaces the "None yet" row, which would be misleading when
        // the list could not be read.
        menu.addItem (-1, "Your presets cannot be listed", false);
        line.tell (listingError);
    }
    else if (usersListed == 0)
    {
        menu.addItem (-1, "None yet: save these settings as one", false);
    }

    menu.addSeparator();
    const auto yoursLoaded = session.loadedIsUsers();
    menu.addItem (saveAsItem, "Save as...");
    menu.addItem (renameItem, "Rename...", yoursLoaded);
    menu.addItem (deleteItem, "Delete...", yoursLoaded);
    return menu;
}

void PresetBar::showMenu()
{
    // A question left open from an earlier action is closed before the menu offers a new one.
    prompt.dismiss();
    auto menu = buildMenu();
    menu.setLookAndFeel (&getLookAndFeel());

    // The answer is dropped once the bar is gone (the editor closed while the menu was open).
    juce::Component::SafePointer<PresetBar> bar (this);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&nameButton)
                            .withMinimumWidth (nameButton.getWidth())
                            .withStandardItemHeight (menuItemHeight),
                        [bar] (int chosen)
                        {
                            if (bar != nullptr)
                                bar->menuItemChosen (chosen);
                        });
}

// Takes the number of a menu item, or 0 when the menu was closed without a choice, which falls
// through to the range check and does nothing.
void PresetBar::menuItemChosen (int itemId)
{
    if (itemId == saveAsItem)
        return saveAs();

    if (itemId == renameItem)
        return renameLoaded();

    if (itemId == deleteItem)
        return deleteLoaded();

    // Both bases lead back to a position in the one list: 1003 gives 3 and 2040 gives 40. A number
    // between the actions and 1000 gives a negative index and is turned away below, as is one past
    // the end of the list.
    const auto index = itemId >= firstUserItem ? itemId - firstUserItem : itemId - firstFactoryItem;

    if (itemId < firstFactoryItem || ! juce::isPositiveAndBelow (index, static_cast<int> (menuChoices.size())))
        return;

    const auto& choice = menuChoices[static_cast<size_t> (index)];

    if (choice.problem.isNotEmpty())
        return line.tell (choice.problem);

    report (session.load (choice.name), {});
}

// Returns false only when the session refused the save; putting the question counts as true. On
// confirmation it calls itself with Existing::replace, which skips the question.
bool PresetBar::save (const juce::String& name, UserPresets::Existing existing)
{
    const auto replaced = session.existing (name);

    // A name taken asks first, keeping what was typed.
    if (existing == UserPresets::Existing::keep && replaced.isNotEmpty())
    {
        prompt.askToConfirm (quoted (replaced) + " exists. Replace it?", "Replace", [this, name]
                             { save (name, UserPresets::Existing::replace); });
        return true;
    }

    const auto saved = session.saveAs (name, existing);
    report (saved, "Saved " + quoted (name));
    return saved.wasOk();
}

bool PresetBar::rename (const juce::String& name, UserPresets::Existing existing)
{
    // Read before the rename, so that the message can still give the old name.
    const auto from = session.loadedName();
    const auto replaced = session.existing (name, from);

    if (existing == UserPresets::Existing::keep && replaced.isNotEmpty())
    {
        prompt.askToConfirm (quoted (replaced) + " exists. Replace it?", "Replace", [this, name]
                             { rename (name, UserPresets::Existing::replace); });
        return true;
    }

    const auto renamed = session.renameLoaded (name, existing);
    report (renamed, "Renamed " + quoted (from) + " to " + quoted (name));
    return renamed.wasOk();
}

void PresetBar::saveAs()
{
    // Only a user's own preset offers its name again; with a factory preset loaded the field
    // starts empty.
    const auto suggestion = session.loadedIsUsers() ? session.loadedName() : juce::String();
    prompt.askForName ("Save these settings as a preset of yours:", suggestion, "Save", [this] (const juce::String& name)
                       { return save (name, UserPresets::Existing::keep); });
}

void PresetBar::renameLoaded()
{
    // The menu disables this item without a user's preset loaded, but the method is public and the
    // loaded preset can change while the menu is open, so it is checked again.
    if (! session.loadedIsUsers())
        return line.tell ("Only a preset of yours can be renamed: load one first");

    const auto name = session.loadedName();
    prompt.askForName ("Rename " + quoted (name) + " to:", name, "Rename", [this] (const juce::String& newName)
                       { return rename (newName, UserPresets::Existing::keep); });
}

void PresetBar::deleteLoaded()
{
    if (! session.loadedIsUsers())
        return line.tell ("Only a preset of yours can be deleted: load one first");

    const auto name = session.loadedName();
    prompt.askToConfirm ("Delete " + quoted (name) + "? Its file goes; these settings stay.", "Delete", [this, name]
                         {
                             // The loaded preset may have changed while the question was open,
                             // from the host for example. removeLoaded() acts on whatever is
                             // loaded, so it runs only if that is still the preset the question
                             // named.
                             if (session.loadedName() == name)
                                 report (session.removeLoaded(), "Deleted " + quoted (name)); });
}
