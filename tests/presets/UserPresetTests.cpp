// The user's own presets: files in their folder that are saved, listed, loaded, renamed and deleted
// byte for byte, and every way that can go wrong giving one line and losing nothing.

#include "formats/presets/PresetFiles.h"
#include "plugin/PluginState.h"
#include "presets/PresetState.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/presets/UserPresetTestSupport.h"

using namespace UserPresetTestSupport;
using Existing = UserPresets::Existing;

namespace
{
struct UserPresetsTest : public UserPresetFixture
{
    VelmorSaturatorAudioProcessor processor;
    UserPresets store { processor };

    juce::File fileOf (const juce::String& name) const { return folder.getChildFile (name + UserPresets::extension); }

    void put (const juce::String& fileName, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getChildFile (fileName);
        ASSERT_TRUE (folder.createDirectory());
        // (JUCE deletes a file it is to fill with no bytes)
        ASSERT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Every file in the folder with its bytes: what a failed operation must leave as it was.
    std::map<juce::String, juce::MemoryBlock> contents() const
    {
        std::map<juce::String, juce::MemoryBlock> files;

        for (const auto& name : namesIn (folder))
            files[name] = bytesOf (folder.getChildFile (name));

        return files;
    }
};

// A message fit for the editor's tooltip line.
void expectOneLine (const juce::String& message)
{
    EXPECT_FALSE (message.containsAnyOf ("\r\n\t")) << message;
    EXPECT_LT (message.length(), 240) << message;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// The processor's every parameter value, as a state block.
juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

juce::MemoryBlock xmlState (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

} // namespace

TEST_F (UserPresetsTest, SaveListLoadRenameAndDeleteKeepTheBytes)
{
    const juce::String zurich (juce::CharPointer_UTF8 ("Z\xc3\xbcrich (night) #2"));
    const std::pair<juce::String, juce::MemoryBlock> saved[] {
        { "Preset 10", stateWith ({ { Params::ID_SATURATION, 0.9f } }) },
        { "preset 2", stateWith ({ { Params::ID_MIX, 0.3f }, { Params::ID_MORE_CONTROL, 0.0f } }) },
        { "Bus Glue", stateWith ({ { Params::ID_SATURATION_MODE, 3.0f }, { Params::ID_QUALITY, 1.0f } }) },
        { zurich, stateWith ({ { Params::ID_OUTPUT, -6.0f } }) },
        { "alpha", stateWith ({}) },
    };

    EXPECT_FALSE (folder.exists());

    for (const auto& [name, bytes] : saved)
    {
        const auto result = store.save (name, bytes);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (bytesOf (fileOf (name)), bytes) << name;
    }

    // As people sort names: letter case aside, numbers by their value.
    const auto listing = store.list();
    EXPECT_TRUE (listing.error.isEmpty()) << listing.error;
    juce::StringArray listed;

    for (const auto& entry : listing.entries)
    {
        listed.add (entry.name);
        EXPECT_TRUE (entry.isUsable()) << entry.name << ": " << entry.problem;
        EXPECT_EQ (entry.file, fileOf (entry.name));
        EXPECT_TRUE (entry.describeProblem().isEmpty());
    }

    EXPECT_EQ (listed, (juce::StringArray { "alpha", "Bus Glue", "preset 2", "Preset 10", zurich }));

    for (const auto& [name, bytes] : saved)
    {
        const auto loaded = store.load (name);
        ASSERT_TRUE (loaded) << loaded.error;
        EXPECT_EQ (loaded.state, bytes) << name;
    }

    EXPECT_EQ (store.load ("  BUS GLUE ").state, saved[2].second);
    EXPECT_EQ (UserPresets::find (listing, "bus glue")->name, "Bus Glue");
    EXPECT_EQ (UserPresets::find (listing, "Bus"), nullptr);

    // A rename moves the bytes as they are; a change of letter case alone needs no confirmation.
    ASSERT_TRUE (store.rename ("alpha", "Omega").wasOk());
    ASSERT_TRUE (store.rename ("omega", "OMEGA").wasOk());
    EXPECT_FALSE (fileOf ("alpha").exists());
    EXPECT_EQ (bytesOf (fileOf ("OMEGA")), saved[4].second);
    EXPECT_TRUE (store.rename ("OMEGA", "OMEGA").wasOk());

    ASSERT_TRUE (store.remove ("Preset 10").wasOk());
    ASSERT_TRUE (store.remove ("preset 2").wasOk());

    // No temporary file is left behind.
    EXPECT_EQ (namesIn (folder), (juce::StringArray { "Bus Glue.orlant", "OMEGA.orlant", zurich + ".orlant" }));
}

// Saving or renaming onto a name that exists, in any letter case, fails unless told to replace;
// replaced, one file of that name is left, in the new spelling.
TEST_F (UserPresetsTest, ReplacingNeedsConfirmation)
{
    const auto lead = stateWith ({ { Params::ID_SATURATION, 0.1f } });
    const auto bass = stateWith ({ { Params::ID_SATURATION, 0.2f } });
    const auto fresh = stateWith ({ { Params::ID_SATURATION, 0.3f } });

    struct Case
    {
        const char* what;
        std::function<juce::Result (const UserPresets&)> act;
        juce::String failure; // empty: succeeds
        std::map<juce::String, juce::MemoryBlock> after;
    };

    const Case cases[] {
        { "save over", [&] (auto& s)
          { return s.save ("Lead", fresh); },
          "Cannot save \"Lead\": \"Lead\" exists already; confirm to replace it",
          { { "Bass.orlant", bass }, { "Lead.orlant", lead } } },
        { "save over in another case", [&] (auto& s)
          { return s.save ("LEAD", fresh); },
          "Cannot save \"LEAD\": \"Lead\" exists already; confirm to replace it",
          { { "Bass.orlant", bass }, { "Lead.orlant", lead } } },
        { "rename onto", [&] (auto& s)
          { return s.rename ("Bass", "lead"); },
          "Cannot rename \"Bass\" to \"lead\": \"Lead\" exists already; confirm to replace it",
          { { "Bass.orlant", bass }, { "Lead.orlant", lead } } },
        { "save, replacing", [&] (auto& s)
          { return s.save ("Lead", fresh, Existing::replace); },
          {},
          { { "Bass.orlant", bass }, { "Lead.orlant", fresh } } },
        { "save in another case, replacing", [&] (auto& s)
          { return s.save ("lead", fresh, Existing::replace); },
          {},
          { { "Bass.orlant", bass }, { "lead.orlant", fresh } } },
        { "rename onto, replacing", [&] (auto& s)
          { return s.rename ("Bass", "LEAD", Existing::replace); },
          {},
          { { "LEAD.orlant", bass } } },
        { "save a new name", [&] (auto& s)
          { return s.save ("Keys", fresh); },
          {},
          { { "Bass.orlant", bass }, { "Keys.orlant", fresh }, { "Lead.orlant", lead } } },
    };

    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        put ("Lead.orlant", lead);
        put ("Bass.orlant", bass);

        const auto result = c.act (store);
        EXPECT_EQ (result.getErrorMessage(), c.failure) << c.what;
        EXPECT_EQ (result.wasOk(), c.failure.isEmpty()) << c.what;
        EXPECT_EQ (contents(), c.after) << c.what;
    }
}

// A name that cannot be a file's, or is a factory preset's, is refused by saving and renaming
// alike, and nothing is written.
TEST_F (UserPresetsTest, NamesThatCannotBeAFileOrAreTakenAreRefused)
{
    const auto longest = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), UserPresets::maxNameBytes / 2);
    const auto tooLong = longest + "x";

    const std::pair<juce::String, juce::String> cases[] {
        { "", "a preset needs a name" },
        { "   ", "a name needs more than spaces" },
        { "a/b", "a name cannot hold a \"/\"" },
        { "/", "a name cannot hold a \"/\"" },
        { ".", "\".\" and \"..\" name folders, not presets" },
        { "..", "\".\" and \"..\" name folders, not presets" },
        { ".hidden", "a name cannot begin with \".\" (the file would be hidden)" },
        { " Lead", "a name cannot begin or end with a space" },
        { "Lead ", "a name cannot begin or end with a space" },
        { "tab\tname", "a name cannot hold control characters (a tab, a line break)" },
        { "two\nlines", "a name cannot hold control characters (a tab, a line break)" },
        { juce::String::charToString (0x7f), "a name cannot hold control characters (a tab, a line break)" },
        { tooLong, "the name is too long for a file (249 bytes, at most 248)" },
        { "Tape Glue", "a factory preset has that name" },
        { "tape GLUE", "a factory preset has that name" },
    };

    const auto good = stateWith ({});
    put ("Good.orlant", good);

    for (const auto& [name, reason] : cases)
    {
        EXPECT_EQ (store.checkName (name), reason) << name;

        for (const auto& result : { store.save (name, good), store.save (name, good, Existing::replace), store.rename ("Good", name, Existing::replace) })
        {
            EXPECT_TRUE (result.failed()) << name;
            EXPECT_TRUE (result.getErrorMessage().endsWith ("\": " + reason)) << result.getErrorMessage();
            expectOneLine (result.getErrorMessage());
        }
    }

    EXPECT_EQ (contents(), (std::map<juce::String, juce::MemoryBlock> { { "Good.orlant", good } }));

    // The longest name there is room for is a name like any other.
    EXPECT_TRUE (store.checkName (longest).isEmpty());
    ASSERT_TRUE (store.save (longest, good).wasOk());
    EXPECT_EQ (store.load (longest).state, good);
}

// Files in the folder that are not presets of this plugin are listed with why they cannot be
// loaded, in one line; loading one fails with that line, and no file or parameter changes.
TEST_F (UserPresetsTest, DamagedAndForeignFilesAreListedWithOneLineAndLoseNothing)
{
    const auto good = stateWith ({ { Params::ID_SATURATION, 0.7f } });
    juce::MemoryBlock noise (700);
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    juce::MemoryBlock huge (PluginState::maxXmlBytes + 100, true);
    huge.copyFrom (good.getData(), 0, 8);

    const auto cutAt = good.getSize() / 2;
    const std::tuple<juce::String, juce::MemoryBlock, juce::String> cases[] {
        { "Cut", juce::MemoryBlock (good.getData(), cutAt), "is damaged: its header promises " + juce::String (good.getSize() - 9) + " bytes of state but it holds " + juce::String (cutAt - 8) },
        { "Other Plugin", xmlState ("<OtherSynth><PARAM id=\"mix\" value=\"1\"/></OtherSynth>"), "is not a saved ORLANT state" },
        { "Noise", noise, "is not a saved ORLANT state" },
        { "Empty", {}, "is not a saved ORLANT state" },
        { "Huge", huge, "is not a saved ORLANT state" },
        { "A VST3 Preset", PresetFiles::Vst3::write (good, PresetFiles::Vst3::componentClassId()), "is not a saved ORLANT state" },
        { "Dark Tape", good, "has a factory preset's name; rename it to load it" },
        { " Spaced", good, "has a name no preset can take (a name cannot begin or end with a space); rename it to load it" },
    };

    put ("Good.orlant", good);

    for (const auto& [name, bytes, problem] : cases)
        put (name + ".orlant", bytes);

    // Not presets at all: passed over.
    put ("notes.txt", good);
    put (".hidden.orlant", good);
    put ("UPPER.ORLANT", good);
    ASSERT_TRUE (folder.getChildFile ("Folder.orlant").createDirectory());

    const auto before = contents();
    testing_helpers::setParameter (processor.apvts, Params::ID_SATURATION, 0.25f);
    const auto parameters = stateOf (processor);

    const auto listing = store.list();
    EXPECT_TRUE (listing.error.isEmpty());
    ASSERT_EQ (listing.entries.size(), std::size (cases) + 1);

    for (const auto& [name, bytes, problem] : cases)
    {
        const auto* entry = UserPresets::find (listing, name);
        ASSERT_NE (entry, nullptr) << name;
        EXPECT_EQ (entry->name, name);
        EXPECT_EQ (entry->problem, problem) << name;

        const auto line = "Cannot load " + quoted (name) + ": " + name + ".orlant " + problem;
        EXPECT_EQ (entry->describeProblem(), line);
        expectOneLine (line);

        const auto loaded = store.load (name);
        EXPECT_FALSE (loaded) << name;
        EXPECT_EQ (loaded.error, line);
        EXPECT_EQ (loaded.state.getSize(), 0u);

        // Nor does the state itself apply, whichever way it comes.
        if (name != "Dark Tape" && name != " Spaced")
        {
            EXPECT_EQ (PresetState::apply (bytes, processor).getErrorMessage(), problem) << name;
        }
    }

    EXPECT_TRUE (UserPresets::find (listing, "Good")->isUsable());
    EXPECT_EQ (stateOf (processor), parameters);
    EXPECT_EQ (contents(), before);
}

// A folder that cannot be made, is not a folder, or is not writable: one line for each operation,
// and the presets there stay as they were. Root writes wherever the mode says not to, so the first
// two work for everyone and the last makes the folder immutable where root runs the tests.
TEST_F (UserPresetsTest, FoldersThatCannotTakeAPresetGiveOneLine)
{
    const auto state = stateWith ({});

    // A parent that is a plain file: no folder can be made under it.
    const auto plain = root.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("not a folder"));
    PrivateDataHome::point (plain.getChildFile ("data").getFullPathName());
    const auto unmakeable = UserPresets::folder();
    const auto made = store.save ("Bus", state);
    EXPECT_TRUE (made.getErrorMessage().startsWith ("Cannot save \"Bus\": the folder " + unmakeable.getFullPathName() + " cannot be made: ")) << made.getErrorMessage();
    expectOneLine (made.getErrorMessage());
    EXPECT_TRUE (store.list().entries.empty());
    EXPECT_EQ (plain.loadFileAsString(), "not a folder");

    // The presets folder itself a plain file.
    PrivateDataHome::point (root.getChildFile ("data2").getFullPathName());
    const auto notFolder = UserPresets::folder();
    ASSERT_TRUE (notFolder.getParentDirectory().createDirectory());
    ASSERT_TRUE (notFolder.replaceWithText ("not a folder"));

    const auto reason = notFolder.getFullPathName() + " is not a folder";
    EXPECT_EQ (store.save ("Bus", state).getErrorMessage(), "Cannot save \"Bus\": " + reason);
    EXPECT_EQ (store.list().error, "Cannot list your presets: " + reason);
    EXPECT_EQ (store.load ("Bus").error, "Cannot load \"Bus\": " + reason);
    EXPECT_EQ (store.remove ("Bus").getErrorMessage(), "Cannot delete \"Bus\": " + reason);
    EXPECT_EQ (notFolder.loadFileAsString(), "not a folder");

    // A folder that takes nothing new.
    PrivateDataHome::point (root.getChildFile ("data").getFullPathName());
    ASSERT_TRUE (store.save ("Bus", state).wasOk());
    const auto before = contents();
    const ReadOnlyFolder readOnly (folder);

    if (! readOnly.isLocked())
        GTEST_SKIP() << "this file system lets root write into any folder";

    const auto notWritable = ": the folder " + folder.getFullPathName() + " is not writable";
    const std::pair<juce::Result, juce::String> refused[] {
        { store.save ("Keys", state), "Cannot save \"Keys\"" + notWritable },
        { store.save ("Bus", stateWith ({ { Params::ID_MIX, 0.5f } }), Existing::replace), "Cannot save \"Bus\"" + notWritable },
        { store.rename ("Bus", "Drums"), "Cannot rename \"Bus\" to \"Drums\"" + notWritable },
        { store.remove ("Bus"), "Cannot delete \"Bus\"" + notWritable },
    };

    for (const auto& [result, message] : refused)
        EXPECT_EQ (result.getErrorMessage(), message);

    EXPECT_EQ (contents(), before);
    EXPECT_TRUE (store.load ("Bus"));
}

// The folder as listed is not the folder as it is a moment later: a preset removed behind the
// list's back gives one line to whatever is done with it.
TEST_F (UserPresetsTest, APresetRemovedAfterListingGivesOneLine)
{
    ASSERT_TRUE (store.save ("Gone", stateWith ({})).wasOk());
    const auto listing = store.list();
    ASSERT_EQ (listing.entries.size(), 1u);
    ASSERT_TRUE (listing.entries.front().file.deleteFile());

    const auto missing = ": there is no such preset in " + folder.getFullPathName();
    EXPECT_EQ (store.load ("Gone").error, "Cannot load \"Gone\"" + missing);
    EXPECT_EQ (store.rename ("Gone", "Back").getErrorMessage(), "Cannot rename \"Gone\" to \"Back\"" + missing);
    EXPECT_EQ (store.remove ("Gone").getErrorMessage(), "Cannot delete \"Gone\"" + missing);
    EXPECT_EQ (namesIn (folder), juce::StringArray());
}

// The application's copies of the factory presets lie in the same folder after `cmake --install`:
// they are the factory presets, not the user's, and stay as they are. A copy saved over by hand
// is the user's file, listed so that it can be renamed.
TEST_F (UserPresetsTest, FactoryCopiesInTheFolderAreNotTheUsers)
{
    for (const auto& preset : PresetTestSupport::bank())
        put ((preset.name == "Soft Clipper" ? juce::String ("soft clipper") : preset.name) + ".orlant", PresetTestSupport::load (PresetTestSupport::stateFile (preset)));

    // Tape Glue as the build before the channel choices and auto gain installed it: ten values, and
    // nothing else remembered. It is still the factory preset.
    {
        const auto* tapeGlue = FactoryPresets::find (PresetTestSupport::bank(), "Tape Glue");
        ASSERT_NE (tapeGlue, nullptr);
        const auto state = FactoryPresets::toState (*tapeGlue);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
        ASSERT_NE (xml, nullptr);
        xml->removeAllAttributes();

        for (auto* child = xml->getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();
            const auto id = child->getStringAttribute ("id");

            if (! child->hasTagName ("PARAM") || id == Params::ID_AUTO_GAIN || id == Params::ID_CHANNEL_MODE)
                xml->removeChildElement (child, true);

            child = next;
        }

        ASSERT_EQ (xml->getNumChildElements(), 10);
        juce::MemoryBlock earlier;
        juce::AudioProcessor::copyXmlToBinary (*xml, earlier);
        put ("Tape Glue.orlant", earlier);
    }

    const auto mine = stateWith ({ { Params::ID_TONE, 3.0f } });
    put ("Dark Tape.orlant", mine);
    ASSERT_TRUE (store.save ("My Bus", mine).wasOk());
    const auto before = contents();

    const auto listing = store.list();
    ASSERT_EQ (listing.entries.size(), 2u);
    EXPECT_EQ (listing.entries[0].name, "Dark Tape");
    EXPECT_EQ (listing.entries[0].problem, "has a factory preset's name; rename it to load it");
    EXPECT_EQ (listing.entries[1].name, "My Bus");
    EXPECT_TRUE (listing.entries[1].isUsable());

    for (const auto& name : { "Tape Glue", "SOFT CLIPPER" })
    {
        EXPECT_EQ (store.load (name).error, "Cannot load " + quoted (name) + ": it is a factory preset");
        EXPECT_EQ (store.remove (name).getErrorMessage(), "Cannot delete " + quoted (name) + ": it is a factory preset");
        EXPECT_EQ (store.rename (name, "Mine").getErrorMessage(), "Cannot rename " + quoted (name) + " to \"Mine\": it is a factory preset");
    }

    EXPECT_EQ (contents(), before);

    // The hand-made one is the user's to rename, and then loads.
    ASSERT_TRUE (store.rename ("Dark Tape", "Darker").wasOk());
    EXPECT_EQ (store.load ("Darker").state, mine);
}

// A preset, factory or the user's, sets what shapes the sound and leaves the view and the quality
// as the user has them, whatever the preset's state says of them.
TEST_F (UserPresetsTest, APresetKeepsTheViewAndTheQuality)
{
    const auto& factory = PresetTestSupport::bank().front();
    const std::pair<const char*, juce::MemoryBlock> presets[] {
        { "user, simple view, high quality", stateWith ({ { Params::ID_SATURATION, 0.8f }, { Params::ID_SATURATION_MODE, 4.0f }, { Params::ID_MORE_CONTROL, 0.0f }, { Params::ID_QUALITY, 1.0f } }) },
        { "user, extended view, standard", stateWith ({ { Params::ID_SATURATION, 0.3f }, { Params::ID_WIDTH, 1.5f }, { Params::ID_MORE_CONTROL, 1.0f }, { Params::ID_QUALITY, 0.0f } }) },
        { "factory", FactoryPresets::toState (factory) },
    };

    for (const auto& [what, state] : presets)
    {
        VelmorSaturatorAudioProcessor reference;
        reference.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        for (const auto view : { 0.0f, 1.0f })
            for (const auto quality : { 0.0f, 1.0f })
            {
                VelmorSaturatorAudioProcessor target;
                testing_helpers::setParameter (target.apvts, Params::ID_MORE_CONTROL, view);
                testing_helpers::setParameter (target.apvts, Params::ID_QUALITY, quality);
                testing_helpers::setParameter (target.apvts, Params::ID_OUTPUT, 9.0f);

                ASSERT_TRUE (PresetState::apply (state, target).wasOk()) << what;

                for (auto* parameter : target.getParameters())
                {
                    const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
                    const auto wanted = id == Params::ID_MORE_CONTROL ? view : id == Params::ID_QUALITY ? quality
                                                                                                        : testing_helpers::getParameter (reference.apvts, id);
                    EXPECT_EQ (testing_helpers::getParameter (target.apvts, id), wanted) << what << ": " << id;
                }
            }
    }
}

TEST_F (UserPresetsTest, TheFolderComesFromTheEnvironmentAtEachCall)
{
    const auto home = root.getChildFile ("home");
    const auto* oldHome = std::getenv ("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const std::pair<std::optional<juce::String>, juce::File> cases[] {
        { root.getFullPathName() + "/xdg", root.getChildFile ("xdg/orlant/presets") },
        { root.getFullPathName() + "/xdg/", root.getChildFile ("xdg/orlant/presets") },
        { juce::String(), home.getChildFile (".local/share/orlant/presets") },
        { juce::String ("relative/data"), home.getChildFile (".local/share/orlant/presets") },
        { std::nullopt, home.getChildFile (".local/share/orlant/presets") },
    };

    for (const auto& [value, wanted] : cases)
    {
        if (value.has_value())
            PrivateDataHome::point (*value);
        else
            unsetenv ("XDG_DATA_HOME");

        EXPECT_EQ (UserPresets::folder(), wanted) << value.value_or ("(unset)");
    }

    setenv ("HOME", savedHome.c_str(), 1);
}
