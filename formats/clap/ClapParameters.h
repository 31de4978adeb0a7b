#pragma once

#include "plugin/ParameterTable.h"

#include <clap/events.h>
#include <clap/ext/params.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>
#include <vector>

// The processor's parameters as CLAP parameters: ids, info, plain values, texts, and the values a
// host sends. What each is (its kind, range, flags and text with its unit) comes from the table of
// parameters; its value from the processor.
//
// Ids: a parameter's CLAP id is the 31-bit hash of its string ID, the number JUCE's VST3 wrapper
// gives the same parameter. The string IDs are fixed for ever by the saved state, so the ids are
// too, whatever the order or number of parameters; and a session's VST3 and CLAP automation name
// a parameter by the same number.
//
// Values: the host sees plain values (Hz, dB, the choice index) over the parameter's own range.
// A stepped value is cut to a whole number as CLAP defines it (a cast, so 2.9 is 2); values that
// are not finite are ignored.
class ClapParameters
{
public:
    explicit ClapParameters (juce::AudioProcessor& processorToUse);

    static clap_id idFor (const juce::String& parameterID) noexcept;

    uint32_t count() const noexcept { return static_cast<uint32_t> (entries.size()); }
    bool getInfo (uint32_t index, clap_param_info_t& info) const noexcept;
    bool getValue (clap_id id, double& value) const noexcept;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const noexcept;
    bool textToValue (clap_id id, const char* display, double& value) const noexcept;

    // Sets a parameter from a CLAP_EVENT_PARAM_VALUE; other events are not ours and pass.
    void apply (const clap_event_header_t& event) const noexcept;

    // Tells every parameter's listeners the value it already holds, on the main thread. JUCE 8's
    // listener lists make room for their own bookkeeping the first time they are called, which
    // would otherwise be on the audio thread, with the host's first automation. Called after the
    // processor is prepared and after an editor (which may bring listeners of its own) is made.
    void prepareListeners() const;

    // The parameter, and its id, that the processor numbers processorIndex.
    const juce::RangedAudioParameter* parameterAt (int processorIndex) const noexcept;
    clap_id idAt (int processorIndex) const noexcept;
    static double plainValue (const juce::RangedAudioParameter& parameter, float normalised) noexcept;

    // While one lives on a thread, the parameter changes made there come from the host (its
    // events, a flush, a state it loads) and are not told back to it. Two slots: the audio side
    // (process, and flush while active) and the main side (state, flush while inactive) can
    // overlap.
    enum class Side
    {
        audio,
        main
    };

    class ScopedHostChange
    {
    public:
        ScopedHostChange (const ClapParameters& owner, Side side) noexcept;
        ~ScopedHostChange();

    private:
        std::atomic<std::thread::id>& slot;
        const std::thread::id previous;
    };

    bool isHostChangeOnThisThread() const noexcept;

private:
    struct Entry
    {
        juce::RangedAudioParameter* parameter;
        const ParameterTable::Row* row;
        clap_id id;
        bool stepped;
    };

    const Entry* find (clap_id id, void* cookie = nullptr) const noexcept;
    const Entry* entryAt (int processorIndex) const noexcept;
    float normalisedFor (const Entry& entry, double plain) const noexcept;

    std::vector<Entry> entries; // host order
    std::vector<int> hostIndexByProcessorIndex;
    mutable std::atomic<std::thread::id> hostWriters[2];

    JUCE_DECLARE_NON_COPYABLE (ClapParameters)
};
