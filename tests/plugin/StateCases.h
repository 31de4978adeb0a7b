#pragma once

#include "plugin/PluginState.h"

#include <random>
#include <string>
#include <vector>

// State blocks for every way a state reaches the processor (a host's setStateInformation, the
// CLAP stream, the renderer's --state), with what each way must make of them. A block that is
// taken sets mix to 0.25, so that taking one shows.
namespace StateCases
{
struct Case
{
    const char* name;
    juce::MemoryBlock block;
    bool takenFromHosts; // read as far as it goes
    bool takenFromFiles; // must hold all its header promises
};

// The text in JUCE's binary XML layout, the header promising `promised` bytes (by default the
// text's own length), with the closing zero or without it.
inline juce::MemoryBlock binaryXml (const std::string& text, juce::int64 promised = -1, bool closingZero = true)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (static_cast<juce::uint32> (promised < 0 ? static_cast<juce::int64> (text.size()) : promised)));
    out.write (text.data(), text.size());

    if (closingZero)
        out.writeByte (0);

    return out.getMemoryBlock();
}

inline std::string repeated (const std::string& piece, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += piece;

    return result;
}

inline std::vector<Case> all()
{
    const std::string mix = "<PARAM id=\"mix\" value=\"0.25\"/>";
    const auto state = [&mix] (const std::string& root, const std::string& inside = {})
    { return "<" + root + ">" + mix + inside + "</" + root + ">"; };

    const auto whole = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + state ("ORLANT");
    const auto wholeBlock = binaryXml (whole);

    auto withTail = wholeBlock;
    withTail.append ("tail", 4);

    auto wrongMagic = wholeBlock;
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x11;

    std::mt19937 random (7);
    juce::MemoryBlock noise (3000);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char> (random());

    return {
        { "a whole state", wholeBlock, true, true },
        { "a root tag in other letters", binaryXml (state ("orlant")), true, true },
        { "no closing zero", binaryXml (whole, -1, false), true, true },
        { "bytes after the promised text", withTail, true, true },
        { "a header promising more than the block holds", binaryXml (whole, static_cast<juce::int64> (whole.size()) + 100), true, false },
        { "nothing", {}, false, false },
        { "the header alone", juce::MemoryBlock (wholeBlock.getData(), 8), false, false },
        { "a wrong magic number", wrongMagic, false, false },
        { "a length of 0", binaryXml (whole, 0), false, false },
        { "a length past 2 GB", binaryXml (whole, 0x80000005), false, false },
        { "the first half", juce::MemoryBlock (wholeBlock.getData(), wholeBlock.getSize() / 2), false, false },
        { "text that is not XML", binaryXml ("ORLANT mix=0.25"), false, false },
        { "another root tag", binaryXml (state ("OTHER")), false, false },
        { "a document type", binaryXml ("<!DOCTYPE ORLANT [<!ENTITY m '" + mix + "'>]><ORLANT>&m;</ORLANT>"), false, false },
        { "an instruction inside", binaryXml (state ("ORLANT", "<?x?>y")), false, false },
        { "bytes that are not UTF-8", binaryXml (state ("ORLANT", "<a b=\"\xff\xfe\"/>")), false, false },
        { "nesting past the bound", binaryXml (state ("ORLANT", repeated ("<a>", PluginState::maxElements) + repeated ("</a>", PluginState::maxElements))), false, false },
        { "text past the bound", binaryXml (state ("ORLANT", "<a b=\"" + std::string (PluginState::maxXmlBytes, 'x') + "\"/>")), false, false },
        { "random bytes", noise, false, false },
    };
}
} // namespace StateCases
