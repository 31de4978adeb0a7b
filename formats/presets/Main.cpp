// Writes every format's factory preset files from the one source, presets/factory.json:
//
//   orlant-presets SOURCE --lv2 DIR --vst3 DIR --states DIR
//
// DIR of --lv2 receives the bundle's presets file and the part of manifest.ttl that lists them
// (the bundle step merges both into the LV2 bundle); --vst3 one .vstpreset per preset; --states
// one state file per preset, as the application's "Save current state..." writes them. Files of
// presets that left the bank are removed. A fault in the source, or a state the loader would
// refuse, fails with one line.

#include "formats/presets/PresetFiles.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PluginState.h"
#include "presets/FactoryPresets.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "orlant-presets: error: " << message << std::endl;
    return 1;
}

// Empties the folder of files with this extension (an old bank's), creating it if needed.
juce::Result prepareFolder (const juce::File& folder, const juce::String& extension)
{
    if (const auto created = folder.createDirectory(); created.failed())
        return juce::Result::fail ("cannot create " + folder.getFullPathName() + ": " + created.getErrorMessage());

    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*" + extension))
        old.deleteFile();

    return juce::Result::ok();
}

juce::Result writeFile (const juce::File& file, const void* data, size_t size)
{
    return file.replaceWithData (data, size) ? juce::Result::ok() : juce::Result::fail ("cannot write " + file.getFullPathName());
}

juce::Result writeText (const juce::File& file, const juce::String& text)
{
    return writeFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceSystem;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto option = [&args] (const juce::String& name) -> juce::File
    {
        const auto at = args.indexOf (name);
        return at >= 0 && at + 1 < args.size() ? juce::File::getCurrentWorkingDirectory().getChildFile (args[at + 1]) : juce::File();
    };

    const auto lv2Folder = option ("--lv2"), vst3Folder = option ("--vst3"), stateFolder = option ("--states");

    if (args.size() != 7 || lv2Folder == juce::File() || vst3Folder == juce::File() || stateFolder == juce::File())
        return fail ("usage: orlant-presets SOURCE --lv2 DIR --vst3 DIR --states DIR");

    const auto source = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    if (! source.existsAsFile())
        return fail ("no preset source " + source.getFullPathName());

    VelmorSaturatorAudioProcessor processor;
    std::vector<FactoryPresets::Preset> presets;

    if (const auto parsed = FactoryPresets::parse (source.loadFileAsString(), processor, presets); parsed.failed())
        return fail (source.getFileName() + ": " + parsed.getErrorMessage());

    for (const auto& [folder, extension] : { std::pair { vst3Folder, PresetFiles::Vst3::extension }, std::pair { stateFolder, UserPresets::extension } })
        if (const auto prepared = prepareFolder (folder, extension); prepared.failed())
            return fail (prepared.getErrorMessage());

    if (const auto created = lv2Folder.createDirectory(); created.failed())
        return fail ("cannot create " + lv2Folder.getFullPathName());

    const juce::String pluginUri (ORLANT_LV2_URI);
    const auto classId = PresetFiles::Vst3::componentClassId();
    juce::Array<juce::Result> results;

    for (const auto& preset : presets)
    {
        const auto state = FactoryPresets::toState (preset);

        // Every file is written from a state the loader takes whole, as each format will load it.
        if (const auto loaded = PluginState::loadState (state.getData(), state.getSize(), processor, PluginState::ShortBlocks::refuse); ! loaded)
            return fail ("the state of \"" + preset.name + "\" " + loaded.refusal);

        const auto vst3 = PresetFiles::Vst3::write (state, classId);
        results.add (writeFile (stateFolder.getChildFile (PresetFiles::fileName (preset, UserPresets::extension)), state.getData(), state.getSize()));
        results.add (writeFile (vst3Folder.getChildFile (PresetFiles::fileName (preset, PresetFiles::Vst3::extension)), vst3.getData(), vst3.getSize()));
    }

    results.add (writeText (lv2Folder.getChildFile (PresetFiles::Lv2::presetsFile), PresetFiles::Lv2::presetStates (presets, pluginUri)));
    results.add (writeText (lv2Folder.getChildFile ("manifest-presets.ttl"), PresetFiles::Lv2::manifestEntries (presets, pluginUri)));

    for (const auto& result : results)
        if (result.failed())
            return fail (result.getErrorMessage());

    return 0;
}
