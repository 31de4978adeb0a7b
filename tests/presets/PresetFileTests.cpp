// The VST3 preset file: what the writer lays down and what the reader refuses.

#include "formats/presets/PresetFiles.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Checks the preset files byte by byte, for the VST3 container and for the text of the LV2
// presets. The VST3 tests take a real state from the first preset in the bank, wrap it with the
// writer, and then read it back whole, cut at each length, or with one field overwritten. The put
// helpers do that overwriting at fixed offsets, so a change to the layout must be carried into
// those offsets as well.
juce::MemoryBlock someState()
{
    return FactoryPresets::toState (PresetTestSupport::bank().front());
}

// The argument's type sets how many bytes are overwritten, so the four-byte entry count is passed
// as juce::uint32 { 2 } rather than a plain 2.
template <typename Integer>
void put (juce::MemoryBlock& data, size_t offset, Integer value)
{
    // The file's integers are little-endian, so the bytes are swapped on a big-endian machine
    // before they are copied.
    const auto stored = juce::ByteOrder::swapIfBigEndian (value);
    data.copyFrom (&stored, static_cast<int> (offset), sizeof (stored));
}

void putInt64 (juce::MemoryBlock& data, size_t offset, juce::int64 value)
{
    // The cast keeps the bit pattern, so -8 is stored as 0xFFFFFFFFFFFFFFF8 and a negative offset
    // can be written.
    put (data, offset, static_cast<juce::uint64> (value));
}
} // namespace

TEST (Vst3PresetFile, HoldsTheHeaderOneComponentChunkAndItsList)
{
    const auto state = someState();
    const auto classId = PresetFiles::Vst3::componentClassId();
    const auto file = PresetFiles::Vst3::write (state, classId);
    const auto* bytes = static_cast<const char*> (file.getData());

    // The header takes 48 bytes (4 id, 4 version, 32 class id, 8 list offset), the list's head 8
    // (id and count), and its one entry 20 (4 id, 8 offset, 8 size).
    ASSERT_EQ (file.getSize(), 48 + state.getSize() + 8 + 20);
    EXPECT_EQ (juce::String (bytes, 4), "VST3");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), 1u);
    EXPECT_EQ (juce::String (bytes + 8, 32), classId);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + 40), 48 + state.getSize());
    EXPECT_EQ (std::memcmp (bytes + 48, state.getData(), state.getSize()), 0);

    const auto* list = bytes + 48 + state.getSize();
    EXPECT_EQ (juce::String (list, 4), "List");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (list + 4), 1u);
    EXPECT_EQ (juce::String (list + 8, 4), "Comp");
    // The entry's offset counts from the start of the file, so the first chunk is at 48, not 0.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (list + 12), 48u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (list + 20), state.getSize());

    // The id of JUCE's component class for manufacturer "Zelk" and plugin "Orlt".
    EXPECT_EQ (classId, "ABCDEF019182FAEB5A656C6B4F726C74");

    juce::MemoryBlock read;
    EXPECT_TRUE (PresetFiles::Vst3::read (file, classId, read).wasOk());
    EXPECT_EQ (read, state);
    // The class id is hexadecimal text, and its case must not decide whether a preset matches.
    EXPECT_TRUE (PresetFiles::Vst3::read (file, classId.toLowerCase(), read).wasOk());
}

TEST (Vst3PresetFile, EveryCutIsRefusedWithAReason)
{
    const auto classId = PresetFiles::Vst3::componentClassId();
    const auto file = PresetFiles::Vst3::write (someState(), classId);

    // Starts with an empty file and stops one byte short of the whole, which would be read
    // successfully.
    for (size_t size = 0; size < file.getSize(); ++size)
    {
        // A new block each time, so the size check below shows that a refused read left nothing in
        // it.
        juce::MemoryBlock cut (file.getData(), size), read;
        const auto result = PresetFiles::Vst3::read (cut, classId, read);
        EXPECT_TRUE (result.failed()) << size;
        EXPECT_TRUE (result.getErrorMessage().contains ("cut short") || result.getErrorMessage() == "is not a VST3 preset") << size << ": " << result.getErrorMessage();
        EXPECT_EQ (read.getSize(), 0u);
    }
}

TEST (Vst3PresetFile, DamagedHeadersAndListsAreRefused)
{
    const auto classId = PresetFiles::Vst3::componentClassId();
    const auto good = PresetFiles::Vst3::write (someState(), classId);
    // The list is the last 28 bytes: its count is at listAt + 4, then the entry's id at + 8,
    // offset at + 12 and size at + 20.
    const auto listAt = good.getSize() - 28;

    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
        // A fragment that the error must contain, not the whole text.
        const char* message;
    };

    // Each case spoils one field of a good file. A newline over the class id's first letter must
    // show as "?BCDEF". A chunk as long as the file, starting at 48, ends 48 bytes past the end.
    // With the largest int64, offset plus size would overflow, so a bounds check that adds them
    // could let it through.
    const Case cases[] {
        { "other plugin", [] (auto& f)
          { f.copyFrom ("0123456789ABCDEF0123456789ABCDEF", 8, 32); },
          "is a preset for another plugin (class id 0123456789ABCDEF0123456789ABCDEF)" },
        { "unprintable id", [] (auto& f)
          { f[8] = '\n'; },
          "is a preset for another plugin (class id ?BCDEF" },
        { "other file", [] (auto& f)
          { f.copyFrom ("RIFF", 0, 4); },
          "is not a VST3 preset" },
        { "list past the end", [] (auto& f)
          { putInt64 (f, 40, static_cast<juce::int64> (f.getSize())); },
          "its chunk list at byte" },
        { "list before the data", [] (auto& f)
          { putInt64 (f, 40, 12); },
          "its chunk list at byte 12 lies outside" },
        { "list at a huge offset", [] (auto& f)
          { putInt64 (f, 40, std::numeric_limits<juce::int64>::max()); },
          "lies outside the file" },
        { "list at a negative offset", [] (auto& f)
          { putInt64 (f, 40, -8); },
          "lies outside the file" },
        { "no list id", [listAt] (auto& f)
          { f.copyFrom ("Lost", listAt, 4); },
          "its chunk list does not fit" },
        { "too many entries", [listAt] (auto& f)
          { put (f, listAt + 4, juce::uint32 { 2 }); },
          "its chunk list does not fit" },
        { "negative count", [listAt] (auto& f)
          { put (f, listAt + 4, juce::uint32 { 0x80000000 }); },
          "its chunk list does not fit" },
        { "chunk past the end", [listAt] (auto& f)
          { putInt64 (f, listAt + 20, static_cast<juce::int64> (f.getSize())); },
          "its component state lies outside" },
        { "chunk huge", [listAt] (auto& f)
          { putInt64 (f, listAt + 20, std::numeric_limits<juce::int64>::max()); },
          "its component state lies outside" },
        { "chunk at a negative offset", [listAt] (auto& f)
          { putInt64 (f, listAt + 12, -1); },
          "its component state lies outside" },
        { "controller state only", [listAt] (auto& f)
          { f.copyFrom ("Cont", listAt + 8, 4); },
          "holds no component state" },
    };

    for (const auto& c : cases)
    {
        // A fresh copy for each case, so that damage does not add up.
        auto file = good;
        c.damage (file);
        juce::MemoryBlock read;
        const auto result = PresetFiles::Vst3::read (file, classId, read);
        EXPECT_TRUE (result.failed()) << c.what;
        // The message opens with a verb, so it reads as a sentence after a file's name.
        EXPECT_TRUE (result.getErrorMessage().startsWith ("is ") || result.getErrorMessage().startsWith ("holds ")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << c.what << ": " << result.getErrorMessage();
        // Matters most for the unprintable id, whose newline would otherwise break the message in
        // two.
        EXPECT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n")) << c.what;
    }
}

TEST (Lv2PresetFiles, QuoteTextAndKeepTheMarkerFirst)
{
    auto preset = PresetTestSupport::bank().front();
    preset.description = "Says \"hi\" \\ there";
    const juce::String uri ("https://example.org/p");

    const auto manifest = PresetFiles::Lv2::manifestEntries ({ preset }, uri);
    EXPECT_TRUE (manifest.startsWith (PresetFiles::Lv2::manifestMarker + "\n"));
    EXPECT_TRUE (manifest.contains ("<https://example.org/p/presets/soft-clipper>\n\ta pset:Preset ;\n\tlv2:appliesTo <https://example.org/p> ;"));
    EXPECT_TRUE (manifest.contains ("rdfs:seeAlso <presets.ttl> ."));

    const auto states = PresetFiles::Lv2::presetStates ({ preset }, uri);
    EXPECT_TRUE (states.contains ("rdfs:comment \"Says \\\"hi\\\" \\\\ there\" ;"));
    EXPECT_TRUE (states.contains ("<https://example.org/p:StateString> \"" + FactoryPresets::toState (preset).toBase64Encoding() + "\""));
}
