#pragma once

#include "presets/FactoryPresets.h"

// The user's own presets: one file NAME.orlant per preset in
// ${XDG_DATA_HOME:-~/.local/share}/orlant/presets/, holding the state bytes every format saves
// (what getStateInformation writes, as the application's "Save current state..." does). Load one
// with PresetState::apply, which keeps the view and the quality, as for a factory preset.
//
// Names. A preset's name is its file's name less ".orlant": any text that can name a file and
// reads as a name in a menu. Not empty or blank, no "/", no control characters, not "." or "..",
// not beginning with "." (a hidden file) nor beginning or ending with a space, and at most
// maxNameBytes of UTF-8 (with ".orlant", the 255 bytes a file name may take). Names are looked up
// in any letter case, as factory presets are: saving "warm" where "Warm" exists replaces it
// (once confirmed), so two presets never differ in letter case alone. No user preset takes a
// factory preset's name, so orlant-render --preset NAME always means one preset.
//
// Factory copies. `cmake --install` puts the application's copies of the factory presets in
// this same folder. A file whose name (in any letter case) and bytes are a factory preset's is
// that factory preset: it is not listed here and cannot be renamed or deleted through here. A
// file with a factory preset's name and other bytes (a copy saved over by hand) is listed, with
// a problem that asks for it to be renamed.
//
// Every call reads the folder as it is now (nothing is cached, the folder comes from the
// environment each time), gives any failure as one line fit for the editor's tooltip line
// ("Cannot save "Bus": the folder /home/me/.local/share/orlant/presets is not writable"), and
// loses nothing when it fails: no preset file is changed or removed, and no temporary file is
// left behind. Saving writes a temporary file in the folder and renames it into place, so a
// preset file is never seen half written. One thread at a time (the message thread in a plugin).
class UserPresets
{
public:
    // The processor says what a state is (its parameters, through PluginState::loadState) and
    // which factory presets there are. It must outlive the store.
    explicit UserPresets (juce::AudioProcessor& processor);

    // ${XDG_DATA_HOME}/orlant/presets, or ~/.local/share/orlant/presets where XDG_DATA_HOME is
    // unset or not an absolute path; read from the environment at each call.
    static juce::File folder();

    // The extension of ORLANT's state files: the user's presets, and the state files of the
    // application's "Save current state..." and of the factory presets.
    static inline const juce::String extension { ".orlant" };

    // A file name's 255 bytes less the extension.
    static constexpr int maxNameBytes = 255 - 7;

    struct Entry
    {
        juce::String name;
        juce::File file;
        juce::String problem; // why it cannot be loaded, a phrase after the file's name; empty if it can

        bool isUsable() const noexcept { return problem.isEmpty(); }

        // "Cannot load "Old": Old.orlant is not a saved ORLANT state"; empty if usable.
        juce::String describeProblem() const;
    };

    struct Listing
    {
        std::vector<Entry> entries; // as people sort names: letter case aside, numbers by their value
        juce::String error;         // one line when the folder cannot be read; a missing folder is no error
    };

    // Every preset file in the folder, those that cannot be loaded too, less the factory copies.
    Listing list() const;

    // The entry a name means: the one of exactly that name (spaces around it aside), else the
    // only one of that name in another letter case; nullptr if there is none or several.
    static const Entry* find (const Listing& listing, const juce::String& name);

    struct Loaded
    {
        juce::MemoryBlock state; // the file's bytes, a state PluginState::loadState takes whole
        juce::String error;      // one line; empty when loaded

        explicit operator bool() const noexcept { return error.isEmpty(); }
    };

    // The state of the preset a name means (as find does), read now; a file that went away since it
    // was listed, or holds no state, is an error.
    Loaded load (const juce::String& name) const;

    // What to do where a preset of the name already exists: fail with a reason asking to confirm,
    // or replace it (once the user said so).
    enum class Existing
    {
        keep,
        replace
    };

    // Writes a state (the processor's getStateInformation) as the preset `name`, making the folder
    // when it is missing.
    juce::Result save (const juce::String& name, const juce::MemoryBlock& state, Existing existing = Existing::keep) const;

    // Renames a preset; onto a name that exists only if told to replace it. A change of letter
    // case alone is a rename of the preset itself.
    juce::Result rename (const juce::String& from, const juce::String& to, Existing existing = Existing::keep) const;

    juce::Result remove (const juce::String& name) const;

    // Why a preset cannot be called this, as a phrase ("a name cannot hold a "/""), factory
    // presets' names included; empty when it can.
    juce::String checkName (const juce::String& name) const;

private:
    struct Examined;
    struct Located;

    const FactoryPresets::Preset* factoryNamed (const juce::String& name) const;
    Examined examine (const juce::File& file, const juce::String& name) const;
    Located locate (const juce::String& name) const;
    bool isFactoryCopy (const Located& found) const;

    const juce::AudioProcessor& processor;
    const std::vector<FactoryPresets::Preset> factory;
};
