// What the preset bar does to a session: presets loaded and stepped through, the user's saved,
// renamed and deleted, the "edited" mark, and A/B; each checked in the parameters, in the files,
// in the state saved, and in what the host heard.

#include "dsp/SaturationModes.h"
#include "formats/presets/PresetFiles.h"
#include "presets/PresetSession.h"
#include "tests/HeardEdits.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/presets/UserPresetTestSupport.h"

#include <thread>

using namespace UserPresetTestSupport;
using Existing = UserPresets::Existing;

namespace
{
struct SessionTest : public UserPresetFixture
{
    VelmorSaturatorAudioProcessor processor;
    PresetSession session { processor };

    void put (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile (name + UserPresets::extension).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    float value (const juce::String& id) { return testing_helpers::getParameter (processor.apvts, id); }
    void set (const juce::String& id, float plain) { testing_helpers::setParameter (processor.apvts, id, plain); }

    // What the session remembers and plays, against the preset's own values.
    void expectPlays (const FactoryPresets::Preset& preset)
    {
        for (const auto& v : preset.values)
            EXPECT_EQ (value (v.id), PresetTestSupport::held (processor.apvts, v.id, v.value)) << preset.name << " " << v.id;
    }

    std::map<juce::String, juce::MemoryBlock> contents() const
    {
        std::map<juce::String, juce::MemoryBlock> files;

        for (const auto& name : namesIn (folder))
            files[name] = bytesOf (folder.getChildFile (name));

        return files;
    }
};

const FactoryPresets::Preset& factoryNamed (const char* name)
{
    return *FactoryPresets::find (PresetTestSupport::bank(), name);
}

int modeOf (const FactoryPresets::Preset& preset)
{
    for (const auto& v : preset.values)
        if (v.id == Params::ID_SATURATION_MODE)
            return static_cast<int> (v.value);

    return -1;
}

void expectOneLine (const juce::Result& result)
{
    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n\t")) << result.getErrorMessage();
    EXPECT_LT (result.getErrorMessage().length(), 240) << result.getErrorMessage();
}
} // namespace

// Next steps from the first factory preset of the first character through every character in the
// modes' order, then the user's presets in their order, and round; previous goes back the same way.
// A file that cannot be loaded is offered in the menu but stepped over.
TEST_F (SessionTest, NextAndPreviousStepThroughTheFactoryByCharacterThenTheUsers)
{
    put ("beta", stateWith ({ { Params::ID_MIX, 0.4f } }));
    put ("Alpha", stateWith ({ { Params::ID_MIX, 0.3f } }));
    put ("Broken", juce::MemoryBlock ("not a state", 11));

    std::vector<juce::String> expected;

    for (int mode = 0; mode < static_cast<int> (SaturationModes::count); ++mode)
        for (const auto& preset : PresetTestSupport::bank())
            if (modeOf (preset) == mode)
                expected.push_back (preset.name);

    expected.insert (expected.end(), { "Alpha", "beta" });

    juce::String listingError;
    const auto choices = session.choices (listingError);
    EXPECT_TRUE (listingError.isEmpty());
    ASSERT_EQ (choices.size(), expected.size() + 1);
    EXPECT_EQ (choices.back().name, "Broken");
    EXPECT_TRUE (choices.back().problem.contains ("is not a saved ORLANT state")) << choices.back().problem;

    EXPECT_TRUE (session.loadedName().isEmpty());

    for (const auto& name : expected)
    {
        ASSERT_TRUE (session.step (+1).wasOk());
        EXPECT_EQ (session.loadedName(), name);
        EXPECT_FALSE (session.isEdited()) << name;

        if (const auto* preset = FactoryPresets::find (PresetTestSupport::bank(), name))
            expectPlays (*preset);
    }

    EXPECT_FLOAT_EQ (value (Params::ID_MIX), 0.4f); // beta's
    ASSERT_TRUE (session.step (+1).wasOk());
    EXPECT_EQ (session.loadedName(), expected.front());

    for (auto name = expected.rbegin(); name != expected.rend(); ++name)
    {
        ASSERT_TRUE (session.step (-1).wasOk());
        EXPECT_EQ (session.loadedName(), *name);
    }

    // With nothing loaded, previous starts from the last.
    VelmorSaturatorAudioProcessor other;
    PresetSession fresh { other };
    ASSERT_TRUE (fresh.step (-1).wasOk());
    EXPECT_EQ (fresh.loadedName(), "beta");
}

// A preset sets every value that changes as one gesture per parameter, told to the host together
// and undone in one step; the view and the quality stay as they are.
TEST_F (SessionTest, LoadingTellsTheHostOneGestureAndLeavesTheViewAndTheQuality)
{
    set (Params::ID_MORE_CONTROL, 0.0f);
    set (Params::ID_QUALITY, 1.0f);
    set (Params::ID_SATURATION, 0.93f);
    set (Params::ID_TONE, 7.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300); // the tree takes the values

    const auto& preset = factoryNamed ("Tape Glue");
    std::set<std::string> changing;

    for (const auto& v : preset.values)
        if (auto* parameter = processor.apvts.getParameter (v.id); parameter->convertTo0to1 (v.value) != parameter->getValue())
            changing.insert (v.id.toStdString());

    ASSERT_GT (changing.size(), 3u);
    const auto before = processor.getParameters();
    std::vector<float> valuesBefore;

    for (auto* parameter : before)
        valuesBefore.push_back (parameter->getValue());

    HeardEdits heard (processor);
    ASSERT_TRUE (session.load ("tape glue").wasOk());
    const auto events = heard.takeNow();
    EXPECT_EQ (session.loadedName(), "Tape Glue");
    expectPlays (preset);
    EXPECT_EQ (value (Params::ID_MORE_CONTROL), 0.0f);
    EXPECT_EQ (value (Params::ID_QUALITY), 1.0f);

    // Every begin, then every value, then every end, each once for each parameter that changed.
    const auto told = HeardEdits::gesturesTogether (events);
    ASSERT_TRUE (told.has_value()) << ::testing::PrintToString (events);
    std::set<std::string> toldIds;

    for (const auto& [id, value] : *told)
        toldIds.insert (id);

    EXPECT_EQ (toldIds, changing);

    // One step of undo takes every value back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    ASSERT_TRUE (processor.undoManager.undo());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    for (int i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ (before[i]->getValue(), valuesBefore[static_cast<size_t> (i)]) << i;

    // Loading it again where nothing differs tells the host nothing.
    ASSERT_TRUE (session.load ("Tape Glue").wasOk());
    heard.takeNow();
    ASSERT_TRUE (session.load ("Tape Glue").wasOk());
    EXPECT_TRUE (heard.takeNow().empty());
}

// The mark compares the settings with the preset as it was loaded, on the message thread, however
// the values moved (a host's automation on its own thread, with no editor open); the session
// keeps the name and the preset's values, so the mark is the same after the session is reopened.
TEST_F (SessionTest, TheEditedMarkFollowsTheValuesAndSurvivesTheSession)
{
    ASSERT_TRUE (session.load ("Warm Drive").wasOk());
    const auto loadedMix = value (Params::ID_MIX), loadedTone = value (Params::ID_TONE);
    EXPECT_FALSE (session.isEdited());

    std::thread automation ([this]
                            { processor.apvts.getParameter (Params::ID_MIX)->setValueNotifyingHost (0.01f); });
    automation.join();
    EXPECT_TRUE (session.isEdited());

    // Back where the preset had it: nothing differs, nothing is marked.
    set (Params::ID_MIX, loadedMix);
    EXPECT_FALSE (session.isEdited());

    // What presets leave alone is no edit.
    set (Params::ID_QUALITY, 1.0f);
    set (Params::ID_MORE_CONTROL, 0.0f);
    EXPECT_FALSE (session.isEdited());

    set (Params::ID_TONE, loadedTone + 4.0f);
    EXPECT_TRUE (session.isEdited());

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    for (const auto edited : { true, false })
    {
        VelmorSaturatorAudioProcessor reopened;
        reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        PresetSession again { reopened };
        EXPECT_EQ (again.loadedName(), "Warm Drive");
        EXPECT_EQ (again.isEdited(), edited);

        set (Params::ID_TONE, loadedTone);
        processor.getStateInformation (state);
    }

    // A host's preset menu gives the factory preset's state: the session names it, unedited.
    const auto file = PresetTestSupport::load (PresetTestSupport::stateFile (factoryNamed ("Fuzz Box")));
    processor.setStateInformation (file.getData(), static_cast<int> (file.getSize()));
    EXPECT_EQ (session.loadedName(), "Fuzz Box");
    EXPECT_FALSE (session.isEdited());
    expectPlays (factoryNamed ("Fuzz Box"));

    // A state that remembers no preset names none.
    VelmorSaturatorAudioProcessor plain;
    juce::MemoryBlock plainState;
    plain.getStateInformation (plainState);
    processor.setStateInformation (plainState.getData(), static_cast<int> (plainState.getSize()));
    EXPECT_TRUE (session.loadedName().isEmpty());
    EXPECT_FALSE (session.isEdited());
}

// Save as, save over after a confirmation, rename and delete: the files hold the settings as a
// session with nothing to remember saves them, and the session names what it saved.
TEST_F (SessionTest, SavingRenamingAndDeletingRoundTripTheFiles)
{
    set (Params::ID_SATURATION, 0.61f);
    set (Params::ID_QUALITY, 1.0f);
    ASSERT_TRUE (session.saveAs ("My Bus", Existing::keep).wasOk());
    const auto file = folder.getChildFile ("My Bus.orlant");
    EXPECT_EQ (bytesOf (file), processor.getStateWith ({}));
    EXPECT_EQ (session.loadedName(), "My Bus");
    EXPECT_TRUE (session.loadedIsUsers());
    EXPECT_FALSE (session.isEdited());

    // The file loads anywhere as a whole state, and through the bar as a preset.
    VelmorSaturatorAudioProcessor elsewhere;
    const auto bytes = bytesOf (file);
    elsewhere.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    EXPECT_FLOAT_EQ (testing_helpers::getParameter (elsewhere.apvts, Params::ID_SATURATION), 0.61f);

    set (Params::ID_SATURATION, 0.2f);
    EXPECT_TRUE (session.isEdited());
    EXPECT_EQ (session.existing ("my bus"), "My Bus");
    EXPECT_TRUE (session.existing ("my bus", "My Bus").isEmpty());
    const auto refused = session.saveAs ("my bus", Existing::keep);
    expectOneLine (refused);
    EXPECT_TRUE (refused.getErrorMessage().contains ("exists")) << refused.getErrorMessage();
    EXPECT_EQ (bytesOf (file), bytes);

    ASSERT_TRUE (session.saveAs ("My Bus", Existing::replace).wasOk());
    EXPECT_EQ (bytesOf (file), processor.getStateWith ({}));
    EXPECT_FALSE (session.isEdited());

    ASSERT_TRUE (session.renameLoaded ("Bus Two", Existing::keep).wasOk());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (bytesOf (folder.getChildFile ("Bus Two.orlant")), processor.getStateWith ({}));
    EXPECT_EQ (session.loadedName(), "Bus Two");

    set (Params::ID_SATURATION, 0.9f);
    ASSERT_TRUE (session.load ("bus two").wasOk());
    EXPECT_FLOAT_EQ (value (Params::ID_SATURATION), 0.2f);
    EXPECT_EQ (value (Params::ID_QUALITY), 1.0f);

    ASSERT_TRUE (session.removeLoaded().wasOk());
    EXPECT_TRUE (namesIn (folder).isEmpty());
    EXPECT_TRUE (session.loadedName().isEmpty());
    EXPECT_FLOAT_EQ (value (Params::ID_SATURATION), 0.2f);
}

// Whatever goes wrong gives one line and loses nothing: no file changes, the settings and what
// the session remembers stay.
TEST_F (SessionTest, RefusalsAreOneLineAndLoseNothing)
{
    put ("Keep", stateWith ({ { Params::ID_MIX, 0.3f } }));
    const auto whole = stateWith ({});
    put ("Damaged", juce::MemoryBlock (whole.getData(), 40));
    put ("Foreign", PresetFiles::Vst3::write (stateWith ({}), PresetFiles::Vst3::componentClassId()));
    put ("Gone", stateWith ({}));
    ASSERT_TRUE (session.load ("Keep").wasOk());
    set (Params::ID_SATURATION, 0.77f);

    const auto files = contents();
    const auto memory = processor.getSessionMemory();
    const auto saturation = value (Params::ID_SATURATION);

    const auto expectNothingLost = [&] (const juce::String& what, const std::map<juce::String, juce::MemoryBlock>& inFolder)
    {
        EXPECT_EQ (contents(), inFolder) << what;
        EXPECT_TRUE (processor.getSessionMemory() == memory) << what;
        EXPECT_EQ (value (Params::ID_SATURATION), saturation) << what;
    };

    juce::String listingError;
    const auto listed = session.choices (listingError);
    folder.getChildFile ("Gone.orlant").deleteFile();
    const auto goneFiles = contents();

    enum class Action
    {
        load,
        save,
        rename
    };

    const struct
    {
        const char* what;
        Action action;
        const char* name;
        const char* says;
    } cases[] {
        { "a damaged file", Action::load, "Damaged", "is damaged" },
        { "a foreign file", Action::load, "Foreign", "is not a saved ORLANT state" },
        { "a file removed while listed", Action::load, "Gone", "no such preset" },
        { "a preset nobody has", Action::load, "Nobody", "no such preset" },
        { "a name with a slash", Action::save, "Bus/Drums", "cannot hold a \"/\"" },
        { "an empty name", Action::save, "", "needs a name" },
        { "a factory preset's name", Action::save, "Tape Glue", "factory preset" },
        { "a rename to a slash", Action::rename, "a/b", "cannot hold a \"/\"" },
        { "a rename onto another", Action::rename, "Damaged", "exists" },
    };

    for (const auto& c : cases)
    {
        const auto result = c.action == Action::load   ? session.load (c.name)
                            : c.action == Action::save ? session.saveAs (c.name, Existing::keep)
                                                       : session.renameLoaded (c.name, Existing::keep);
        expectOneLine (result);
        EXPECT_TRUE (result.getErrorMessage().contains (c.says)) << c.what << ": " << result.getErrorMessage();
        expectNothingLost (c.what, goneFiles);
    }

    put ("Gone", stateWith ({}));
    ReadOnlyFolder locked (folder);

    if (locked.isLocked())
    {
        for (const auto& [what, result] : { std::pair { "save", session.saveAs ("New", Existing::keep) },
                                            std::pair { "save over", session.saveAs ("Keep", Existing::replace) },
                                            std::pair { "rename", session.renameLoaded ("Kept", Existing::keep) },
                                            std::pair { "delete", session.removeLoaded() } })
        {
            expectOneLine (result);
            EXPECT_TRUE (result.getErrorMessage().contains ("is not writable")) << what << ": " << result.getErrorMessage();
            expectNothingLost (what, files);
        }
    }
    else
    {
        ADD_FAILURE() << "the folder could not be made read-only";
    }

    // A factory preset loaded: there is nothing of the user's to rename or delete.
    ASSERT_TRUE (session.load ("Fuzz Box").wasOk());
    EXPECT_FALSE (session.loadedIsUsers());
    expectOneLine (session.renameLoaded ("Mine", Existing::keep));
    expectOneLine (session.removeLoaded());
}

// A/B: the first switch finds B as a copy of A; each slot keeps its values and its preset's name
// and mark; a switch sets what differs as one gesture and leaves the view and the quality; copies
// go both ways; the slot not in use is saved with the session.
TEST_F (SessionTest, ABSwitchesAndCopiesRoundTripTheValuesTheHostAndTheSession)
{
    ASSERT_TRUE (session.load ("Tape Glue").wasOk());
    set (Params::ID_QUALITY, 1.0f);
    EXPECT_FALSE (session.isSlotBInUse());
    const auto a = session.memory().preset;
    HeardEdits heard (processor);

    session.switchSlot();
    EXPECT_TRUE (session.isSlotBInUse());
    EXPECT_TRUE (heard.takeNow().empty()); // B began as A
    EXPECT_EQ (session.loadedName(), "Tape Glue");

    ASSERT_TRUE (session.load ("Fuzz Box").wasOk());
    set (Params::ID_OUTPUT, -3.0f);
    EXPECT_TRUE (session.isEdited());
    heard.takeNow();

    session.switchSlot(); // to A
    EXPECT_FALSE (session.isSlotBInUse());
    expectPlays (factoryNamed ("Tape Glue"));
    EXPECT_EQ (session.loadedName(), "Tape Glue");
    EXPECT_FALSE (session.isEdited());
    EXPECT_EQ (value (Params::ID_QUALITY), 1.0f);

    const auto events = heard.takeNow();
    const auto told = HeardEdits::gesturesTogether (events);
    ASSERT_TRUE (told.has_value() && ! told->empty()) << ::testing::PrintToString (events);
    EXPECT_EQ (told->count (Params::ID_QUALITY.toStdString()), 0u);
    EXPECT_EQ (told->count (Params::ID_OUTPUT.toStdString()), 1u);

    // The session saved on A keeps B, edited, for the next time.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    VelmorSaturatorAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    PresetSession again { reopened };
    EXPECT_FALSE (again.isSlotBInUse());
    again.switchSlot();
    EXPECT_TRUE (again.isSlotBInUse());
    EXPECT_EQ (again.loadedName(), "Fuzz Box");
    EXPECT_TRUE (again.isEdited());
    EXPECT_FLOAT_EQ (testing_helpers::getParameter (reopened.apvts, Params::ID_OUTPUT), -3.0f);

    // A to B: both hold A now; B to A the other way.
    session.copyToOtherSlot();
    session.switchSlot();
    EXPECT_TRUE (session.isSlotBInUse());
    expectPlays (factoryNamed ("Tape Glue"));
    EXPECT_EQ (session.loadedName(), "Tape Glue");

    set (Params::ID_SATURATION, 0.99f);
    session.copyToOtherSlot();
    session.switchSlot();
    EXPECT_FALSE (session.isSlotBInUse());
    EXPECT_FLOAT_EQ (value (Params::ID_SATURATION), 0.99f);
    EXPECT_TRUE (session.isEdited());

    // Switching back and forth gives the same values each time.
    const auto onA = processor.getStateWith ({});

    for (int i = 0; i < 4; ++i)
        session.switchSlot();

    EXPECT_EQ (processor.getStateWith ({}), onA);
}
