#pragma once

#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"

// The files that carry a preset's state to each kind of host.
namespace PresetFiles
{
// A preset's file name: its name and the extension, which hosts show as the preset's name.
juce::String fileName (const FactoryPresets::Preset& preset, const juce::String& extension);

// VST3 preset files (.vstpreset). Header: "VST3", version 1 (int32), the class id of the
// processor component as 32 ASCII hex digits, the offset of the chunk list (int64); then the data
// of the chunks; then the chunk list: "List", the number of entries (int32) and for each its id
// (4 bytes), offset and size (int64). Little-endian throughout. A factory preset holds one chunk,
// "Comp", the component state, which JUCE's VST3 wrapper hands to setStateInformation.
namespace Vst3
{
    inline const juce::String extension { ".vstpreset" };

    // The class id under which JUCE's VST3 wrapper registers this plugin's component.
    juce::String componentClassId();

    juce::MemoryBlock write (const juce::MemoryBlock& componentState, const juce::String& classId);

    // True when the data starts like a VST3 preset file.
    bool looksLikePreset (const juce::MemoryBlock& data);

    // Finds the component state in a preset file. Refuses, with a reason that fits after the
    // file's name, a file that is not a VST3 preset, one for another plugin, and one that is cut
    // short or whose chunks lie outside it.
    juce::Result read (const juce::MemoryBlock& file, const juce::String& classId, juce::MemoryBlock& componentState);
} // namespace Vst3

// LV2 presets: pset:Preset resources that the bundle's manifest lists (with their label, so
// hosts can list them without reading more) and whose states live in one file beside it. The
// state holds one property, the key under which JUCE's LV2 wrapper stores and restores the
// processor state: the plugin URI with ":StateString", a string of the state block in JUCE's
// Base64 form.
namespace Lv2
{
    inline const juce::String presetsFile { "presets.ttl" };

    // Starts the presets' part of manifest.ttl, so the part can be found and replaced.
    inline const juce::String manifestMarker { "# Factory presets" };

    juce::String presetUri (const juce::String& pluginUri, const FactoryPresets::Preset& preset);
    juce::String stateKey (const juce::String& pluginUri);

    juce::String manifestEntries (const std::vector<FactoryPresets::Preset>& presets, const juce::String& pluginUri);
    juce::String presetStates (const std::vector<FactoryPresets::Preset>& presets, const juce::String& pluginUri);
} // namespace Lv2
} // namespace PresetFiles
