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
