// The factory bank: its rules, the state it makes, and the files the build wrote from it.

#include "formats/presets/PresetFiles.h"
#include "plugin/ParameterTable.h"
#include "tests/TestHelpers.h"
#include "tests/presets/PresetTestSupport.h"

using namespace PresetTestSupport;

namespace
{
// One preset in the bank's own form, every value at a legal setting.
juce::String presetJson (const juce::String& name, const juce::String& extra = {}, const juce::String& drop = {})
{
    // The values are kept as finished JSON text, with quotes for words and none for numbers, so a
    // case can put the wrong kind of value under a key.
    juce::StringPairArray fields;
    fields.set ("name", "\"" + name + "\"");
    fields.set ("description", "\"Fine.\"");
    fields.set ("saturationMode", "\"TUBE\"");
    fields.set ("saturation", "0.5");
    fields.set ("oddEvenMix", "0.25");
    fields.set ("hiPassFreq", "20");
    fields.set ("lowPassFreq", "12000");
    fields.set ("mix", "1");
    fields.set ("tone", "-1.5");
    fields.set ("width", "1");
    fields.set ("analog", "0.15");
    fields.set ("output", "-3.2");
    fields.set ("autoGain", "1");
    fields.set ("channelMode", "\"Mid\"");
    // The key goes before extra is added, so a case can swap a value: dropping "width" and adding
    // "width": 2.5 leaves one width. Dropping without adding gives a preset that lacks the key.
    fields.remove (juce::StringRef (drop));

    juce::StringArray parts;

    for (const auto& key : fields.getAllKeys())
        parts.add ("\"" + key + "\": " + fields[key]);

    if (extra.isNotEmpty())
        parts.add (extra);

    return "{ " + parts.joinIntoString (", ") + " }";
}

// Takes finished JSON for each entry, so "3" puts a bare number where an object belongs, and no
// entries give an empty list.
juce::String bankJson (const juce::StringArray& presets)
{
    return "{ \"presets\": [ " + presets.joinIntoString (", ") + " ] }";
}

// Skips the eight header bytes and the closing zero, so a state of 109 bytes gives 100 bytes of
// text. The size check keeps the subtraction from going below zero on a shorter block. It serves
// failure messages.
juce::String text (const juce::MemoryBlock& state)
{
    return state.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, static_cast<int> (state.getSize() - 9)) : juce::String();
}

// The values as the bank writes them, before a parameter has rounded them. Callers look ids up
// with at(), which throws for an id the preset does not have.
std::map<juce::String, float> sourceValues (const FactoryPresets::Preset& preset)
{
    std::map<juce::String, float> values;

    for (const auto& value : preset.values)
        values[value.id] = value.value;

    return values;
}
} // namespace

TEST (FactoryBank, CoversEveryCharacterWithPlainNamesAndOneLineDescriptions)
{
    const auto& presets = bank();
    ASSERT_GE (presets.size(), 16u);
    ASSERT_LE (presets.size(), 24u);

    std::set<int> modes;
    // The expected number comes from the table, and the check after it pins that number to twelve:
    // the fields presetJson writes, less the name and the description. A parameter newly marked
    // for presets fails here first.
    const auto setByPresets = static_cast<size_t> (std::count_if (ParameterTable::rows().begin(), ParameterTable::rows().end(), [] (const auto& row)
                                                                  { return row.setByPresets; }));
    ASSERT_EQ (setByPresets, 12u);

    for (const auto& preset : presets)
    {
        EXPECT_EQ (preset.values.size(), setByPresets) << preset.name;
        // The mode is held as a float; rounding it to an int lets the set count distinct modes
        // reliably.
        modes.insert (juce::roundToInt (sourceValues (preset).at ("saturationMode")));
        EXPECT_FALSE (preset.description.containsAnyOf ("\r\n")) << preset.name;
        EXPECT_LE (preset.description.length(), 80) << preset.name;
    }

    // There are five modes, SOFT, HARD, WARM, TUBE and BLOOM, so each must be used by at least one
    // preset.
    EXPECT_EQ (modes.size(), 5u);
}

TEST (FactoryBank, CompiledInIsTheRepositoryFile)
{
    // Fails when the bank was edited and the program still carries the older text.
    EXPECT_EQ (FactoryPresets::builtInSource(), juce::File (ORLANT_PRESET_SOURCE).loadFileAsString());
}

TEST (FactoryBank, ReadsAGoodBankAndRefusesEachFaultWithOneLine)
{
    VelmorSaturatorAudioProcessor processor;
    std::vector<FactoryPresets::Preset> presets;

    ASSERT_TRUE (FactoryPresets::parse (bankJson ({ presetJson ("Good One"), presetJson ("Good-Two 2") }), processor, presets).wasOk());
    ASSERT_EQ (presets.size(), 2u);
    EXPECT_EQ (presets[1].name, "Good-Two 2");
    // Choices are written by name and held by index: TUBE is the fourth of SOFT, HARD, WARM, TUBE,
    // so 3, and Mid is the third of Stereo, Mid/Side, Mid, so 2.
    EXPECT_EQ (sourceValues (presets[0]).at ("saturationMode"), 3.0f);
    EXPECT_EQ (sourceValues (presets[0]).at ("lowPassFreq"), 12000.0f);
    EXPECT_EQ (sourceValues (presets[0]).at ("autoGain"), 1.0f);
    EXPECT_EQ (sourceValues (presets[0]).at ("channelMode"), 2.0f);

    // message is a part of the expected error and not the whole of it, so the wording around it
    // may change.
    struct Case
    {
        juce::String json;
        juce::String message;
    };

    // Each entry breaks one rule. The long name has 39 characters against a limit of 32, and
    // "TWICE" collides with "Twice" because names are compared without case. The view and the
    // quality are real parameters but unknown keys in a preset. Saturation 0.555 is within range
    // yet lies between the steps 0.55 and 0.56. A mode given as the number 2 is refused although 2
    // is a valid index, since choices must be named.
    const Case cases[] {
        { "{ \"presets\": [ ", "not JSON" },
        { "{ \"banks\": [] }", "no \"presets\" list" },
        { bankJson ({}), "no \"presets\" list" },
        { bankJson ({ "3" }), "preset 1 is not an object" },
        { bankJson ({ presetJson ("Tape/Glue") }), "needs a \"name\" of at most 32 letters" },
        { bankJson ({ presetJson (" Padded") }), "needs a \"name\"" },
        { bankJson ({ presetJson ("A Name That Goes On And On Far Too Long") }), "needs a \"name\"" },
        { bankJson ({ presetJson ("Twice"), presetJson ("TWICE") }), "preset 2: the name \"TWICE\" is taken" },
        { bankJson ({ presetJson ("No Words", {}, "description") }), "\"No Words\" needs a one-line \"description\"" },
        { bankJson ({ presetJson ("Two Lines", "\"description\": \"one\\ntwo\"", "description") }), "one-line \"description\"" },
        { bankJson ({ presetJson ("No Tone", {}, "tone") }), "\"No Tone\" has no \"tone\"" },
        { bankJson ({ presetJson ("Typo", "\"outptu\": 0") }), "has an unknown key \"outptu\"" },
        { bankJson ({ presetJson ("View", "\"moreControl\": 1") }), "has an unknown key \"moreControl\"" },
        { bankJson ({ presetJson ("Quality", "\"quality\": 1") }), "has an unknown key \"quality\"" },
        { bankJson ({ presetJson ("Too Wide", "\"width\": 2.5", "width") }), "width 2.5 is outside 0 to 2" },
        { bankJson ({ presetJson ("Between", "\"saturation\": 0.555", "saturation") }), "saturation 0.555 is not on a step of 0.01" },
        { bankJson ({ presetJson ("Loud", "\"saturationMode\": \"LOUD\"", "saturationMode") }), "saturationMode LOUD is not one of SOFT, HARD, WARM, TUBE, BLOOM" },
        { bankJson ({ presetJson ("Index", "\"saturationMode\": 2", "saturationMode") }), "saturationMode 2 is not one of" },
        { bankJson ({ presetJson ("Text", "\"mix\": \"0.5\"", "mix") }), "mix 0.5 is not a number" },
        { bankJson ({ presetJson ("Half On", "\"autoGain\": 0.5", "autoGain") }), "autoGain 0.5 is not on a step of 1" },
        { bankJson ({ presetJson ("Sides", "\"channelMode\": \"Sides\"", "channelMode") }), "channelMode Sides is not one of Stereo, Mid/Side, Mid, Side" },
    };

    for (const auto& c : cases)
    {
        // presets still holds the two good ones when the first fault is parsed, so a refusal has
        // to empty the list. The "TWICE" case also shows that a good first preset is not left
        // behind when the second one fails.
        const auto result = FactoryPresets::parse (c.json, processor, presets);
        EXPECT_TRUE (result.failed()) << c.json;
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage() << "\nwanted: " << c.message;
        EXPECT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n")) << result.getErrorMessage();
        EXPECT_TRUE (presets.empty());
    }

    // Case is ignored but the name must be complete: "Tape" does not find "Tape Glue".
    EXPECT_EQ (FactoryPresets::find (bank(), "tApE gLuE")->name, "Tape Glue");
    EXPECT_EQ (FactoryPresets::find (bank(), "Tape"), nullptr);
}

// A state saved after loading a preset is the preset's own, byte for byte, less the editor view and
// the quality: the files hold the values as the parameters hold them.
TEST (FactoryBank, StateIsWhatTheProcessorWritesLessTheViewAndQuality)
{
    for (const auto& preset : bank())
    {
        const auto state = FactoryPresets::toState (preset);
        VelmorSaturatorAudioProcessor processor;
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        // copyState returns a separate tree, so taking out the two entries does not touch the
        // processor.
        auto tree = processor.apvts.copyState();

        for (const auto& id : { Params::ID_MORE_CONTROL, Params::ID_QUALITY })
            tree.removeChild (tree.getChildWithProperty ("id", id), nullptr);

        juce::MemoryBlock written;
        // The same JUCE call that frames a plugin's XML state is used here, so header, order of
        // entries and number text all have to agree with what toState made.
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), written);

        EXPECT_TRUE (written == state) << preset.name << ":\n"
                                       << text (state) << "\n"
                                       << text (written);
    }
}

// The state files of the application, read as "Load a saved state..." reads them: every value
// the preset names, whatever was set before, and the view and the quality as the user left them.
TEST (FactoryBank, StateFilesSetExactlyTheirValuesAndKeepTheViewAndQuality)
{
    // Set before the file is loaded, so that a value the file failed to set would show up as one
    // of these and not pass as a default.
    const std::pair<juce::String, float> busy[] { { "saturation", 0.93f }, { "oddEvenMix", 0.11f }, { "saturationMode", 1.0f }, { "lowPassFreq", 700.0f }, { "hiPassFreq", 333.0f }, { "mix", 0.12f }, { "tone", 7.0f }, { "width", 1.9f }, { "analog", 0.99f }, { "output", 11.0f } };

    for (const auto& preset : bank())
    {
        for (const auto view : { false, true })
        {
            // Quality is set opposite to the view, so two runs cover both settings of each, and a
            // load that forced either one to a fixed value would fail in one of them.
            const auto quality = view ? 0.0f : 1.0f;
            VelmorSaturatorAudioProcessor processor;
            testing_helpers::setParameter (processor.apvts, Params::ID_MORE_CONTROL, view ? 1.0f : 0.0f);
            testing_helpers::setParameter (processor.apvts, Params::ID_QUALITY, quality);

            for (const auto& [id, value] : busy)
                testing_helpers::setParameter (processor.apvts, id, value);

            const auto data = load (stateFile (preset));
            // A missing or empty file would change nothing, and the checks of the view and the
            // quality would then pass for the wrong reason.
            ASSERT_GT (data.getSize(), 8u) << stateFile (preset).getFullPathName();
            processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));

            // The comparison is exact, so the bank's number goes through held first to get the
            // value to expect from the parameter.
            for (const auto& [id, value] : sourceValues (preset))
                EXPECT_EQ (testing_helpers::getParameter (processor.apvts, id), held (processor.apvts, id, value)) << preset.name << " " << id << " " << value;

            EXPECT_EQ (testing_helpers::getParameter (processor.apvts, Params::ID_MORE_CONTROL), view ? 1.0f : 0.0f) << preset.name;
            EXPECT_EQ (testing_helpers::getParameter (processor.apvts, Params::ID_QUALITY), quality) << preset.name;
        }
    }
}

// What the build wrote: one state file and one VST3 preset per preset, nothing else, each
// holding the preset's state, and the LV2 bundle listing each preset once with its state.
TEST (FactoryBank, BuildWroteEveryFormatsFilesFromTheBank)
{
    const juce::File stateFolder (ORLANT_STATE_PRESETS), vst3Folder (ORLANT_VST3_PRESETS), bundle (ORLANT_LV2_BUNDLE);
    // Folders are counted along with files, so something left over from a preset since renamed or
    // removed fails here, even when the files looked up below are all in place.
    EXPECT_EQ (stateFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), static_cast<int> (bank().size()));
    EXPECT_EQ (vst3Folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), static_cast<int> (bank().size()));

    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const auto states = bundle.getChildFile (PresetFiles::Lv2::presetsFile).loadFileAsString();
    const juce::String pluginUri (ORLANT_LV2_URI);

    for (const auto& preset : bank())
    {
        const auto state = FactoryPresets::toState (preset);
        EXPECT_EQ (load (stateFile (preset)), state) << preset.name;

        juce::MemoryBlock component;
        EXPECT_TRUE (PresetFiles::Vst3::read (load (vst3File (preset)), PresetFiles::Vst3::componentClassId(), component).wasOk()) << preset.name;
        // The component state taken out of the VST3 file must be the same bytes as the state file,
        // so both formats load alike.
        EXPECT_EQ (component, state) << preset.name;

        // The closing bracket and line break belong to the search text, so a URI that merely
        // begins with this one does not match.
        const auto subject = "<" + PresetFiles::Lv2::presetUri (pluginUri, preset) + ">\n";
        // First and last position are equal when the subject appears once, but also when it is
        // absent, as both are then -1. The label check that follows catches that case, because the
        // text cut out is empty.
        EXPECT_EQ (manifest.indexOf (subject), manifest.lastIndexOf (subject)) << preset.name;
        // The text is cut at the end of this preset's statement, so the label of a later preset
        // cannot satisfy the check.
        EXPECT_TRUE (manifest.fromFirstOccurrenceOf (subject, false, false).upToFirstOccurrenceOf (" .\n", false, false).contains ("rdfs:label \"" + preset.name + "\"")) << preset.name;

        const auto entry = states.fromFirstOccurrenceOf (subject, false, false).upToFirstOccurrenceOf ("] .\n", false, false);
        EXPECT_TRUE (entry.contains ("rdfs:comment \"" + preset.description + "\"")) << preset.name;
        // toBase64Encoding is JUCE's own form, which starts with the byte count and a dot, so a
        // standard Base64 encoder would not give this string.
        EXPECT_TRUE (entry.contains ("<" + PresetFiles::Lv2::stateKey (pluginUri) + "> \"" + state.toBase64Encoding() + "\"")) << preset.name;
    }

    // JUCE's own entry for the one unnamed program stays beside them.
    EXPECT_EQ (manifest.indexOf (PresetFiles::Lv2::manifestMarker), manifest.lastIndexOf (PresetFiles::Lv2::manifestMarker));
    // "a pset:Preset" is 13 characters long, so the length lost by removing it is 13 for each
    // entry. With 16 presets and JUCE's own entry that is 17 times 13, or 221.
    EXPECT_EQ (manifest.length() - manifest.replace ("a pset:Preset", "").length(), static_cast<int> ((bank().size() + 1) * 13));
}

// The README's table (scripts/figures writes it) names every preset as the bank does.
TEST (FactoryBank, ReadmeTableListsEveryPreset)
{
    // The README is looked for beside the folder that holds the bank, one level above the bank
    // file itself.
    const auto readme = juce::File (ORLANT_PRESET_SOURCE).getParentDirectory().getSiblingFile ("README.md").loadFileAsString();
    const auto table = readme.fromFirstOccurrenceOf ("<!-- preset table:", false, false).fromFirstOccurrenceOf ("\n| Preset |", true, false).upToFirstOccurrenceOf ("<!-- end of preset table -->", false, false);
    // The two extra lines are the table's heading row and the rule beneath it. Counting lines also
    // catches a row for a preset that is no longer in the bank.
    EXPECT_EQ (juce::StringArray::fromLines (table.trim()).size(), static_cast<int> (bank().size()) + 2);

    for (const auto& preset : bank())
    {
        // The README shows the mode by name, so the stored index is turned back into its choice
        // text, 3 into TUBE for example.
        const auto mode = ParameterTable::find (Params::ID_SATURATION_MODE)->choices()[juce::roundToInt (sourceValues (preset).at ("saturationMode"))];
        EXPECT_TRUE (table.contains ("\n| " + preset.name + " | " + mode + " | " + preset.description + " | ")) << preset.name << ": run scripts/figures";
    }
}
