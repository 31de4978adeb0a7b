#pragma once

#include "editor/NamePrompt.h"
#include "editor/TooltipLine.h"
#include "presets/PresetSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar of the upper panel: previous and next, the name of the preset loaded (with "*"
// once edited since it was loaded) which opens the preset menu, the A/B switch and the copy to
// the slot not in use. What it does to the session is PresetSession's; what happened, or why
// nothing did, goes to the tooltip line in one line. The bar follows the session whatever changes
// it (a host's preset menu, automation, a restored state) a few times a second.
//
// The menu: "FACTORY" with one submenu per character (its presets in the bank's order), then
// "YOURS" with the user's presets (one that cannot be loaded says so, and choosing it tells why),
// then "Save as...", "Rename..." and "Delete..." (the last two for a preset of the user's that is
// loaded). It is JUCE's popup menu in the editor's look, shown asynchronously; closing the editor
// while it is open dismisses it and its answer is dropped.
class PresetBar : public juce::Component,
                  private juce::Timer
{
public:
    PresetBar (PresetSession& session, TooltipLine& line, NamePrompt& prompt);
    ~PresetBar() override;

    void resized() override;

    // What the name button shows: the name and the edited mark, or nothing.
    void refresh();

    // The menu as it would open now, and what choosing each of its items does.
    juce::PopupMenu buildMenu();
    void menuItemChosen (int itemId);

    // Menu items that are not presets.
    enum MenuItem
    {
        saveAsItem = 1,
        renameItem,
        deleteItem,
        firstFactoryItem = 1000,
        firstUserItem = 2000
    };

    void saveAs();
    void renameLoaded();
    void deleteLoaded();

    juce::TextButton previousButton, nameButton, nextButton, slotButton, copyButton;

    static constexpr int menuItemHeight = 20;

private:
    void timerCallback() override;
    void showMenu();
    void report (const juce::Result& result, const juce::String& success);
    bool save (const juce::String& name, UserPresets::Existing existing);
    bool rename (const juce::String& name, UserPresets::Existing existing);

    PresetSession& session;
    TooltipLine& line;
    NamePrompt& prompt;
    std::vector<PresetSession::Choice> menuChoices; // as listed when the menu opened

    class HelpListener;
    std::vector<std::unique_ptr<HelpListener>> helpListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
