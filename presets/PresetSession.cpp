/*
 * Carries out preset actions as two kinds of write to the processor: parameter values through
 * setSound, and a changed copy of the session's memory through remember. An action that needs the
 * user's files goes to the store first and returns its failure before either write, so a refused
 * action leaves sound and memory alone. After a load or a save the memory takes its values from
 * the parameters themselves, which makes isEdited compare like with like. Nothing about the loaded
 * preset is kept here but a cache of that memory, renewed by version.
 */
#include "presets/PresetSession.h"
#include "dsp/SaturationModes.h"
#include "plugin/ParameterGesture.h"
#include "plugin/ParameterTable.h"
#include "presets/PresetState.h"

#include <algorithm>

namespace
{
// The choice is stored as a float index, hence the rounding. A preset without a mode gives -1,
// which no turn of the loop in choices matches, so it would not be offered.
int modeOf (const FactoryPresets::Preset& preset)
{
    for (const auto& value : preset.values)
        if (value.id == Params::ID_SATURATION_MODE)
            return juce::roundToInt (value.value);

    return -1;
}

juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}
} // namespace

PresetSession::PresetSession (VelmorSaturatorAudioProcessor& processorToUse)
    : processor (processorToUse),
      store (processorToUse),
      factory (FactoryPresets::builtIn (processorToUse))
{
}

const SessionMemory::Memory& PresetSession::memory() const
{
    // The version is read before the memory: if the memory changes between the two reads, the
    // older version is what gets noted and the next call reads again. hasCache is needed because a
    // first version of 0 would equal the initial cachedVersion.
    if (const auto version = processor.getSessionMemoryVersion(); ! hasCache || version != cachedVersion)
    {
        cachedVersion = version;
        cached = processor.getSessionMemory();
        hasCache = true;
    }

    return cached;
}

void PresetSession::remember (const SessionMemory::Memory& changed)
{
    processor.setSessionMemory (changed);
}

std::vector<PresetSession::Choice> PresetSession::choices (juce::String& listingError) const
{
    std::vector<Choice> result;

    // One pass over the bank per mode groups without reordering: presets with modes 1, 0, 1 come
    // out as the second, the first, the third.
    for (int mode = 0; mode < static_cast<int> (SaturationModes::count); ++mode)
        for (const auto& preset : factory)
            if (modeOf (preset) == mode)
                result.push_back ({ preset.name, true, mode, {} });

    const auto listing = store.list();
    listingError = listing.error;

    for (const auto& entry : listing.entries)
        result.push_back ({ entry.name, false, -1, entry.describeProblem() });

    return result;
}

juce::String PresetSession::loadedName() const
{
    return memory().preset.name;
}

bool PresetSession::loadedIsUsers() const
{
    const auto name = loadedName();
    // Anything not in the factory bank counts as the user's, even if its file has gone since; the
    // store then reports that.
    return name.isNotEmpty() && FactoryPresets::find (factory, name) == nullptr;
}

bool PresetSession::isEdited() const
{
    const auto& preset = memory().preset;

    if (preset.name.isEmpty())
        return false;

    // With a step of 0.1 and 5.0 loaded, 5.04 is within the half step of 0.05 and 5.1 is edited.
    // The tolerance absorbs rounding in the conversion to and from 0..1.
    for (const auto& [id, loaded] : preset.values)
    {
        const auto* row = ParameterTable::find (id);
        auto* parameter = processor.apvts.getParameter (id);

        if (row != nullptr && parameter != nullptr && std::abs (parameter->convertFrom0to1 (parameter->getValue()) - loaded) > 0.5f * row->step)
            return true;
    }

    return false;
}

SessionMemory::Values PresetSession::currentSound() const
{
    SessionMemory::Values values;

    for (const auto& row : ParameterTable::rows())
        if (auto* parameter = processor.apvts.getParameter (row.id); parameter != nullptr && row.setByPresets)
            values[row.id] = parameter->convertFrom0to1 (parameter->getValue());

    return values;
}

void PresetSession::setSound (const SessionMemory::Values& values)
{
    // Changes are gathered first and handed over in one call, so that they form one edit.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> changes;

    for (const auto& [id, value] : values)
    {
        const auto* row = ParameterTable::find (id);
        auto* parameter = processor.apvts.getParameter (id);

        if (row == nullptr || parameter == nullptr || ! row->setByPresets)
            continue;

        // Only what the parameter would hold differently, each value on its step as it is held.
        if (const auto normalised = parameter->convertTo0to1 (value); parameter->convertFrom0to1 (normalised) != parameter->convertFrom0to1 (parameter->getValue()))
            changes.emplace_back (parameter, normalised);
    }

    ParameterGesture::setAll (processor.apvts, changes);
}

juce::Result PresetSession::loadValues (const juce::String& name, const SessionMemory::Values& values)
{
    setSound (values);

    // The values as the parameters now hold them (each on its step) are what "edited" compares with.
    auto changed = memory();
    changed.preset = { name, currentSound() };
    remember (changed);
    return juce::Result::ok();
}

juce::Result PresetSession::load (const juce::String& name)
{
    if (const auto* preset = FactoryPresets::find (factory, name))
    {
        // Keyed by parameter id, the form that user presets arrive in too, so both kinds go
        // through loadValues.
        SessionMemory::Values values;

        for (const auto& value : preset->values)
            values[value.id] = value.value;

        return loadValues (preset->name, values);
    }

    // The name as the file spells it.
    const auto listing = store.list();
    // A name the listing does not have still goes to the store, trimmed, so that the store words
    // the failure.
    const auto* entry = UserPresets::find (listing, name);
    const auto canonical = entry != nullptr ? entry->name : name.trim();
    const auto loaded = store.load (canonical);

    if (! loaded)
        return juce::Result::fail (loaded.error);

    // This only reads; no parameter moves until the whole block has been accepted.
    const auto read = PresetState::read (loaded.state, processor);

    if (! read)
        return juce::Result::fail ("Cannot load " + quoted (canonical) + ": it " + read.refusal);

    return loadValues (canonical, read.values);
}

juce::Result PresetSession::step (int direction)
{
    juce::String listingError;
    auto all = choices (listingError);
    all.erase (std::remove_if (all.begin(), all.end(), [] (const Choice& choice)
                               { return choice.problem.isNotEmpty(); }),
               all.end());

    if (all.empty())
        return juce::Result::fail ("There is no preset to load");

    const auto count = static_cast<int> (all.size());
    const auto name = loadedName();
    const auto at = std::find_if (all.begin(), all.end(), [&name] (const Choice& choice)
                                  { return choice.name.equalsIgnoreCase (name); });

    // When no listed preset is loaded, forward starts at the first and back at the last.
    auto index = direction > 0 ? 0 : count - 1;

    // C++ keeps the sign in a remainder, so count is added before the second one: of 5 presets,
    // back from 0 gives -1, then 4; forward from 4 gives 5, then 0.
    if (at != all.end())
        index = ((static_cast<int> (at - all.begin()) + (direction > 0 ? 1 : -1)) % count + count) % count;

    return load (all[static_cast<size_t> (index)].name);
}

juce::String PresetSession::existing (const juce::String& name, const juce::String& except) const
{
    // With "Warm" as `except`, "warm" is free, so a preset can change its own letter case.
    for (const auto& entry : store.list().entries)
        if (entry.name.equalsIgnoreCase (name) && ! (except.isNotEmpty() && entry.name.equalsIgnoreCase (except)))
            return entry.name;

    return {};
}

juce::Result PresetSession::saveAs (const juce::String& name, UserPresets::Existing replace)
{
    // The file holds the settings alone, as a session with nothing to remember saves them: its
    // name is the file's, which a rename changes.
    const auto saved = store.save (name, processor.getStateWith ({}), replace);

    if (saved.failed())
        return saved;

    auto changed = memory();
    changed.preset = { name, currentSound() };
    remember (changed);
    return saved;
}

juce::Result PresetSession::renameLoaded (const juce::String& newName, UserPresets::Existing replace)
{
    const auto from = loadedName();

    if (! loadedIsUsers())
        return juce::Result::fail ("Cannot rename: no preset of yours is loaded");

    const auto renamed = store.rename (from, newName, replace);

    if (renamed.failed())
        return renamed;

    auto changed = memory();
    // Only the name changes: the remembered values stay, so settings edited before the rename
    // still count as edited.
    changed.preset.name = newName;
    remember (changed);
    return renamed;
}

juce::Result PresetSession::removeLoaded()
{
    const auto name = loadedName();

    if (! loadedIsUsers())
        return juce::Result::fail ("Cannot delete: no preset of yours is loaded");

    const auto removed = store.remove (name);

    if (removed.failed())
        return removed;

    // The settings stay as they are; they come from no preset any more.
    auto changed = memory();
    changed.preset = {};
    remember (changed);
    return removed;
}

bool PresetSession::isSlotBInUse() const
{
    return memory().slotBInUse;
}

void PresetSession::switchSlot()
{
    auto changed = memory();
    // The sound in use is captured before setSound overwrites it. If the other slot was never
    // filled, the target is this same sound: no parameter moves, and both slots then hold it.
    const SessionMemory::Slot inUse { currentSound(), changed.preset };
    const auto target = changed.other.value_or (inUse);

    setSound (target.sound);
    // Each slot carries its own preset memory beside its sound, so the name and the edited state
    // come back with it on the next switch.
    changed.preset = target.preset;
    changed.other = inUse;
    changed.slotBInUse = ! changed.slotBInUse;
    remember (changed);
}

void PresetSession::copyToOtherSlot()
{
    auto changed = memory();
    // The copy replaces whatever the other slot held, preset name included; the slot in use does
    // not change.
    changed.other = SessionMemory::Slot { currentSound(), changed.preset };
    remember (changed);
}
