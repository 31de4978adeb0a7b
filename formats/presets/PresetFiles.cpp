/*
 * Builds preset files for VST3 and LV2 hosts from factory presets, and takes the state back out of
 * a VST3 one. The VST3 half writes header, state and chunk list in one pass, and its reader walks
 * the same layout backwards from the list, checking bounds as it goes. The LV2 half produces two
 * Turtle texts, a listing and the states, which share one head per preset so that both describe
 * the same resource. Nothing here touches the disk or keeps state between calls.
 */
#include "formats/presets/PresetFiles.h"

namespace PresetFiles
{
namespace
{
    // Id 4, version 4, class id 32 and list offset 8 bytes; the offset field therefore starts at
    // byte 40.
    constexpr size_t vst3HeaderSize = 48;
    constexpr size_t vst3ClassIdSize = 32;
    constexpr size_t vst3ListHeaderSize = 8;
    // Id 4, offset 8 and size 8 bytes, so within an entry the offset is at 4 and the size at 12.
    constexpr size_t vst3EntrySize = 20;

    void appendId (juce::MemoryOutputStream& out, const char* id)
    {
        out.write (id, 4);
    }

    // Does no bounds check: the caller must know that eight bytes exist at the offset.
    juce::int64 int64At (const juce::MemoryBlock& data, size_t offset)
    {
        return static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (data.getData()) + offset));
    }

    juce::int32 int32At (const juce::MemoryBlock& data, size_t offset)
    {
        return static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + offset));
    }

    bool idAt (const juce::MemoryBlock& data, size_t offset, const char* id)
    {
        return std::memcmp (static_cast<const char*> (data.getData()) + offset, id, 4) == 0;
    }

    // The class id as stored, with anything that is not a printable character shown as '?'.
    juce::String printableId (const juce::MemoryBlock& data)
    {
        // The class id follows the four id bytes and the four version bytes. The caller must have
        // checked that the data holds a full header.
        juce::String text;

        for (size_t i = 8; i < 8 + vst3ClassIdSize; ++i)
        {
            const auto c = static_cast<unsigned char> (data[i]);
            text << (c >= 0x20 && c < 0x7f ? juce::juce_wchar (c) : juce::juce_wchar ('?'));
        }

        return text;
    }

    juce::String turtleString (const juce::String& text)
    {
        // Backslashes are doubled first; the other way round, the ones added before quotes would
        // be doubled too and the quote would end the string early.
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::String slug (const juce::String& name)
    {
        return name.toLowerCase().replaceCharacter (' ', '-');
    }

    const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

    // Ends with a semicolon, so the caller must add at least one more property and the closing
    // dot.
    juce::String presetHead (const FactoryPresets::Preset& preset, const juce::String& pluginUri)
    {
        return "<" + Lv2::presetUri (pluginUri, preset) + ">\n" + "\ta pset:Preset ;\n" + "\tlv2:appliesTo <" + pluginUri + "> ;\n" + "\trdfs:label " + turtleString (preset.name) + " ;\n";
    }
} // namespace

juce::String fileName (const FactoryPresets::Preset& preset, const juce::String& extension)
{
    return preset.name + extension;
}

namespace Vst3
{
    juce::String componentClassId()
    {
        // JUCE's wrapper builds the component's id from two fixed words and the manufacturer and
        // plugin codes, each written out big-endian.
        return (juce::String ("ABCDEF019182FAEB") + juce::String::toHexString (static_cast<juce::uint32> (ORLANT_MANUFACTURER_CODE)).paddedLeft ('0', 8) + juce::String::toHexString (static_cast<juce::uint32> (ORLANT_PLUGIN_CODE)).paddedLeft ('0', 8))
            .toUpperCase();
    }

    juce::MemoryBlock write (const juce::MemoryBlock& componentState, const juce::String& classId)
    {
        // The write below takes 32 bytes whatever the text's length, so a shorter id would be read
        // past its end.
        jassert (classId.length() == static_cast<int> (vst3ClassIdSize));

        juce::MemoryBlock file;
        juce::MemoryOutputStream out (file, false);
        const auto componentSize = static_cast<juce::int64> (componentState.getSize());

        appendId (out, "VST3");
        out.writeInt (1);
        out.write (classId.toRawUTF8(), vst3ClassIdSize);
        // The list comes right after the state: for a state of 1000 bytes it starts at 1048, and
        // the file ends at 1048 + 8 + 20 = 1076.
        out.writeInt64 (static_cast<juce::int64> (vst3HeaderSize) + componentSize);
        out.write (componentState.getData(), componentState.getSize());

        appendId (out, "List");
        out.writeInt (1);
        appendId (out, "Comp");
        out.writeInt64 (static_cast<juce::int64> (vst3HeaderSize));
        out.writeInt64 (componentSize);
        // The stream may have grown the block beyond what was written; flushing trims it to the
        // real size before it is returned.
        out.flush();
        return file;
    }

    bool looksLikePreset (const juce::MemoryBlock& data)
    {
        return data.getSize() >= 4 && idAt (data, 0, "VST3");
    }

    juce::Result read (const juce::MemoryBlock& file, const juce::String& classId, juce::MemoryBlock& componentState)
    {
        // Emptied first, so a refused file never leaves an earlier state in the result.
        componentState.reset();
        const auto size = file.getSize();

        if (! looksLikePreset (file))
            return juce::Result::fail ("is not a VST3 preset");

        if (size < vst3HeaderSize)
            return juce::Result::fail ("is cut short: " + juce::String (size) + " bytes, less than a VST3 preset's header");

        if (! printableId (file).equalsIgnoreCase (classId))
            return juce::Result::fail ("is a preset for another plugin (class id " + printableId (file) + ")");

        // Offsets and sizes are checked against the real file before anything is read at them.
        const auto listOffset = int64At (file, 40);
        const auto fileSize = static_cast<juce::int64> (size);

        // The header's size is subtracted from the file's rather than added to the offset, which
        // could overflow on a damaged value.
        if (listOffset < static_cast<juce::int64> (vst3HeaderSize) || listOffset > fileSize - static_cast<juce::int64> (vst3ListHeaderSize))
            return juce::Result::fail ("is damaged: its chunk list at byte " + juce::String (listOffset) + " lies outside the file of " + juce::String (size) + " bytes (cut short?)");

        const auto listStart = static_cast<size_t> (listOffset);
        const auto count = int32At (file, listStart + 4);

        // The count is compared by division, so a huge one cannot overflow a product. In a file of
        // 1076 bytes with its list at 1048, 20 bytes remain after the list header, which allows
        // one entry.
        if (! idAt (file, listStart, "List") || count < 0 || static_cast<juce::int64> (count) > (fileSize - listOffset - static_cast<juce::int64> (vst3ListHeaderSize)) / static_cast<juce::int64> (vst3EntrySize))
            return juce::Result::fail ("is damaged: its chunk list does not fit the file of " + juce::String (size) + " bytes (cut short?)");

        for (juce::int32 i = 0; i < count; ++i)
        {
            const auto entry = listStart + vst3ListHeaderSize + static_cast<size_t> (i) * vst3EntrySize;

            // Other chunks are passed over without looking at their bounds; the first component
            // entry decides the result.
            if (! idAt (file, entry, "Comp"))
                continue;

            const auto offset = int64At (file, entry + 4);
            const auto length = int64At (file, entry + 12);

            // The order matters: once the offset is known to lie between 0 and the file size, the
            // subtraction cannot go negative or overflow.
            if (offset < 0 || length < 0 || offset > fileSize || length > fileSize - offset)
                return juce::Result::fail ("is damaged: its component state lies outside the file of " + juce::String (size) + " bytes");

            componentState.append (static_cast<const char*> (file.getData()) + offset, static_cast<size_t> (length));
            return juce::Result::ok();
        }

        return juce::Result::fail ("holds no component state");
    }
} // namespace Vst3

namespace Lv2
{
    juce::String presetUri (const juce::String& pluginUri, const FactoryPresets::Preset& preset)
    {
        // Manifest and presets file both get the URI from here, which lets a host match the two.
        // Names that differ only in case, or in space against hyphen, would collide.
        return pluginUri + "/presets/" + slug (preset.name);
    }

    juce::String stateKey (const juce::String& pluginUri)
    {
        return pluginUri + ":StateString";
    }

    juce::String manifestEntries (const std::vector<FactoryPresets::Preset>& presets, const juce::String& pluginUri)
    {
        juce::String text;
        text << manifestMarker << "\n"
             << prefixes;

        for (const auto& preset : presets)
            text << "\n"
                 << presetHead (preset, pluginUri) << "\trdfs:seeAlso <" << presetsFile << "> .\n";

        return text;
    }

    juce::String presetStates (const std::vector<FactoryPresets::Preset>& presets, const juce::String& pluginUri)
    {
        juce::String text (prefixes);

        for (const auto& preset : presets)
            text << "\n"
                 << presetHead (preset, pluginUri)
                 << "\trdfs:comment " << turtleString (preset.description) << " ;\n"
                 << "\tstate:state [\n"
                 << "\t\t<" << stateKey (pluginUri) << "> " << turtleString (FactoryPresets::toState (preset).toBase64Encoding()) << "\n"
                 << "\t] .\n";

        return text;
    }
} // namespace Lv2
} // namespace PresetFiles
