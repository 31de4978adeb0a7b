#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/SessionMemory.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"

// What the editor's preset bar does to the session: loads factory and user presets, steps through
// them, saves, renames and deletes the user's, tells the preset loaded and whether the settings
// were edited since, and switches and copies between the A and B settings.
//
// The truth lives in the processor: the parameters, and the session's memory in its state
// (SessionMemory), so that it survives closing the editor and saving the session. "Edited" is no
// flag anyone must remember to set: it is the settings in use compared with the preset's values
// as they were loaded, on the message thread, so host automation with the editor closed counts
// too and the audio thread does nothing for it. A value counts as changed once it is half a step
// of its parameter away.
//
// Loading a preset and switching A/B set every value that changes as one gesture per parameter,
// told to the host together (ParameterGesture::setAll) and one step of undo; the view and the
// quality stay as they are. On the message thread; the processor must outlive it.
class PresetSession
{
public:
    explicit PresetSession (VelmorSaturatorAudioProcessor& processor);

    // A preset the bar offers: a factory preset (its character's index), or one of the user's
    // (with the reason it cannot be loaded, if it cannot).
    struct Choice
    {
        juce::String name;
        bool factory = true;
        int mode = -1;
        juce::String problem;
    };

    // Every preset in the order the bar steps through them: the factory presets by character in
    // the modes' order (each character's in the bank's order), then the user's in the store's.
    // A folder that cannot be read gives its one line in listingError.
    std::vector<Choice> choices (juce::String& listingError) const;

    const std::vector<FactoryPresets::Preset>& factoryPresets() const noexcept { return factory; }
    const UserPresets& userPresets() const noexcept { return store; }

    // The preset the settings in use came from, as the session remembers it; empty when none.
    juce::String loadedName() const;
    bool loadedIsUsers() const;
    bool isEdited() const;

    // Each a one-line failure that changed nothing, or ok.
    juce::Result load (const juce::String& name);
    juce::Result step (int direction); // +1 the next loadable preset, -1 the previous, round the ends

    // The settings in use as a user preset of that name; the session then remembers it as loaded.
    // Where the name exists, fails unless told to replace it (exists tells first).
    juce::Result saveAs (const juce::String& name, UserPresets::Existing existing);
    juce::Result renameLoaded (const juce::String& newName, UserPresets::Existing existing);
    juce::Result removeLoaded();

    // The user's preset this name would replace (any letter case), or empty; `except` does not count.
    juce::String existing (const juce::String& name, const juce::String& except = {}) const;

    bool isSlotBInUse() const;
    void switchSlot();      // to the other slot's settings; an untouched other slot starts as a copy
    void copyToOtherSlot(); // the settings in use into the slot not in use

    // The session's memory as last read (again when the processor's version moved).
    const SessionMemory::Memory& memory() const;

private:
    SessionMemory::Values currentSound() const;
    void setSound (const SessionMemory::Values& values);
    void remember (const SessionMemory::Memory& changed);
    juce::Result loadValues (const juce::String& name, const SessionMemory::Values& values);

    VelmorSaturatorAudioProcessor& processor;
    const UserPresets store;
    const std::vector<FactoryPresets::Preset> factory;

    mutable SessionMemory::Memory cached;
    mutable juce::uint32 cachedVersion = 0;
    mutable bool hasCache = false;

    JUCE_DECLARE_NON_COPYABLE (PresetSession)
};
