#pragma once

// The built VST3 and LV2 bundles found and loaded the way a host finds and loads them, through
// JUCE's own hosting. The bundle paths come from the build (ORLANT_VST3_BUNDLE,
// ORLANT_LV2_FOLDER, ORLANT_LV2_URI).

#include <juce_audio_processors/juce_audio_processors.h>

struct BundleHost
{
    juce::AudioPluginFormatManager manager;
    juce::AudioPluginFormat* format = nullptr;
    juce::PluginDescription description;
    juce::String error;

    explicit BundleHost (const juce::String& formatName)
    {
        if (formatName == "VST3")
        {
            format = new juce::VST3PluginFormat();
            manager.addFormat (format);
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, ORLANT_VST3_BUNDLE);
            if (found.size() == 1)
                description = *found[0];
            else
                error = "VST3 bundle " ORLANT_VST3_BUNDLE " gave " + juce::String (found.size()) + " plugins";
        }
        else
        {
            format = new juce::LV2PluginFormat();
            manager.addFormat (format);
            format->searchPathsForPlugins (juce::FileSearchPath (ORLANT_LV2_FOLDER), false, false);
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, ORLANT_LV2_URI);
            if (found.size() == 1)
                description = *found[0];
            else
                error = "no LV2 plugin " ORLANT_LV2_URI " in " ORLANT_LV2_FOLDER;
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
    {
        return manager.createPluginInstance (description, sampleRate, blockSize, error);
    }
};

// Hands a hosted plugin a state as the processor writes it, wrapped the way this format's host
// keeps states: the VST3's component state in JUCE's VST3 state, or the string under JUCE's key in
// the LV2 state JUCE's host saves (the host's current state with that string replaced). False
// when the host's state has no such string.
inline bool giveProcessorState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    if (plugin.getPluginDescription().pluginFormatName == "VST3")
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
        juce::MemoryBlock hosted;
        juce::AudioProcessor::copyXmlToBinary (xml, hosted);
        plugin.setStateInformation (hosted.getData(), static_cast<int> (hosted.getSize()));
        return true;
    }

    juce::MemoryBlock hosted;
    plugin.getStateInformation (hosted);
    auto text = hosted.toString();
    const juce::String key = ORLANT_LV2_URI ":StateString> \"";
    const auto start = text.indexOf (key);
    const auto end = start < 0 ? -1 : text.indexOfChar (start + key.length(), '"');

    if (end < 0)
        return false;

    text = text.replaceSection (start + key.length(), end - start - key.length(), state.toBase64Encoding());
    plugin.setStateInformation (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8()));
    return true;
}
