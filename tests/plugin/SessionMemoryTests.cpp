// The session's memory of its preset and A/B slot, as the state keeps it.

#include "plugin/PluginState.h"
#include "plugin/SessionMemory.h"
#include "tests/TestHelpers.h"

using namespace testing_helpers;

namespace
{
const auto unicodeName = juce::String::fromUTF8 ("Bus Glue \xc3\xbcnd Tape");

SessionMemory::Memory fullMemory()
{
    SessionMemory::Memory memory;
    memory.preset = { unicodeName, { { Params::ID_SATURATION, 0.35f }, { Params::ID_MIX, 0.5f }, { Params::ID_LOW_PASS_FREQ, 9000.0f } } };
    memory.slotBInUse = true;
    memory.other = SessionMemory::Slot { { { Params::ID_SATURATION, 0.8f }, { Params::ID_TONE, -3.0f }, { Params::ID_SATURATION_MODE, 2.0f } },
                                         { "Fuzz Box", { { Params::ID_SATURATION, 0.9f } } } };
    return memory;
}

juce::MemoryBlock saved (VelmorSaturatorAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (VelmorSaturatorAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

void setBusy (VelmorSaturatorAudioProcessor& processor)
{
    setParameter (processor.apvts, Params::ID_SATURATION, 0.1f);
    setParameter (processor.apvts, Params::ID_MIX, 0.7f);
    setParameter (processor.apvts, Params::ID_MORE_CONTROL, 0.0f);
    setParameter (processor.apvts, Params::ID_QUALITY, 1.0f);
}
} // namespace

// Nothing remembered, nothing written: a state as it was saved without the memory (what
// State.SavedBytesAreThoseOfEarlierBuilds holds to earlier builds' bytes), and no preset named.
TEST (SessionMemory, AStateWithoutItIsSavedAsWithoutTheMemoryAndNamesNoPreset)
{
    juce::MemoryBlock earlier;
    ASSERT_TRUE (juce::File (ORLANT_STATE_FIXTURES).getChildFile ("with-quality-busy.state").loadFileAsData (earlier));

    VelmorSaturatorAudioProcessor processor;
    EXPECT_TRUE (processor.getSessionMemory() == SessionMemory::Memory {});
    restore (processor, earlier);
    EXPECT_TRUE (processor.getSessionMemory() == SessionMemory::Memory {});

    const auto withoutMemory = saved (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (withoutMemory.getData(), static_cast<int> (withoutMemory.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0);
    EXPECT_EQ (xml->getNumChildElements(), static_cast<int> (processor.getParameters().size()));
    EXPECT_EQ (processor.getStateWith ({}), withoutMemory);

    // Forgetting everything gives those bytes back.
    processor.setSessionMemory (fullMemory());
    EXPECT_NE (saved (processor), withoutMemory);
    processor.setSessionMemory ({});
    EXPECT_EQ (saved (processor), withoutMemory);
}

TEST (SessionMemory, ComesBackWithTheStateInAnotherInstanceAndIsSavedAgainAsItWas)
{
    VelmorSaturatorAudioProcessor source;
    setBusy (source);
    const auto versionBefore = source.getSessionMemoryVersion();
    source.setSessionMemory (fullMemory());
    EXPECT_NE (source.getSessionMemoryVersion(), versionBefore);
    EXPECT_TRUE (source.getSessionMemory() == fullMemory());

    const auto block = saved (source);
    VelmorSaturatorAudioProcessor restored;
    const auto restoredBefore = restored.getSessionMemoryVersion();
    restore (restored, block);
    EXPECT_NE (restored.getSessionMemoryVersion(), restoredBefore);
    EXPECT_TRUE (restored.getSessionMemory() == fullMemory());
    EXPECT_EQ (snapshot (restored), snapshot (source));
    EXPECT_EQ (saved (restored), block);

    // The memory is attributes and children of the root that carry no "id".
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("preset"), unicodeName);
    EXPECT_EQ (xml->getStringAttribute ("abSlot"), "B");
    int params = 0;

    for (const auto* child : xml->getChildIterator())
    {
        if (child->hasTagName ("PARAM"))
            ++params;
        else
            EXPECT_FALSE (child->hasAttribute ("id")) << child->getTagName();
    }

    EXPECT_EQ (params, static_cast<int> (source.getParameters().size()));
    EXPECT_NE (xml->getChildByName ("PRESET"), nullptr);
    EXPECT_NE (xml->getChildByName ("AB_SLOT"), nullptr);
}

// An earlier build loads a state as JUCE does, takes each parameter from the root's child with its
// "id", and keeps what else the root holds: the memory changes no value it plays, even where it
// holds other values for the same parameters, and is written back as it came.
TEST (SessionMemory, EarlierBuildsPlayTheParametersAndPassOverTheRest)
{
    VelmorSaturatorAudioProcessor source;
    setBusy (source);
    const auto plain = saved (source);
    source.setSessionMemory (fullMemory());
    const auto withMemory = saved (source);

    // JUCE's own reading, the same for both: the memory's values of saturation (0.35, 0.8, 0.9)
    // never reach the parameter, which plays 0.1.
    for (const auto* block : { &plain, &withMemory })
    {
        VelmorSaturatorAudioProcessor earlier;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block->getData(), static_cast<int> (block->getSize()));
        ASSERT_NE (xml, nullptr);
        earlier.apvts.replaceState (juce::ValueTree::fromXml (*xml));
        EXPECT_EQ (snapshot (earlier), snapshot (source));
        EXPECT_FLOAT_EQ (getParameter (earlier.apvts, Params::ID_SATURATION), 0.1f);

        juce::MemoryBlock again;
        juce::AudioProcessor::copyXmlToBinary (*earlier.apvts.copyState().createXml(), again);
        EXPECT_EQ (again, *block);
    }

    // The loader of this build's state checks takes the same values from both.
    for (const auto* block : { &plain, &withMemory })
    {
        VelmorSaturatorAudioProcessor restored;
        restore (restored, *block);
        EXPECT_EQ (snapshot (restored), snapshot (source));
    }
}

// What is read back is what could have been written: known parameters presets set, finite
// numbers in range, names fit for a menu, "B" or nothing.
TEST (SessionMemory, ReadsBackOnlyWhatItCouldHaveWritten)
{
    juce::ValueTree state ("ORLANT");
    state.setProperty ("preset", "Tape", nullptr);
    state.setProperty ("abSlot", "b", nullptr);

    juce::ValueTree values ("PRESET");
    values.setProperty (Params::ID_SATURATION, "nan", nullptr);
    values.setProperty (Params::ID_MIX, 7.5, nullptr);
    values.setProperty (Params::ID_OUTPUT, "-99", nullptr);
    values.setProperty (Params::ID_TONE, "1e999", nullptr);
    values.setProperty (Params::ID_QUALITY, 1, nullptr);
    values.setProperty (Params::ID_MORE_CONTROL, 0, nullptr);
    values.setProperty ("notAParameter", 0.5, nullptr);
    values.setProperty (Params::ID_WIDTH, "1.5 wide", nullptr);
    values.setProperty (Params::ID_ANALOG, "0.25", nullptr);
    state.appendChild (values, nullptr);

    auto read = SessionMemory::read (state);
    EXPECT_EQ (read.preset.name, "Tape");
    EXPECT_FALSE (read.slotBInUse);
    EXPECT_FALSE (read.other.has_value());
    EXPECT_EQ (read.preset.values, (SessionMemory::Values { { Params::ID_MIX, 1.0f }, { Params::ID_OUTPUT, -24.0f }, { Params::ID_ANALOG, 0.25f } }));

    for (const auto& name : { juce::String ("two\nlines"), juce::String ("tab\there"), juce::String ("   "), juce::String(), juce::String::repeatedString ("x", 256) })
    {
        state.setProperty ("preset", name, nullptr);
        EXPECT_TRUE (SessionMemory::read (state).preset == SessionMemory::Preset {}) << name.substring (0, 20);
    }

    state.setProperty ("preset", juce::String::repeatedString ("x", 255), nullptr);
    EXPECT_EQ (SessionMemory::read (state).preset.name.length(), 255);
}

// A preset's state, from a host's preset menu, sets the sound and its own name and leaves the
// A/B slot not in use where it was, as it leaves the view and the quality; a whole state brings
// its own.
TEST (SessionMemory, APresetStateKeepsTheOtherSlotAndAWholeStateBringsItsOwn)
{
    VelmorSaturatorAudioProcessor processor;
    setBusy (processor);
    processor.setSessionMemory (fullMemory());

    juce::XmlElement preset ("ORLANT");
    preset.setAttribute ("preset", "Warm Drive");
    preset.createNewChildElement ("PARAM")->setAttribute ("id", Params::ID_MIX);
    preset.getChildByName ("PARAM")->setAttribute ("value", 0.25);
    restore (processor, blockOf (preset));

    const auto afterPreset = processor.getSessionMemory();
    EXPECT_EQ (afterPreset.preset.name, "Warm Drive");
    EXPECT_TRUE (afterPreset.slotBInUse);
    EXPECT_TRUE (afterPreset.other == fullMemory().other);
    EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_MIX), 0.25f);
    EXPECT_FLOAT_EQ (getParameter (processor.apvts, Params::ID_QUALITY), 1.0f);

    VelmorSaturatorAudioProcessor fresh;
    restore (processor, saved (fresh));
    EXPECT_TRUE (processor.getSessionMemory() == SessionMemory::Memory {});
}

// The fullest memory keeps a state far inside the loader's bounds.
TEST (SessionMemory, TheFullestMemoryStaysFarInsideTheStateBounds)
{
    VelmorSaturatorAudioProcessor processor;
    auto memory = fullMemory();
    memory.preset.name = juce::String::repeatedString ("n", SessionMemory::maxNameBytes);
    memory.other->preset.name = memory.preset.name;

    for (auto* values : { &memory.preset.values, &memory.other->sound, &memory.other->preset.values })
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                (*values)[ranged->getParameterID()] = ranged->convertFrom0to1 (0.123456f);

    processor.setSessionMemory (memory);
    const auto block = saved (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);

    std::function<int (const juce::XmlElement&)> count = [&count] (const juce::XmlElement& element)
    {
        auto total = 1;

        for (const auto* child : element.getChildIterator())
            total += count (*child);

        return total;
    };

    EXPECT_LT (count (*xml), PluginState::maxElements / 4);
    EXPECT_LT (block.getSize(), 4096u);

    VelmorSaturatorAudioProcessor restored;
    restore (restored, block);
    EXPECT_EQ (restored.getSessionMemory().preset.name, memory.preset.name);
}
