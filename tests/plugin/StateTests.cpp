/*
 * Writes plugin states, loads them into fresh processors and compares parameter values, and at
 * times bytes, before and after. Most tests move the processor off its defaults with
 * setNonDefaults, take a snapshot where nothing may change, then load a block and look at what the
 * parameters hold. Blocks come from a processor's own getStateInformation, from fixture files, or
 * from XML text that blockFromXml wraps in JUCE's binary header. States built to overload the
 * parser are loaded through restoreOnSmallStack, on a thread of their own. The last test calls
 * PluginState::loadState directly and checks that setStateInformation agrees with it.
 */
#include "plugin/ParameterTable.h"
#include "plugin/PluginState.h"
#include "tests/TestHelpers.h"
#include "tests/plugin/StateCases.h"
#include "tests/plugin/StateFixtures.h"

using namespace testing_helpers;

namespace
{
// Tests rely on these exact numbers: quality, auto gain and channel mode are not 0 here, so a load
// that must bring them to 0 has something to change, and tone -4.25 and view 0 are expected again
// where a state leaves them out.
const std::pair<juce::String, float> nonDefaults[] {
    { Params::ID_SATURATION, 0.42f },
    { Params::ID_ODD_EVEN_MIX, 0.77f },
    { Params::ID_SATURATION_MODE, 3.0f },
    { Params::ID_LOW_PASS_FREQ, 8123.4f },
    { Params::ID_HI_PASS_FREQ, 95.5f },
    { Params::ID_MIX, 0.61f },
    { Params::ID_MORE_CONTROL, 0.0f },
    { Params::ID_TONE, -4.25f },
    { Params::ID_WIDTH, 1.37f },
    { Params::ID_ANALOG, 0.8f },
    { Params::ID_OUTPUT, -7.5f },
    { Params::ID_QUALITY, 1.0f },
    { Params::ID_AUTO_GAIN, 1.0f },
    { Params::ID_CHANNEL_MODE, 2.0f },
};

// Call this before taking a snapshot or loading. On a processor still at its defaults, a load that
// did nothing and a load that reset everything would look the same.
void setNonDefaults (VelmorSaturatorAudioProcessor& processor)
{
    for (const auto& [id, value] : nonDefaults)
        setParameter (processor.apvts, id, value);
}

// Builds the layout JUCE uses for XML states: four magic bytes, four length bytes, the UTF-8 text
// and a closing zero. A text of 100 bytes gives a block of 109.
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto utf8 = xmlText.toUTF8();
    // sizeInBytes counts the terminating zero and the header's length does not, so one is taken
    // off here and added back when the text is appended.
    const auto length = static_cast<juce::uint32> (utf8.sizeInBytes() - 1);
    // Both header words are little-endian in the block whatever the machine, hence the swap on
    // big-endian ones.
    const juce::uint32 header[] { juce::ByteOrder::swapIfBigEndian (0x21324356u), juce::ByteOrder::swapIfBigEndian (length) };
    block.append (header, sizeof (header));
    block.append (utf8.getAddress(), length + 1);
    return block;
}

// The params text goes in unescaped, so callers pass finished XML elements, or broken ones on
// purpose.
juce::String stateXml (const juce::String& root, const juce::String& params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + ">" + params + "</" + root + ">";
}
} // namespace

TEST (State, RoundTripRestoresEveryValue)
{
    VelmorSaturatorAudioProcessor source;
    setNonDefaults (source);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    VelmorSaturatorAudioProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    // The comparison is exact, so a value that lost precision on its way through the XML text
    // would fail.
    EXPECT_EQ (snapshot (restored), snapshot (source));
    // Equal snapshots would also result if the source had never left its defaults; the view, set
    // to 0 and on by default, shows that a real change travelled.
    EXPECT_FALSE (restored.apvts.getRawParameterValue (Params::ID_MORE_CONTROL)->load() > 0.5f);
}

TEST (State, BlockLayoutIsJucesXmlHeaderWithOrlantRoot)
{
    VelmorSaturatorAudioProcessor processor;
    setNonDefaults (processor);
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The nine bytes that the length leaves out are the eight of the header and the zero at the
    // end.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (block.getSize() - 9));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ORLANT");
    EXPECT_EQ (xml->getNumChildElements(), ParameterTable::count);

    for (const auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");

    const auto* mode = xml->getChildByAttribute ("id", "saturationMode");
    ASSERT_NE (mode, nullptr);
    // A mode is a whole index and survives exactly. The frequency below is held as a float, which
    // cannot represent 8123.4 exactly, so it gets a tolerance.
    EXPECT_EQ (mode->getDoubleAttribute ("value"), 3.0);
    EXPECT_NEAR (xml->getChildByAttribute ("id", "lowPassFreq")->getDoubleAttribute ("value"), 8123.4, 0.01);
}

TEST (State, MalformedBlocksChangeNothing)
{
    VelmorSaturatorAudioProcessor good;
    juce::MemoryBlock valid;
    good.getStateInformation (valid);

    // The magic's lowest byte comes first, so this turns 0x56 into 0x47 and leaves the length and
    // the text as they were.
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x11;

    // Returns a copy of the valid block with bytes 4 to 7 replaced, so the length is the one thing
    // wrong with it. A length of -5 is stored as 0xfffffffb, which a reader taking it as unsigned
    // would see as a huge size.
    const auto withLength = [&valid] (juce::int32 length)
    {
        auto copy = valid;
        const auto raw = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (length));
        copy.copyFrom (&raw, 4, 4);
        return copy;
    };

    auto cutShort = valid;
    // The header still claims the full length while the text stops halfway, so the XML has no
    // closing root tag. A length that is too long with the text whole is a different case and
    // loads, as a later test shows.
    cutShort.setSize (valid.getSize() / 2);

    // The eight-byte block is a header with no text after it. The last case is well-formed XML
    // with a known parameter id, so the root's name is the sole reason to refuse it.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (-5) },
        { "cut-off xml", cutShort },
        { "not xml", blockFromXml ("this is not xml at all") },
        { "other root", blockFromXml (stateXml ("OTHERPLUGIN", "<PARAM id=\"mix\" value=\"0.1\"/>")) },
    };

    for (const auto& [name, block] : cases)
    {
        // A new processor for each case keeps a change made by one block from being taken for the
        // next one's starting point.
        VelmorSaturatorAudioProcessor processor;
        setNonDefaults (processor);
        const auto before = snapshot (processor);

        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (snapshot (processor), before) << name;
    }
}

TEST (State, RootTagIsMatchedWithoutRegardToCase)
{
    VelmorSaturatorAudioProcessor processor;
    // The saved blocks elsewhere have the root in capitals; this one is in small letters, and both
    // values differ from what a fresh processor holds for the view or what the test expects
    // without a load.
    const auto block = blockFromXml (stateXml ("orlant", "<PARAM id=\"mix\" value=\"0.25\"/><PARAM id=\"moreControl\" value=\"0\"/>"));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_MIX), 0.25f);
    EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_MORE_CONTROL), 0.0f);

    // What is written back carries the tree's own tag again.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ORLANT");
}

TEST (State, ParametersMissingFromAStateKeepTheirValueAndAreSavedWithIt)
{
    VelmorSaturatorAudioProcessor processor;
    // Tone is moved off its default first, so that keeping the value can be told from resetting
    // it.
    setParameter (processor.apvts, Params::ID_TONE, 4.5f);
    const auto block = blockFromXml (stateXml ("ORLANT", "<PARAM id=\"mix\" value=\"0.25\"/>"));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_MIX), 0.25f);
    EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_TONE), 4.5f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    // The state loaded had one entry, yet the next save must hold one for each row of the table,
    // with a value in each, or the kept tone would be lost at the following load.
    EXPECT_EQ (xml->getNumChildElements(), ParameterTable::count);

    for (const auto* child : xml->getChildIterator())
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");

    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "tone")->getDoubleAttribute ("value"), 4.5);
}

// States saved before the quality existed (kept as the build of that time wrote them) play in
// standard, without auto gain and in Stereo, whatever the processor had, with every one of their own
// values.
TEST (State, StatesFromBeforeTheQualityPlayInStandard)
{
    for (const auto& saved : StateFixtures::fromBeforeTheQuality())
    {
        const auto& name = saved.name;
        // A fixture that cannot be read arrives with an empty map, and the value loop below would
        // then pass without comparing anything. This check ends the test instead.
        ASSERT_EQ (saved.values.size(), 11u) << name;
        EXPECT_EQ (saved.values.count (Params::ID_QUALITY), 0u) << name;

        VelmorSaturatorAudioProcessor processor;
        setNonDefaults (processor);
        processor.setStateInformation (saved.block.getData(), static_cast<int> (saved.block.getSize()));
        // setNonDefaults left these three at 1, 1 and 2, so finding 0 shows that the load reset
        // them and did not just leave them alone.
        EXPECT_EQ (getParameter (processor.apvts, Params::ID_QUALITY), 0.0f) << name;
        EXPECT_EQ (getParameter (processor.apvts, Params::ID_AUTO_GAIN), 0.0f) << name;
        EXPECT_EQ (getParameter (processor.apvts, Params::ID_CHANNEL_MODE), 0.0f) << name;

        for (const auto& [id, value] : saved.values)
            EXPECT_FLOAT_EQ (getParameter (processor.apvts, id), value) << name << " " << id;
    }
}

// A state saved now holds the bytes the build before the table of parameters saved for the same
// values (kept as it wrote them), but for the parameters added since, at their defaults; that state
// loads with them off and in Stereo, as it played.
TEST (State, SavedBytesAreThoseOfEarlierBuilds)
{
    juce::MemoryBlock earlier;
    ASSERT_TRUE (juce::File (ORLANT_STATE_FIXTURES).getChildFile ("with-quality-busy.state").loadFileAsData (earlier));
    const juce::String addedSince[] { Params::ID_AUTO_GAIN, Params::ID_CHANNEL_MODE };

    // Parses a block, takes out the entries for the added parameters and writes it again. The
    // header is written anew too, so its length fits the shorter text and the result can be
    // compared with the old file byte for byte. A block that does not parse gives an empty result.
    const auto withoutTheAdded = [&addedSince] (const juce::MemoryBlock& block)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        juce::MemoryBlock result;

        if (xml == nullptr)
            return result;

        for (const auto& id : addedSince)
            xml->removeChildElement (xml->getChildByAttribute ("id", id), true);

        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    };

    VelmorSaturatorAudioProcessor processor;
    setNonDefaults (processor);

    // getDefaultValue and setValueNotifyingHost both work in the 0 to 1 range, so the default
    // passes straight through with no conversion.
    for (const auto& id : addedSince)
        processor.apvts.getParameter (id)->setValueNotifyingHost (processor.apvts.getParameter (id)->getDefaultValue());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (withoutTheAdded (saved), earlier);

    // This processor starts with auto gain on and channel mode 2, which the earlier state does not
    // mention. It must end up equal to the one above, where both were put back to their defaults.
    VelmorSaturatorAudioProcessor loaded;
    setNonDefaults (loaded);
    loaded.setStateInformation (earlier.getData(), static_cast<int> (earlier.getSize()));
    EXPECT_EQ (snapshot (loaded), snapshot (processor));
    juce::MemoryBlock again;
    loaded.getStateInformation (again);
    EXPECT_EQ (withoutTheAdded (again), earlier);
}

// The one rule for a parameter a state does not hold: it keeps its value, unless the state was
// saved before the parameter existed. A whole state (it names the view) without the quality was
// saved before the quality and plays in Standard; a preset's state names neither the view nor the
// quality and leaves both as they are.
TEST (State, AParameterAStateDoesNotHoldFollowsOneRule)
{
    const juce::String sound = "<PARAM id=\"mix\" value=\"0.25\"/>";
    const juce::String view = "<PARAM id=\"moreControl\" value=\"0.0\"/>";

    // quality, view and tone are the values expected after the load. Starting from quality 1, the
    // first case drops to 0 because the view is named and the quality is not, the second keeps 1,
    // and the third reads 0 from its own entry. Tone is in none of them and stays at -4.25, even
    // for a whole state.
    const struct
    {
        const char* name;
        juce::String params;
        float quality, view, tone;
    } cases[] {
        { "a whole state from before the quality", sound + view, 0.0f, 0.0f, -4.25f },
        { "a preset's state", sound, 1.0f, 0.0f, -4.25f },
        { "a state with the quality", sound + "<PARAM id=\"quality\" value=\"0\"/>", 0.0f, 0.0f, -4.25f },
    };

    for (const auto& c : cases)
    {
        VelmorSaturatorAudioProcessor processor;
        setNonDefaults (processor);
        const auto block = blockFromXml (stateXml ("ORLANT", c.params));
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_MIX), 0.25f) << c.name;
        EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_QUALITY), c.quality) << c.name;
        EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_MORE_CONTROL), c.view) << c.name;
        EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_TONE), c.tone) << c.name;
    }
}

TEST (State, LengthLongerThanTheDataIsCutToTheData)
{
    VelmorSaturatorAudioProcessor processor;
    auto block = blockFromXml (stateXml ("ORLANT", "<PARAM id=\"tone\" value=\"5\"/>"));
    // The header now claims 100000 bytes, far more than the block holds. The text itself is
    // complete, so reading just what is there still gives a whole document.
    const auto raw = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (100000));
    block.copyFrom (&raw, 4, 4);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_TONE), 5.0f);
}

TEST (State, UnusableValuesNeverReachTheParameters)
{
    // Two rules meet here. Text that is no finite number gives a fixed value for that parameter:
    // width becomes 1, not the 1.37 set before nor the 0 that a plain number parse makes of
    // "garbage". A finite number outside the range goes to the nearest end, so mix 7.5 becomes 1
    // and mode 12 becomes 4.
    const struct
    {
        const char* id;
        const char* stored;
        float expected;
    } cases[] {
        { "saturation", "nan", 0.0f },
        { "oddEvenMix", "inf", 0.0f },
        { "tone", "-inf", 0.0f },
        { "width", "garbage", 1.0f },
        { "analog", "", 0.15f },
        { "mix", "7.5", 1.0f },
        { "output", "-1e30", -24.0f },
        { "lowPassFreq", "1e9", 20000.0f },
        { "hiPassFreq", "-3", 20.0f },
        { "saturationMode", "12", 4.0f },
        { "moreControl", "NaN", 1.0f },
    };

    // The bad values go into a single state, so one unusable entry must not stop the entries after
    // it from being read.
    juce::String params;
    for (const auto& c : cases)
        params << "<PARAM id=\"" << c.id << "\" value=\"" << c.stored << "\"/>";

    VelmorSaturatorAudioProcessor processor;
    setNonDefaults (processor);
    const auto block = blockFromXml (stateXml ("ORLANT", params));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    for (const auto& c : cases)
    {
        const auto value = getParameter (processor.apvts, c.id);
        EXPECT_TRUE (std::isfinite (value)) << c.id;
        EXPECT_FLOAT_EQ (value, c.expected) << c.id << " stored as '" << c.stored << "'";
    }

    // The engine runs on the restored values without producing anything non-finite.
    Host host;
    // The state is restored before prepare, so the engine is set up with these values from the
    // start and does not move to them while running.
    host.processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    host.prepare();
    auto buffer = makeNoise (2, 2048, 0.5f);
    host.render (buffer);
    EXPECT_TRUE (allFinite (buffer));
}

namespace
{
// Joins the pieces in a std::string reserved to its final size, because appending to a
// juce::String looks for its end each time and would be slow at 100000 pieces. times must not be
// negative: cast to size_t, it would ask for an enormous reserve.
juce::String repeated (const juce::String& text, int times)
{
    const auto piece = text.toStdString();
    std::string result;
    result.reserve (piece.size() * static_cast<size_t> (times));

    for (int i = 0; i < times; ++i)
        result += piece;

    return juce::String (result);
}

// Gives depth elements, each inside the one before: a depth of 2 is "<a><a></a></a>". A parser
// that recurses needs one more level of stack for each.
juce::String nested (int depth)
{
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}

// Restores a state on a thread with a small stack, as hosts' worker threads have.
void restoreOnSmallStack (VelmorSaturatorAudioProcessor& processor, const juce::MemoryBlock& block, size_t stackBytes)
{
    // Holds references to the processor and the block, so both must outlive the thread. The
    // function below waits for the thread before it returns, and the caller reads the parameters
    // after that.
    struct Restorer : public juce::Thread
    {
        Restorer (VelmorSaturatorAudioProcessor& p, const juce::MemoryBlock& b, size_t stack)
            : juce::Thread ("state restore", stack), processor (p), block (b) {}

        void run() override { processor.setStateInformation (block.getData(), static_cast<int> (block.getSize())); }

        VelmorSaturatorAudioProcessor& processor;
        const juce::MemoryBlock& block;
    };

    Restorer restorer (processor, block, stackBytes);
    // A failed assertion here leaves this helper and not the test that called it, so the caller
    // still goes on to its own checks. The wait is bounded at a minute, so a parser that never
    // ends shows up as a failure.
    ASSERT_TRUE (restorer.startThread());
    ASSERT_TRUE (restorer.waitForThreadToExit (60000));
}

// A host's worker thread. Sanitizer builds make every frame several times larger, so there the
// thread gets room in proportion.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORLANT_SANITIZED_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The features are tested in a nested condition because a preprocessor without __has_feature could
// not parse the call, even behind a defined() that is false.
#define ORLANT_SANITIZED_FRAMES 1
#endif
#endif

#ifdef ORLANT_SANITIZED_FRAMES
// Sixteen times the plain size, which makes 2 MiB.
constexpr size_t smallStack = 16 * 128 * 1024;
#else
constexpr size_t smallStack = 128 * 1024;
#endif
} // namespace

TEST (State, HostileStatesAreRefusedAndChangeNothing)
{
    // Mix is 0.61 before the load, so if even this one harmless entry were applied before the
    // refusal, the snapshot would differ.
    const juce::String mix ("<PARAM id=\"mix\" value=\"0.1\"/>");

    // The cases near the bounds miss by little: nested (maxElements) plus the root and the mix
    // entry makes two elements too many, and maxElements entries plus the root make one. The huge
    // attribute alone fills maxXmlBytes, and the tags around it push the text over.
    const std::pair<const char*, juce::String> cases[] {
        { "nested 50000 levels", stateXml ("ORLANT", mix + nested (50000)) },
        { "nested a little past the bound", stateXml ("ORLANT", mix + nested (PluginState::maxElements)) },
        { "huge attribute", "<ORLANT big=\"" + repeated ("x", PluginState::maxXmlBytes) + "\">" + mix + "</ORLANT>" },
        { "100000 PARAM entries", stateXml ("ORLANT", repeated (mix, 100000)) },
        { "PARAM entries past the bound", stateXml ("ORLANT", repeated (mix, PluginState::maxElements)) },
        { "entity from a DTD", "<!DOCTYPE ORLANT [<!ENTITY p '" + mix + "'>]><ORLANT>&p;</ORLANT>" },
        { "instruction before text", "<?xml version=\"1.0\"?><ORLANT>" + mix + "<?x?>y</ORLANT>" }, // the parser never ends
    };

    // Text that is not UTF-8: JUCE's parser reads an overlong "\xc0\xbc" as '<', which no
    // count of '<' bytes would see, and a lead byte at the end makes it read past the text.
    std::string overlong;

    // The literal is split because a hex escape takes in as many hex digits as follow, and the "a"
    // of the tag would become part of "\xbc".
    for (int i = 0; i < 50000; ++i)
        overlong += "\xc0\xbc"
                    "a>";

    // These stay std::string, as their bytes are not valid UTF-8 and have to reach the block
    // unchanged.
    const std::pair<const char*, std::string> raw[] {
        { "overlong '<' nesting", "<ORLANT>" + mix.toStdString() + overlong + "</ORLANT>" },
        { "lead byte at the end", "<ORLANT>" + mix.toStdString() + "<PARAM id=\"tone\" value=\"\xf0" },
    };

    std::vector<std::pair<juce::String, juce::MemoryBlock>> blocks;

    for (const auto& [name, xml] : cases)
        blocks.emplace_back (name, blockFromXml (xml));

    for (const auto& [name, bytes] : raw)
    {
        // Built by hand, without the closing zero that blockFromXml adds. The block then ends
        // right at the last text byte, so after the lead byte there is nothing left to read.
        juce::MemoryBlock block;
        const juce::uint32 header[] { juce::ByteOrder::swapIfBigEndian (0x21324356u),
                                      juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (bytes.size())) };
        block.append (header, sizeof (header));
        block.append (bytes.data(), bytes.size());
        blocks.emplace_back (name, block);
    }

    for (const auto& [name, block] : blocks)
    {
        VelmorSaturatorAudioProcessor processor;
        setNonDefaults (processor);
        const auto before = snapshot (processor);

        restoreOnSmallStack (processor, block, smallStack);
        EXPECT_EQ (snapshot (processor), before) << name;
    }
}

TEST (State, StatesUpToTheBoundsStillLoad)
{
    // Everything a state may hold at once: the most text, the most elements, nested as deep as
    // they can be; on a small stack the parser still has room to spare.
    const auto elements = PluginState::maxElements - 2;
    // The root and the PARAM are two elements and nested supplies the other maxElements - 2, so
    // the count lands exactly on the bound.
    const auto params = "<PARAM id=\"mix\" value=\"0.25\"/>" + nested (elements);
    const auto head = juce::String ("<ORLANT note=\"");
    const auto tail = "\">" + params + "</ORLANT>";
    // Each "x" is one byte in UTF-8, so filling the note with this many brings the whole text to
    // exactly maxXmlBytes.
    const auto padding = PluginState::maxXmlBytes - head.getNumBytesAsUTF8() - tail.getNumBytesAsUTF8();
    const auto block = blockFromXml (head + repeated ("x", static_cast<int> (padding)) + tail);
    // Confirms the sums above before anything is loaded; the nine extra bytes are the header and
    // the closing zero. A smaller block would pass without testing the bound.
    ASSERT_EQ (block.getSize(), static_cast<size_t> (PluginState::maxXmlBytes + 9));

    VelmorSaturatorAudioProcessor processor;
    restoreOnSmallStack (processor, block, smallStack);
    EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_MIX), 0.25f);
}

TEST (State, RepeatedAttributesAreReadAsTheyAreSavedAgain)
{
    // XML may repeat an attribute; the value played is the value saved.
    VelmorSaturatorAudioProcessor processor;
    // The first of the two values counts. If the second were carried into the save, the processor
    // restored from it would not get 0.2 and the snapshots would differ.
    const auto block = blockFromXml (stateXml ("ORLANT", "<PARAM id=\"mix\" value=\"0.2\" value=\"nan\"/>"));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_MIX), 0.2f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    VelmorSaturatorAudioProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (snapshot (restored), snapshot (processor));
}

TEST (State, OneLoaderDecidesWhatIsAState)
{
    using PluginState::ShortBlocks;

    for (const auto& c : StateCases::all())
    {
        VelmorSaturatorAudioProcessor processor;
        setNonDefaults (processor);
        const auto before = snapshot (processor);

        // The same block is tried in both ways of treating short blocks, each with its own
        // expected answer, as a case may be taken from a host and refused from a file.
        for (const auto& [shortBlocks, taken] : { std::pair { ShortBlocks::readWhatIsThere, c.takenFromHosts }, std::pair { ShortBlocks::refuse, c.takenFromFiles } })
        {
            const auto loaded = PluginState::loadState (c.block.getData(), c.block.getSize(), processor, shortBlocks);
            EXPECT_EQ (static_cast<bool> (loaded), taken) << c.name;

            // A refusal is one line that follows a file's name; a state taken has none.
            EXPECT_EQ (loaded.refusal.isEmpty(), taken) << c.name << ": " << loaded.refusal;
            EXPECT_TRUE (taken || (loaded.refusal.startsWith ("is ") && ! loaded.refusal.containsAnyOf ("\r\n"))) << c.name << ": " << loaded.refusal;

            if (loaded)
            {
                // The tree comes back with the type of the processor's own tree, so the caller
                // does not have to compare root names again.
                EXPECT_EQ (loaded.tree.getType(), processor.apvts.state.getType()) << c.name;
            }
        }

        // Loading alone changes nothing; the processor takes what the loader takes from a host.
        EXPECT_EQ (snapshot (processor), before) << c.name;
        processor.setStateInformation (c.block.getData(), static_cast<int> (c.block.getSize()));

        if (c.takenFromHosts)
        {
            // A case that is taken has to set mix to 0.25. It was 0.61 before, so a load and a
            // refusal cannot be confused.
            EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_MIX), 0.25f) << c.name;
        }
        else
        {
            EXPECT_EQ (snapshot (processor), before) << c.name;
        }
    }
}
