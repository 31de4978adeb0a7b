#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <vector>

// Tells an LV2 host what each parameter holds, with one patch:Set per parameter on the plugin's
// notify port, the form hosts read for patch properties. Hosts keep their own copy of every
// property and only learn a value from such a message: JUCE's wrapper sends one when the plugin
// itself changes a value, so a host would otherwise start from nothing (and show 0), keep what it
// wrote even where the plugin stored a snapped value, and keep its old copy of every value a
// state restore left unchanged in the plugin.
//
// Reported: every parameter once after instantiation, after every state restore (which is also
// how hosts load presets) and whenever the host asks with a patch:Get; a parameter the host
// writes, once it is stored.
class ParameterReport
{
public:
    ParameterReport (juce::AudioProcessor& processor, const LV2_URID_Map& map, const juce::String& pluginUri);

    // Any thread: the next block reports every parameter.
    void reportAll() noexcept;

    // Audio thread, before the block: notes the host's patch:Set and patch:Get messages.
    void readHostMessages (const LV2_Atom_Sequence* control) noexcept;

    // Audio thread, after the block has been processed and JUCE's wrapper has written its own
    // messages: adds the reports that are due at the end of the sequence, as far as the
    // capacity the host gave the port allows; the rest wait for the next block.
    void write (LV2_Atom_Sequence& notify, uint32_t capacity) noexcept;

    // The bytes of one report: the event header, the object header, two keys and two values.
    static constexpr uint32_t bytesPerReport = 72;

private:
    int indexOf (LV2_URID property) const noexcept;

    struct Entry
    {
        juce::RangedAudioParameter* parameter;
        LV2_URID property;
    };

    std::vector<Entry> entries;
    std::atomic<juce::uint64> due { 0 };
    LV2_Atom_Forge forge {};
    LV2_URID objectType, blankType, sequenceType, setType, getType, propertyKey, valueKey, uridType;

    JUCE_DECLARE_NON_COPYABLE (ParameterReport)
};
