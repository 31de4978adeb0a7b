/*
 * Turns a JSON list of presets into checked records, and a record into a state block that
 * PluginState::loadState can read. parse sends each entry through readPreset, which takes the
 * parameters and their ranges from the given processor and asks leavesAlone which of them a preset
 * must not name. The first problem ends the parse with a message and no presets. toState plays a
 * record into a processor of its own and writes out that processor's tree, so the one handed to
 * parse is only read.
 */
#include "presets/FactoryPresets.h"
#include "plugin/ParameterTable.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SessionMemory.h"

namespace FactoryPresets
{
namespace
{
    const juce::Identifier nameKey { "name" };
    const juce::Identifier descriptionKey { "description" };

    // Outer spaces are refused because find trims only the name it is asked for: a stored name
    // with such spaces would never match.
    bool isPlainName (const juce::String& name)
    {
        return name.isNotEmpty() && name.length() <= maxNameLength && name == name.trim() && ! name.contains ("  ") && name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -");
    }

    bool isOneLine (const juce::String& text)
    {
        for (auto c : text)
            if (c < 0x20 || c == 0x7f)
                return false;

        return text.trim().isNotEmpty();
    }

    // The stored value of one parameter, or a reason why it cannot be one.
    juce::String readValue (const juce::RangedAudioParameter& parameter, const juce::var& stored, float& value)
    {
        if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        {
            // The match is exact, letter case included, and the value is the choice's position:
            // among A, B and C, the text "B" gives 1. A bare index is refused.
            const auto index = stored.isString() ? choice->choices.indexOf (stored.toString()) : -1;

            if (index < 0)
                return "is not one of " + choice->choices.joinIntoString (", ");

            value = static_cast<float> (index);
            return {};
        }

        if (! (stored.isDouble() || stored.isInt() || stored.isInt64()))
            return "is not a number";

        const auto number = static_cast<double> (stored);
        const auto& range = parameter.getNormalisableRange();

        // NaN would pass both comparisons, so it is ruled out first.
        if (! std::isfinite (number) || number < range.start || number > range.end)
            return "is outside " + juce::String (range.start) + " to " + juce::String (range.end);

        // Narrowing to float can move a number slightly off its step, so the check below allows a
        // thousandth of a step. In a range from 0 with an interval of 0.01, 0.353 snaps to 0.35
        // and is refused: it is 0.003 off where 0.00001 is allowed.
        value = static_cast<float> (number);

        // A value between steps would be moved to the nearest step on loading, and the preset
        // would not set what it says.
        if (std::abs (range.snapToLegalValue (value) - value) > range.interval * 1.0e-3f)
            return "is not on a step of " + juce::String (range.interval);

        return {};
    }

    // On success the preset holds one value for each parameter presets set, in the processor's
    // order, not the JSON's. On failure it may be half filled and must be dropped, as parse does.
    juce::Result readPreset (const juce::var& entry, juce::AudioProcessor& processor, Preset& preset)
    {
        auto* object = entry.getDynamicObject();

        if (object == nullptr)
            return juce::Result::fail ("is not an object");

        const auto& properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            const auto key = properties.getName (i).toString();
            auto known = key == nameKey.toString() || key == descriptionKey.toString();

            // A parameter that presets leave alone counts as unknown here, so naming one fails the
            // entry instead of being ignored.
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    known = known || (key == ranged->getParameterID() && ! leavesAlone (key));

            if (! known)
                return juce::Result::fail ("has an unknown key \"" + key + "\"");
        }

        const auto& name = properties[nameKey];
        const auto& description = properties[descriptionKey];

        if (! name.isString() || ! isPlainName (name.toString()))
            return juce::Result::fail ("needs a \"name\" of at most " + juce::String (maxNameLength) + " letters, digits, spaces and hyphens");

        preset.name = name.toString();

        if (! description.isString() || ! isOneLine (description.toString()))
            return juce::Result::fail ("\"" + preset.name + "\" needs a one-line \"description\"");

        preset.description = description.toString();

        for (auto* p : processor.getParameters())
        {
            const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

            if (parameter == nullptr || leavesAlone (parameter->getParameterID()))
                continue;

            const auto id = parameter->getParameterID();

            if (! properties.contains (id))
                return juce::Result::fail ("\"" + preset.name + "\" has no \"" + id + "\"");

            Value value { id, 0.0f };

            if (const auto problem = readValue (*parameter, properties[id], value.value); problem.isNotEmpty())
                return juce::Result::fail ("\"" + preset.name + "\": " + id + " " + properties[id].toString() + " " + problem);

            preset.values.push_back (value);
        }

        return juce::Result::ok();
    }
} // namespace

// An ID without a table row gives false, so readPreset demands a value for such a parameter.
bool leavesAlone (const juce::String& parameterID)
{
    const auto* row = ParameterTable::find (parameterID);
    return row != nullptr && ! row->setByPresets;
}

juce::Result parse (const juce::String& json, juce::AudioProcessor& processor, std::vector<Preset>& presets)
{
    presets.clear();
    juce::var root;

    if (const auto parsed = juce::JSON::parse (json, root); parsed.failed())
        return juce::Result::fail ("not JSON: " + parsed.getErrorMessage());

    // The pointer outlives the temporary var because root still holds the same reference-counted
    // array. A root that is not an object gives nullptr.
    const auto* list = root.getProperty ("presets", {}).getArray();

    if (list == nullptr || list->isEmpty())
        return juce::Result::fail ("no \"presets\" list");

    std::vector<Preset> result;

    for (int i = 0; i < list->size(); ++i)
    {
        Preset preset;

        if (const auto read = readPreset (list->getReference (i), processor, preset); read.failed())
            return juce::Result::fail ("preset " + juce::String (i + 1) + " " + read.getErrorMessage());

        // find ignores letter case, so "Warm" and "warm" count as the same name.
        if (find (result, preset.name) != nullptr)
            return juce::Result::fail ("preset " + juce::String (i + 1) + ": the name \"" + preset.name + "\" is taken");

        result.push_back (std::move (preset));
    }

    presets = std::move (result);
    return juce::Result::ok();
}

// One bad entry empties the whole list, and the reason is not passed on.
std::vector<Preset> builtIn (juce::AudioProcessor& processor)
{
    std::vector<Preset> presets;

    if (parse (builtInSource(), processor, presets).failed())
        presets.clear();

    return presets;
}

// The pointer leads into the given vector and is good only until that vector changes or goes.
const Preset* find (const std::vector<Preset>& presets, const juce::String& name)
{
    for (const auto& preset : presets)
        if (preset.name.equalsIgnoreCase (name.trim()))
            return &preset;

    return nullptr;
}

// Making and destroying the processor takes the message manager's lock (UndoHistoryLimit), so a
// thread that the message thread is waiting for must not call this.
juce::MemoryBlock toState (const Preset& preset)
{
    // The values as the parameters themselves hold them, each moved to its step by their own
    // arithmetic, and the tree as the processor writes it: a state saved after a preset was
    // loaded is that preset's state again, byte for byte, with the view and the quality added.
    VelmorSaturatorAudioProcessor processor;

    for (const auto& value : preset.values)
        if (auto* parameter = processor.apvts.getParameter (value.id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value.value));

    // copyState first flushes the parameters' values into the tree, so it has to follow the loop
    // above. It gives a copy, which can be cut down without touching the processor.
    auto tree = processor.apvts.copyState();
    SessionMemory::Memory memory;
    memory.preset.name = preset.name;

    for (const auto& row : ParameterTable::rows())
    {
        // loadState takes a state that names any of these parameters as saved whole. With them
        // removed, loading the preset keeps the values the receiving processor has.
        if (! row.setByPresets)
            tree.removeChild (tree.getChildWithProperty ("id", row.id), nullptr);
        else if (auto* parameter = processor.apvts.getParameter (row.id))
            memory.preset.values[row.id] = parameter->convertFrom0to1 (parameter->getValue());
    }

    // Its name and values as loaded, so that the editor names it whichever host's menu loaded it.
    SessionMemory::write (tree, memory);

    juce::MemoryBlock block;

    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}
} // namespace FactoryPresets
