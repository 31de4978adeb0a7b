#include "plugin/PluginState.h"
#include "base/Utf8.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ParameterTable.h"

#include <algorithm>
#include <string_view>

namespace PluginState
{
namespace
{
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    const juce::Identifier paramType { "PARAM" };

    // Counts every '<' that can open an element: all but closing tags, comments, CDATA and the
    // XML declaration. JUCE's parser cannot build more elements than that, nor nest them deeper,
    // whatever quoting or broken markup the text holds, so the count bounds its recursion without
    // having to follow the markup exactly. Gives -1 for what the parser cannot be trusted with: a
    // DTD ("<!DOCTYPE"), whose entities could expand into markup the count never sees, and a
    // processing instruction anywhere but at the start, which followed by text inside an element
    // sends the parser round in a loop for ever. The text is valid UTF-8, so every '<' byte is a
    // '<' character and no other byte is.
    int countElementOpenings (std::string_view text)
    {
        int count = 0;

        for (auto at = text.find ('<'); at != std::string_view::npos; at = text.find ('<', at + 1))
        {
            const auto rest = text.substr (at + 1);

            if (rest.empty() || rest[0] == '/')
                continue;

            if (rest[0] == '?')
            {
                if (text.find_first_not_of (" \t\r\n") == at)
                    continue;

                return -1;
            }

            if (rest[0] == '!')
            {
                if (rest.substr (0, 2) == "--" || rest.substr (0, 7) == "[CDATA[")
                    continue;

                return -1;
            }

            ++count;
        }

        return count;
    }

    // XML may repeat an attribute, and the tree then holds the name twice: it plays the first
    // value but writes the last. Each name is copied once, with its first value.
    void copyEachPropertyOnce (const juce::ValueTree& source, juce::ValueTree& target)
    {
        for (int i = 0; i < source.getNumProperties(); ++i)
        {
            const auto name = source.getPropertyName (i);

            if (! target.hasProperty (name))
                target.setProperty (name, source.getProperty (name), nullptr);
        }
    }

    juce::ValueTree cleanCopy (const juce::ValueTree& source)
    {
        juce::ValueTree copy (source.getType());
        copyEachPropertyOnce (source, copy);

        for (const auto& child : source)
            copy.appendChild (cleanCopy (child), nullptr);

        return copy;
    }

    void sanitiseValue (juce::ValueTree& child, const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        const auto stored = finiteNumber (child.getProperty (valueProperty));
        const auto value = stored ? juce::jlimit (range.start, range.end, *stored) : range.convertFrom0to1 (parameter.getDefaultValue());
        child.setProperty (valueProperty, value, nullptr);
    }

    // The length of XML text that a block in JUCE's binary XML layout promises in its header, or
    // -1 when the block does not start with that header.
    juce::int64 declaredTextLength (const void* data, size_t sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return -1;

        return static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    }

    // The block's element, read as juce::AudioProcessor::getXmlFromBinary reads it, but nothing
    // for a block past the bounds or holding what the parser cannot be trusted with.
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
    {
        const auto declared = declaredTextLength (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)));

        if (declared < 0)
            return {};

        // Read as JUCE reads it, a signed 32-bit length: past 2 GB it is negative and refused.
        const auto storedLength = static_cast<int> (static_cast<juce::uint32> (declared));

        if (storedLength <= 0)
            return {};

        const auto length = juce::jmin (sizeInBytes - 8, storedLength);

        if (length > maxXmlBytes)
            return {};

        const std::string_view bytes (static_cast<const char*> (data) + 8, static_cast<size_t> (length));

        if (! Utf8::isValid (bytes))
            return {};

        const auto openings = countElementOpenings (bytes);

        if (openings < 0 || openings > maxElements)
            return {};

        return juce::parseXML (juce::String::fromUTF8 (bytes.data(), length));
    }

    // The parameter of the processor with this id, if there is one.
    const juce::RangedAudioParameter* findParameter (const juce::AudioProcessor& processor, const juce::String& id)
    {
        for (const auto* parameter : processor.getParameters())
            if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
                return ranged;

        return nullptr;
    }

    // The stored element (root tag already checked) as a tree with the tree's own type and every
    // value sanitised; tells whether it was saved whole.
    juce::ValueTree fromXml (const juce::XmlElement& xml, const juce::AudioProcessor& processor, bool& savedWhole)
    {
        const auto stored = juce::ValueTree::fromXml (xml);
        juce::ValueTree tree (ParameterLayout::treeType);
        copyEachPropertyOnce (stored, tree);

        for (const auto& storedChild : stored)
        {
            auto child = cleanCopy (storedChild);

            if (child.hasProperty (valueProperty))
                if (const auto* parameter = findParameter (processor, child.getProperty (idProperty).toString()))
                    sanitiseValue (child, *parameter);

            tree.appendChild (child, nullptr);
        }

        // A parameter the stored state does not mention is written in, so that the tree holds every
        // value (a PARAM without one would stay empty until the parameter next changes). It keeps the
        // value the processor has, unless the state was saved before the parameter existed: then
        // it takes what such states meant. A state that names a parameter presets leave alone (every
        // whole state names the view) was saved whole; a preset's state names none of them and keeps
        // those it does not set.
        savedWhole = std::any_of (ParameterTable::rows().begin(), ParameterTable::rows().end(), [&tree] (const auto& row)
                                  { return ! row.setByPresets && tree.getChildWithProperty (idProperty, row.id).isValid(); });

        for (const auto* parameter : processor.getParameters())
        {
            const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr || tree.getChildWithProperty (idProperty, ranged->getParameterID()).isValid())
                continue;

            const auto* row = ParameterTable::find (ranged->getParameterID());
            const auto fromOlderState = row != nullptr && row->inOlderStates.has_value() && (row->setByPresets || savedWhole);

            juce::ValueTree child (paramType);
            child.setProperty (idProperty, ranged->getParameterID(), nullptr);
            child.setProperty (valueProperty, fromOlderState ? *row->inOlderStates : ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }

        return tree;
    }
} // namespace

std::optional<float> finiteNumber (const juce::var& stored)
{
    if (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool())
    {
        const auto result = static_cast<float> (static_cast<double> (stored));
        return std::isfinite (result) ? std::optional<float> (result) : std::nullopt;
    }

    const auto text = stored.toString().trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
        return {};

    const auto result = text.getFloatValue();
    return std::isfinite (result) ? std::optional<float> (result) : std::nullopt;
}

juce::String notAState()
{
    return "is not a saved " + ParameterLayout::treeType.toString() + " state";
}

LoadedState loadState (const void* data, size_t sizeInBytes, const juce::AudioProcessor& processor, ShortBlocks shortBlocks)
{
    const auto declared = declaredTextLength (data, sizeInBytes);
    const auto available = static_cast<juce::int64> (sizeInBytes) - 8;

    if (shortBlocks == ShortBlocks::refuse && declared >= 0 && declared > available)
        return { {}, "is damaged: its header promises " + juce::String (declared) + " bytes of state but it holds " + juce::String (available) };

    const auto xml = readXml (data, static_cast<int> (juce::jmin (sizeInBytes, static_cast<size_t> (std::numeric_limits<int>::max()))));

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (ParameterLayout::treeType.toString()))
        return { {}, notAState() };

    LoadedState loaded;
    loaded.tree = fromXml (*xml, processor, loaded.savedWhole);
    return loaded;
}
} // namespace PluginState
