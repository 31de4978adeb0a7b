/*
 * Moves the preset and the A/B slot between a state's tree and a Memory. The root and the AB_SLOT
 * element hold a preset the same way, as a name attribute beside a PRESET child, so readPreset and
 * writePreset serve both. Reading drops what fails its checks without reporting it; writing
 * removes the old element before appending the new one. copySlots works on the trees alone and
 * leaves the checks to a later read.
 */
#include "plugin/SessionMemory.h"
#include "plugin/ParameterTable.h"
#include "plugin/PluginState.h"

namespace SessionMemory
{
namespace
{
    const juce::Identifier presetAttribute { "preset" };
    const juce::Identifier slotAttribute { "abSlot" };
    const juce::Identifier presetTag { "PRESET" };
    const juce::Identifier slotTag { "AB_SLOT" };
    const juce::Identifier soundTag { "SOUND" };

    // Gives an empty name for one that is blank, too long or holds a control character. The limit
    // counts UTF-8 bytes, not characters: 128 letters of two bytes each make 256 and are refused.
    juce::String readName (const juce::ValueTree& element)
    {
        const auto name = element.getProperty (presetAttribute).toString();

        for (auto c : name)
            if (c < 0x20 || c == 0x7f)
                return {};

        return static_cast<int> (name.getNumBytesAsUTF8()) <= maxNameBytes && name.trim().isNotEmpty() ? name : juce::String();
    }

    Preset readPreset (const juce::ValueTree& element)
    {
        Preset preset { readName (element), {} };

        // Without a usable name the values are not read either, so a nameless preset has none.
        if (preset.name.isNotEmpty())
            preset.values = readValues (element.getChildWithName (presetTag));

        return preset;
    }

    juce::ValueTree valuesElement (const juce::Identifier& tag, const Values& values)
    {
        juce::ValueTree element (tag);

        // The map runs in the order of its IDs, so equal values give the same attributes in the
        // same order.
        for (const auto& [id, value] : values)
            element.setProperty (id, value, nullptr);

        return element;
    }

    void writePreset (juce::ValueTree& element, const Preset& preset)
    {
        element.removeChild (element.getChildWithName (presetTag), nullptr);

        // Values without a name are not written: the attribute and the element both go.
        if (preset.name.isEmpty())
        {
            element.removeProperty (presetAttribute, nullptr);
            return;
        }

        element.setProperty (presetAttribute, preset.name, nullptr);
        element.appendChild (valuesElement (presetTag, preset.values), nullptr);
    }
} // namespace

bool Memory::operator== (const Memory& that) const
{
    return preset == that.preset && slotBInUse == that.slotBInUse && other == that.other;
}

Values readValues (const juce::ValueTree& element)
{
    Values values;

    for (int i = 0; i < element.getNumProperties(); ++i)
    {
        const auto id = element.getPropertyName (i).toString();
        const auto* row = ParameterTable::find (id);

        if (row == nullptr || ! row->setByPresets)
            continue;

        if (const auto number = PluginState::finiteNumber (element.getProperty (element.getPropertyName (i))))
            values[id] = juce::jlimit (row->minimum, row->maximum, *number);
    }

    return values;
}

Memory read (const juce::ValueTree& state)
{
    Memory memory;
    memory.preset = readPreset (state);
    // Only an exact "B" counts; other text, or none, means slot A.
    memory.slotBInUse = state.getProperty (slotAttribute).toString() == "B";

    if (const auto slot = state.getChildWithName (slotTag); slot.isValid())
        memory.other = Slot { readValues (slot.getChildWithName (soundTag)), readPreset (slot) };

    return memory;
}

void write (juce::ValueTree& state, const Memory& memory)
{
    writePreset (state, memory.preset);
    state.removeChild (state.getChildWithName (slotTag), nullptr);

    if (memory.slotBInUse)
        state.setProperty (slotAttribute, "B", nullptr);
    else
        state.removeProperty (slotAttribute, nullptr);

    if (memory.other)
    {
        juce::ValueTree slot (slotTag);
        slot.appendChild (valuesElement (soundTag, memory.other->sound), nullptr);
        writePreset (slot, memory.other->preset);
        state.appendChild (slot, nullptr);
    }
}

void copySlots (const juce::ValueTree& source, juce::ValueTree& target)
{
    // Source and target must be different trees: with one tree for both, the slot would be removed
    // here before it is looked for below.
    target.removeChild (target.getChildWithName (slotTag), nullptr);

    if (source.hasProperty (slotAttribute))
        target.setProperty (slotAttribute, source.getProperty (slotAttribute), nullptr);
    else
        target.removeProperty (slotAttribute, nullptr);

    // A tree node has one parent, so the slot is copied rather than taken from the source.
    if (const auto slot = source.getChildWithName (slotTag); slot.isValid())
        target.appendChild (slot.createCopy(), nullptr);
}
} // namespace SessionMemory
