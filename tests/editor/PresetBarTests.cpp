// The preset bar, its menu and its name prompt, and the values read and typed on the knobs, in an
// editor on a headless window: clicks and drags as the window system reports them, what the
// parameters hold, the files in the user's folder, the tooltip line, and what the host heard.

#include "EditorTestSupport.h"

#include "dsp/SaturationModes.h"
#include "plugin/ParameterText.h"
#include "tests/HeardEdits.h"
#include "tests/TestHelpers.h"
#include "tests/presets/UserPresetTestSupport.h"

using namespace editortest;
using UserPresetTestSupport::stateWith;

namespace
{
struct PresetBarTest : public EditorFixture
{
    juce::File folder() const { return UserPresets::folder(); }

    void put (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE (folder().createDirectory());
        ASSERT_TRUE (folder().getChildFile (name + UserPresets::extension).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    juce::StringArray files() const { return UserPresetTestSupport::namesIn (folder()); }

    // The factory presets in the order the bar steps: by character, each in the bank's order.
    std::vector<juce::String> factoryInStepOrder() const
    {
        std::vector<juce::String> names;
        juce::String error;

        for (const auto& choice : presets.choices (error))
            if (choice.factory)
                names.push_back (choice.name);

        return names;
    }
};

// Begin, value, end for one parameter, the value as the host reads it (normalised).
std::vector<std::string> gesture (const juce::String& id, float normalised)
{
    const auto name = id.toStdString();
    return { "begin " + name, name + " = " + juce::String (normalised, 3).toStdString(), "end " + name };
}

// A menu's items, in order (the submenus' not among them).
std::vector<const juce::PopupMenu::Item*> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<const juce::PopupMenu::Item*> items;
    juce::PopupMenu::MenuItemIterator iterator (menu);

    while (iterator.next())
        items.push_back (&iterator.getItem());

    return items;
}

int valuesHeard (const std::vector<std::string>& heard)
{
    return static_cast<int> (std::count_if (heard.begin(), heard.end(), [] (const std::string& event)
                                            { return event.find (" = ") != std::string::npos; }));
}
} // namespace

//==============================================================================
// Dragging a knob shows its value changing in the line; host automation while the mouse rests
// on it shows too; the big knob and the odd/even slider alike.
TEST_F (PresetBarTest, ValuesShowWhileDraggedAndHovered)
{
    OpenEditor open (processor);
    auto& line = open.line();
    auto& peer = open.window.peer();

    for (auto* slider : { &open.knob (4), &open.saturationKnob(), &open.oddEvenSlider() })
    {
        const auto& row = slider->getRow();
        const auto start = open.window.centreOf (*slider);
        peer.moveMouseTo (start);
        peer.press (start);

        // Each step of the drag shows the value as it is now, without the gestures' help.
        for (int step = 1; step <= 4; ++step)
        {
            peer.press (start + juce::Point<float> (10.0f, -10.0f) * static_cast<float> (step));
            EXPECT_TRUE (line.isVisible()) << row.id;
            EXPECT_EQ (line.getText(), juce::String (row.caption) + ": " + ParameterText::write (row, raw (row.id))) << step;
        }

        EXPECT_NE (raw (row.id), row.defaultValue) << row.id;

        // Let go off the control: the line goes; back on it, the value and the gestures.
        peer.release (start + juce::Point<float> (40.0f, -40.0f));
        peer.moveMouseTo ({ 5.0f, 75.0f });
        EXPECT_FALSE (line.isVisible()) << row.id;
        peer.moveMouseTo (start);
        EXPECT_EQ (line.getText(), slider->hoverLine());
    }

    // Resting on a knob, the host's automation shows too.
    open.window.hover (open.knob (4));
    parameter (Params::ID_OUTPUT).setValueNotifyingHost (parameter (Params::ID_OUTPUT).convertTo0to1 (-3.0f));
    pump();
    EXPECT_EQ (line.getText(), "Output: -3.0 dB   (double-click: default, right-click: type)");

    // The hi-pass at 120 Hz reads as a mixing engineer writes it.
    parameter (Params::ID_HI_PASS_FREQ).setValueNotifyingHost (parameter (Params::ID_HI_PASS_FREQ).convertTo0to1 (120.0f));
    EXPECT_EQ (open.knob (5).readout(), "Hi-Pass: 120 Hz");
}

// A double-click sets a control back to its default, as one gesture the host hears.
TEST_F (PresetBarTest, DoubleClickSetsTheDefaultAsOneGesture)
{
    OpenEditor open (processor);

    for (auto* slider : { &open.knob (4), &open.knob (0), &open.saturationKnob(), &open.oddEvenSlider() })
    {
        const auto& row = slider->getRow();
        auto& p = parameter (row.id);
        p.setValueNotifyingHost (p.convertTo0to1 (row.minimum + 0.7f * (row.maximum - row.minimum)));
        HeardEdits heard (processor);
        open.window.doubleClick (*slider);
        EXPECT_FLOAT_EQ (raw (row.id), row.defaultValue) << row.id;

        // The last value set is the default's (a click on the slider's track moves it first),
        // inside the gestures the clicks made.
        auto events = heard.takeNow();
        const auto lastValue = std::find_if (events.rbegin(), events.rend(), [] (const std::string& e)
                                             { return e.find (" = ") != std::string::npos; });
        ASSERT_NE (lastValue, events.rend()) << row.id;
        EXPECT_EQ (*lastValue, gesture (row.id, p.getDefaultValue())[1]) << ::testing::PrintToString (events);
        EXPECT_LE (valuesHeard (events), 2) << ::testing::PrintToString (events);
        EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const std::string& e)
                                  { return e.rfind ("begin ", 0) == 0; }),
                   std::count_if (events.begin(), events.end(), [] (const std::string& e)
                                  { return e.rfind ("end ", 0) == 0; }));
    }
}

// A right-click opens a field on the control; Return sets what was typed as the table reads it, in
// one gesture; text that does not read changes nothing, says so and leaves the field open; Escape
// leaves it.
TEST_F (PresetBarTest, TypedValuesGoodAndBad)
{
    OpenEditor open (processor);

    struct Typed
    {
        int column; // in the knob row; -1 the saturation knob, -2 the odd/even slider
        const char* text;
        std::optional<float> value; // what the parameter then holds; nothing: unchanged
    };

    const Typed cases[] {
        { 4, "-3", -3.0f },
        { 4, "+2.5 dB", 2.5f },
        { 6, "1.2k", 1200.0f },
        { 5, "120 Hz", 120.0f },
        { 0, "50%", 0.5f },
        { 2, "150", 1.5f },
        { -1, "35 %", 0.35f },
        { -2, "80", 0.8f },
        { 4, "99", 24.0f }, // kept inside the range
        { 4, "abc", std::nullopt },
        { 4, "1e999", std::nullopt },
        { 4, "nan", std::nullopt },
        { 6, "", std::nullopt },
        { 6, "12 dB", std::nullopt },
    };

    for (const auto& c : cases)
    {
        auto& slider = c.column == -1 ? open.saturationKnob() : c.column == -2 ? open.oddEvenSlider()
                                                                               : open.knob (c.column);
        const auto& row = slider.getRow();
        const auto before = raw (row.id);
        HeardEdits heard (processor);

        open.window.rightClick (slider);
        auto* entry = slider.getEntry();
        ASSERT_NE (entry, nullptr) << c.text;
        EXPECT_TRUE (entry->isVisible()) << c.text;
        EXPECT_EQ (entry->getText(), ParameterText::write (row, before)) << c.text;
        EXPECT_TRUE (heard.takeNow().empty()) << "a right-click is no gesture";

        entry->setText (c.text, false);
        entry->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pump(); // the field tells of its keys by message

        if (c.value)
        {
            EXPECT_NEAR (raw (row.id), *c.value, 1.0e-4f) << c.text;
            EXPECT_FALSE (entry->isVisible()) << c.text;
            const auto events = heard.takeNow();
            EXPECT_EQ (events, gesture (row.id, parameter (row.id).getValue())) << c.text;
            EXPECT_TRUE (open.line().getText().startsWith (slider.readout())) << c.text;
        }
        else
        {
            EXPECT_EQ (raw (row.id), before) << c.text;
            EXPECT_TRUE (entry->isVisible()) << c.text;
            EXPECT_TRUE (heard.takeNow().empty()) << c.text;
            EXPECT_EQ (open.line().getText(), juce::String (row.caption) + ": \"" + c.text + "\" is not a value; nothing changed");

            entry->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            pump();
            EXPECT_FALSE (entry->isVisible()) << c.text;
            EXPECT_EQ (raw (row.id), before) << c.text;
        }
    }
}

//==============================================================================
// Next from no preset loads the first factory preset by character; next and previous step
// through the factory presets, then the user's, and round; the name shows with "*" once a value
// moves away from the preset.
TEST_F (PresetBarTest, NextAndPreviousStepAndTheNameShowsTheEditedMark)
{
    put ("Alpha", stateWith ({ { Params::ID_MIX, 0.3f } }));
    put ("Zulu", stateWith ({ { Params::ID_MIX, 0.4f } }));
    OpenEditor open (processor);
    auto& bar = open.bar();
    EXPECT_EQ (open.shownName(), "");

    auto order = factoryInStepOrder();
    order.insert (order.end(), { "Alpha", "Zulu" });

    for (const auto& name : order)
    {
        open.window.click (bar.nextButton);
        EXPECT_EQ (open.shownName(), name);
    }

    EXPECT_FLOAT_EQ (raw (Params::ID_MIX), 0.4f);
    open.window.click (bar.nextButton);
    EXPECT_EQ (open.shownName(), order.front());
    open.window.click (bar.previousButton);
    EXPECT_EQ (open.shownName(), "Zulu");
    open.window.click (bar.previousButton);
    EXPECT_EQ (open.shownName(), "Alpha");

    // A knob moved: the mark; moved back: none; the host's automation counts as well.
    open.window.doubleClick (open.knob (0));
    EXPECT_EQ (open.shownName(), "Alpha *");
    parameter (Params::ID_MIX).setValueNotifyingHost (0.3f);
    EXPECT_EQ (open.shownName(), "Alpha");

    std::thread automation ([this]
                            { parameter (Params::ID_TONE).setValueNotifyingHost (0.9f); });
    automation.join();
    EXPECT_EQ (open.shownName (true), "Alpha *");

    // The editor closed and opened again, the session saved and restored: the same name and mark.
    open.editor.reset();
    OpenEditor again (processor);
    EXPECT_EQ (again.shownName(), "Alpha *");

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    VelmorSaturatorAudioProcessor restored { VelmorSaturatorAudioProcessorEditor::create };
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    OpenEditor reopened (restored);
    EXPECT_EQ (reopened.shownName(), "Alpha *");

    // A state without the memory names nothing.
    VelmorSaturatorAudioProcessor plain;
    plain.getStateInformation (state);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (again.shownName (true), "");
}

// The menu: the factory presets grouped by character (once, whatever copies of them lie in the
// user's folder), the user's, then the three actions; the preset loaded ticked, with its character.
TEST_F (PresetBarTest, TheMenuGroupsTheFactoryByCharacterThenListsYoursAndTheActions)
{
    put ("Mine", stateWith ({ { Params::ID_MIX, 0.3f } }));
    put ("Broken", juce::MemoryBlock ("not a state", 11));

    // The application's copy of a factory preset, as an install puts it there: listed once, as the factory's.
    put ("Tape Glue", FactoryPresets::toState (*FactoryPresets::find (presets.factoryPresets(), "Tape Glue")));
    OpenEditor open (processor);
    auto& bar = open.bar();
    ASSERT_TRUE (presets.load ("Tube Preamp").wasOk());

    auto menu = bar.buildMenu();
    juce::StringArray seen;
    int character = 0;

    for (const auto* item : itemsOf (menu))
    {
        const auto& entry = *item;

        if (entry.isSeparator)
        {
            seen.add ("---");
        }
        else if (entry.isSectionHeader)
        {
            seen.add ("[" + entry.text + "]");
        }
        else if (entry.subMenu != nullptr)
        {
            // Each character's presets, in the bank's order.
            std::vector<juce::String> expected;

            for (const auto& preset : presets.factoryPresets())
                for (const auto& v : preset.values)
                    if (v.id == Params::ID_SATURATION_MODE && static_cast<int> (v.value) == character)
                        expected.push_back (preset.name);

            std::vector<juce::String> listed;

            for (const auto* inner : itemsOf (*entry.subMenu))
            {
                listed.push_back (inner->text);
                EXPECT_EQ (inner->isTicked, inner->text == "Tube Preamp") << inner->text;
            }

            EXPECT_EQ (listed, expected) << entry.text;
            EXPECT_EQ (entry.isTicked, entry.text == "TUBE") << entry.text;
            seen.add (entry.text + " >");
            ++character;
        }
        else
        {
            seen.add (entry.text + (entry.isEnabled ? "" : " (off)"));
        }
    }

    EXPECT_EQ (seen, juce::StringArray ({ "[FACTORY]", "SOFT >", "HARD >", "WARM >", "TUBE >", "BLOOM >", "---", "[YOURS]", "Broken (cannot be loaded)", "Mine", "---", "Save as...", "Rename... (off)", "Delete... (off)" }));

    // Choosing: a factory preset loads, a broken one says why in the line, and yours loads.
    bar.menuItemChosen (PresetBar::firstFactoryItem);
    EXPECT_EQ (open.shownName(), factoryInStepOrder().front());

    bar.buildMenu();
    bar.menuItemChosen (PresetBar::firstUserItem + static_cast<int> (factoryInStepOrder().size()));
    EXPECT_EQ (open.line().getText(), "Cannot load \"Broken\": Broken.orlant is not a saved ORLANT state");
    EXPECT_EQ (open.shownName(), factoryInStepOrder().front());

    bar.buildMenu();
    bar.menuItemChosen (PresetBar::firstUserItem + static_cast<int> (factoryInStepOrder().size()) + 1);
    EXPECT_EQ (open.shownName(), "Mine");
    EXPECT_FLOAT_EQ (raw (Params::ID_MIX), 0.3f);

    // With one of yours loaded, it can be renamed and deleted.
    menu = bar.buildMenu();

    for (const auto* item : itemsOf (menu))
    {
        if (item->itemID == PresetBar::renameItem || item->itemID == PresetBar::deleteItem)
        {
            EXPECT_TRUE (item->isEnabled) << item->text;
        }
    }
}

// Save as, a name taken asking before it is replaced, rename and delete, through the prompt: the
// files round-trip and the bar names what was saved.
TEST_F (PresetBarTest, SavingRenamingAndDeletingThroughThePromptRoundTripTheFiles)
{
    OpenEditor open (processor);
    auto& bar = open.bar();
    auto& prompt = open.prompt();
    parameter (Params::ID_SATURATION).setValueNotifyingHost (0.42f);

    bar.menuItemChosen (PresetBar::saveAsItem);
    ASSERT_TRUE (prompt.isAsking());
    EXPECT_TRUE (prompt.getField().isVisible());
    EXPECT_EQ (prompt.getField().getText(), "");
    prompt.getField().setText ("  My Bus ", false);
    prompt.getField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_FALSE (prompt.isAsking());
    EXPECT_EQ (files(), juce::StringArray ("My Bus.orlant"));
    EXPECT_EQ (UserPresetTestSupport::bytesOf (folder().getChildFile ("My Bus.orlant")), processor.getStateWith ({}));
    EXPECT_EQ (open.shownName(), "My Bus");
    EXPECT_EQ (open.line().getText(), "Saved \"My Bus\"");

    // The same name again: asked first; no, then yes.
    parameter (Params::ID_SATURATION).setValueNotifyingHost (0.9f);
    EXPECT_EQ (open.shownName(), "My Bus *");
    const auto before = UserPresetTestSupport::bytesOf (folder().getChildFile ("My Bus.orlant"));

    for (const auto replace : { false, true })
    {
        bar.menuItemChosen (PresetBar::saveAsItem);
        EXPECT_EQ (prompt.getField().getText(), "My Bus");
        prompt.confirm();
        ASSERT_TRUE (prompt.isAsking());
        EXPECT_FALSE (prompt.getField().isVisible());
        EXPECT_EQ (prompt.getQuestion(), "\"My Bus\" exists. Replace it?");

        if (replace)
            open.window.click (prompt.getConfirmButton());
        else
            open.window.click (prompt.getCancelButton());

        EXPECT_FALSE (prompt.isAsking());
        EXPECT_EQ (UserPresetTestSupport::bytesOf (folder().getChildFile ("My Bus.orlant")) == before, ! replace);
    }

    EXPECT_EQ (open.shownName(), "My Bus");

    bar.menuItemChosen (PresetBar::renameItem);
    EXPECT_EQ (prompt.getField().getText(), "My Bus");
    prompt.getField().setText ("Drum Bus", false);
    prompt.confirm();
    EXPECT_EQ (files(), juce::StringArray ("Drum Bus.orlant"));
    EXPECT_EQ (open.shownName(), "Drum Bus");
    EXPECT_EQ (open.line().getText(), "Renamed \"My Bus\" to \"Drum Bus\"");

    bar.menuItemChosen (PresetBar::deleteItem);
    EXPECT_FALSE (prompt.getField().isVisible());
    EXPECT_EQ (prompt.getQuestion(), "Delete \"Drum Bus\"? Its file goes; these settings stay.");
    open.prompt().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (files().isEmpty());
    EXPECT_EQ (open.shownName(), "");
    EXPECT_FLOAT_EQ (raw (Params::ID_SATURATION), 0.9f);
    EXPECT_EQ (open.line().getText(), "Deleted \"Drum Bus\"");
}

// A damaged file, a foreign file, an unwritable folder and a name with a slash: one line in the
// tooltip line each, no file changed, the prompt open with what was typed.
TEST_F (PresetBarTest, DamagedForeignUnwritableAndSlashedGiveOneLineAndLoseNothing)
{
    put ("Damaged", juce::MemoryBlock (stateWith ({}).getData(), 30));
    put ("Foreign", juce::MemoryBlock ("<?xml version=\"1.0\"?><OTHER/>", 29));
    OpenEditor open (processor);
    auto& bar = open.bar();
    auto& prompt = open.prompt();
    auto& line = open.line();
    const auto contents = [this]
    {
        std::map<juce::String, juce::MemoryBlock> all;

        for (const auto& name : files())
            all[name] = UserPresetTestSupport::bytesOf (folder().getChildFile (name));

        return all;
    };
    const auto before = contents();
    const auto factoryCount = static_cast<int> (factoryInStepOrder().size());

    bar.buildMenu();
    bar.menuItemChosen (PresetBar::firstUserItem + factoryCount);
    EXPECT_TRUE (line.getText().startsWith ("Cannot load \"Damaged\": Damaged.orlant is damaged: its header promises")) << line.getText();
    bar.menuItemChosen (PresetBar::firstUserItem + factoryCount + 1);
    EXPECT_EQ (line.getText(), "Cannot load \"Foreign\": Foreign.orlant is not a saved ORLANT state");
    EXPECT_EQ (open.shownName(), "");

    bar.menuItemChosen (PresetBar::saveAsItem);
    prompt.getField().setText ("Bus/Drums", false);
    prompt.confirm();
    EXPECT_EQ (line.getText(), "Cannot save \"Bus/Drums\": a name cannot hold a \"/\"");
    EXPECT_TRUE (prompt.isAsking());
    EXPECT_EQ (prompt.getField().getText(), "Bus/Drums");
    EXPECT_EQ (contents(), before);

    {
        UserPresetTestSupport::ReadOnlyFolder locked (folder());
        ASSERT_TRUE (locked.isLocked());
        prompt.getField().setText ("Drums", false);
        prompt.confirm();
        EXPECT_EQ (line.getText(), "Cannot save \"Drums\": the folder " + folder().getFullPathName() + " is not writable");
        EXPECT_TRUE (prompt.isAsking());
        EXPECT_EQ (contents(), before);
        EXPECT_EQ (open.shownName(), "");
    }

    prompt.cancel();
    EXPECT_FALSE (prompt.isAsking());
    EXPECT_EQ (contents(), before);
    EXPECT_FALSE (line.getText().containsAnyOf ("\r\n"));
}

// A/B from the bar: the switch shows which slot plays and the copy which way it goes; values go
// to the host as gestures; the view and the quality stay.
TEST_F (PresetBarTest, SlotsSwitchAndCopyFromTheBar)
{
    OpenEditor open (processor);
    auto& bar = open.bar();
    parameter (Params::ID_QUALITY).setValueNotifyingHost (1.0f);
    EXPECT_FALSE (bar.slotButton.getToggleState());
    EXPECT_EQ (bar.copyButton.getButtonText(), "A>B");

    HeardEdits heard (processor);
    open.window.click (bar.slotButton);
    open.shownName();
    EXPECT_TRUE (bar.slotButton.getToggleState());
    EXPECT_EQ (bar.copyButton.getButtonText(), "B>A");
    EXPECT_EQ (open.line().getText(), "Playing B");
    EXPECT_TRUE (heard.takeNow().empty());

    parameter (Params::ID_OUTPUT).setValueNotifyingHost (parameter (Params::ID_OUTPUT).convertTo0to1 (-6.0f));
    heard.takeNow();
    open.window.click (bar.slotButton);
    EXPECT_EQ (heard.takeNow(), gesture (Params::ID_OUTPUT, 0.5f));
    EXPECT_FLOAT_EQ (raw (Params::ID_OUTPUT), 0.0f);
    EXPECT_FLOAT_EQ (raw (Params::ID_QUALITY), 1.0f);
    EXPECT_FLOAT_EQ (raw (Params::ID_MORE_CONTROL), 1.0f);

    open.window.click (bar.slotButton);
    EXPECT_FLOAT_EQ (raw (Params::ID_OUTPUT), -6.0f);
    open.window.click (bar.copyButton);
    EXPECT_EQ (open.line().getText(), "B copied to A");
    heard.takeNow();
    open.window.click (bar.slotButton);
    EXPECT_TRUE (heard.takeNow().empty());
    EXPECT_FLOAT_EQ (raw (Params::ID_OUTPUT), -6.0f);
}

// The editor closed while the prompt asks and a value field is open: both go with it, and
// nothing they would have done happens.
TEST_F (PresetBarTest, ClosingTheEditorWhileItAsksIsSafe)
{
    auto open = std::make_unique<OpenEditor> (processor);
    open->bar().menuItemChosen (PresetBar::saveAsItem);
    open->prompt().getField().setText ("Never", false);
    open->window.rightClick (open->knob (4));
    ASSERT_NE (open->knob (4).getEntry(), nullptr);
    open->knob (4).getEntry()->setText ("-12", false);

    const auto before = testing_helpers::snapshot (processor);
    open.reset();
    pump (200);
    EXPECT_EQ (testing_helpers::snapshot (processor), before);
    EXPECT_TRUE (files().isEmpty());
}
