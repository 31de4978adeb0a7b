/*
 * Translates between the host's ids and plain values and JUCE's normalised 0 to 1 values. The
 * constructor builds the entry table once, in the order the host counts by, and later calls only
 * read it, which is what lets an entry's address serve as a cookie. Host values come in through
 * find and normalisedFor before they reach the parameter, and values go out through plainValue.
 * ScopedHostChange marks the current thread as the host's writer, so that code called back during
 * the change can recognise it with isHostChangeOnThisThread.
 */
#include "formats/clap/ClapParameters.h"

#include <cmath>
#include <cstring>

namespace
{
void copyText (const juce::String& text, char* destination, uint32_t size) noexcept
{
    if (destination == nullptr || size == 0)
        return;

    // Whole characters only: a cut never leaves half of a UTF-8 sequence.
    auto cut = text;

    // The comparison leaves room for the terminating zero, which the copy below includes. With a
    // size of 8, a text of 7 bytes fits whole, while one of 8 bytes loses its last character.
    while (cut.getNumBytesAsUTF8() >= size)
        cut = cut.dropLastCharacters (1);

    std::memcpy (destination, cut.toRawUTF8(), cut.getNumBytesAsUTF8() + 1);
}

bool isStepped (const juce::RangedAudioParameter& parameter) noexcept
{
    return parameter.isDiscrete() || parameter.isBoolean();
}
} // namespace

ClapParameters::ClapParameters (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    // Parameters that are not ranged keep -1 here and stay unknown to the host.
    hostIndexByProcessorIndex.resize (static_cast<size_t> (parameters.size()), -1);

    for (auto* parameter : parameters)
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // Read before the push_back, so it is the place the new entry is about to take. Three
            // parameters of which the second is not ranged give 0, -1, 1.
            hostIndexByProcessorIndex[static_cast<size_t> (parameter->getParameterIndex())] = static_cast<int> (entries.size());
            entries.push_back ({ ranged, idFor (ranged->getParameterID()), isStepped (*ranged) });
        }
    }

    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            jassert (entries[i].id != entries[j].id); // two string IDs with one hash: give one a new ID
}

clap_id ClapParameters::idFor (const juce::String& parameterID) noexcept
{
    // Clearing the top bit also keeps an id from ever equalling CLAP_INVALID_ID, which has all 32
    // bits set.
    return static_cast<clap_id> (parameterID.hashCode()) & 0x7fffffffu;
}

const ClapParameters::Entry* ClapParameters::find (clap_id id, void* cookie) const noexcept
{
    // A cookie is one we gave out, the address of an entry; anything else is looked up by id.
    const auto* fromCookie = static_cast<const Entry*> (cookie);

    // A null cookie falls outside the range and goes on to the search by id. A cookie inside it
    // decides alone, and the id is not compared.
    if (fromCookie >= entries.data() && fromCookie < entries.data() + entries.size())
        return fromCookie;

    for (const auto& entry : entries)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

bool ClapParameters::getInfo (uint32_t index, clap_param_info_t& info) const noexcept
{
    if (index >= entries.size())
        return false;

    const auto& entry = entries[index];
    const auto& parameter = *entry.parameter;
    const auto& range = parameter.getNormalisableRange();

    info = {};
    info.id = entry.id;
    info.flags = (parameter.isAutomatable() ? static_cast<clap_param_info_flags> (CLAP_PARAM_IS_AUTOMATABLE) : 0u) | (entry.stepped ? static_cast<clap_param_info_flags> (CLAP_PARAM_IS_STEPPED) : 0u);
    // The cast only satisfies CLAP's non-const field; find reads the entry back as const.
    info.cookie = const_cast<Entry*> (&entry);
    copyText (parameter.getName (CLAP_NAME_SIZE - 1), info.name, CLAP_NAME_SIZE);
    info.module[0] = '\0';
    info.min_value = range.start;
    info.max_value = range.end;
    // getDefaultValue is normalised, while the host expects the default on the same plain scale as
    // the limits above.
    info.default_value = parameter.convertFrom0to1 (parameter.getDefaultValue());
    return true;
}

double ClapParameters::plainValue (const juce::RangedAudioParameter& parameter, float normalised) noexcept
{
    return parameter.convertFrom0to1 (normalised);
}

bool ClapParameters::getValue (clap_id id, double& value) const noexcept
{
    const auto* entry = find (id);

    if (entry == nullptr)
        return false;

    value = plainValue (*entry->parameter, entry->parameter->getValue());
    return true;
}

// Callers reject values that are not finite first, as limiting would not make sense of a NaN. The
// limit comes before the cut: on a stepped linear range of 0 to 4, 2.9 becomes 2 and then 0.5, and
// 9 becomes 4 and then 1.
float ClapParameters::normalisedFor (const Entry& entry, double plain) const noexcept
{
    const auto& range = entry.parameter->getNormalisableRange();
    auto value = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), plain);

    if (entry.stepped)
        value = std::trunc (value);

    return entry.parameter->convertTo0to1 (static_cast<float> (value));
}

bool ClapParameters::valueToText (clap_id id, double value, char* display, uint32_t size) const noexcept
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;

    // Going through normalisedFor shows the text of the value the parameter would really take,
    // limits and steps included. The length given to getText counts characters, so copyText still
    // has to cut by bytes.
    copyText (entry->parameter->getText (normalisedFor (*entry, value), static_cast<int> (size) - 1), display, size);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* display, double& value) const noexcept
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr)
        return false;

    const auto text = juce::String::fromUTF8 (display).trim();
    const auto& parameter = *entry->parameter;

    if (entry->stepped)
    {
        // One of the texts the parameter shows, in any letter case.
        const auto steps = parameter.getNumSteps();

        for (int step = 0; step < steps; ++step)
        {
            // Spreads the steps evenly from 0 to 1: three steps give 0, 0.5 and 1. The jmax avoids
            // dividing by zero when there is a single step.
            const auto normalised = static_cast<float> (step) / static_cast<float> (juce::jmax (1, steps - 1));

            // If two steps show the same text, the lower one wins.
            if (parameter.getText (normalised, 1024).equalsIgnoreCase (text))
            {
                value = plainValue (parameter, normalised);
                return true;
            }
        }

        return false;
    }

    // A number first, then the parameter's own reading of it; "abc" is not a value.
    if (! text.containsAnyOf ("0123456789") || ! text.substring (0, 1).containsAnyOf ("0123456789+-."))
        return false;

    // getValueForText answers with a normalised value, so it is converted before it goes to the
    // host. The output is written before the test, so its content means nothing when this returns
    // false.
    value = plainValue (parameter, parameter.getValueForText (text));
    return std::isfinite (value);
}

void ClapParameters::apply (const clap_event_header_t& event) const noexcept
{
    // An event type has meaning only within its space, so both are compared. The size test comes
    // before the cast below, which would otherwise read past the end of a shorter event.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE || event.size < sizeof (clap_event_param_value_t))
        return;

    const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
    const auto* entry = find (change.param_id, change.cookie);

    if (entry == nullptr || ! std::isfinite (change.value))
        return;

    // Listeners are called from here on this thread. The caller must hold a ScopedHostChange
    // around apply for them to see the change as the host's, since none is made here.
    entry->parameter->setValueNotifyingHost (normalisedFor (*entry, change.value));
}

void ClapParameters::prepareListeners() const
{
    // Must outlive the loop, so that listeners asking isHostChangeOnThisThread do not take these
    // repeated values for changes to report.
    const ScopedHostChange fromHost (*this, Side::main);

    for (const auto& entry : entries)
        entry.parameter->setValueNotifyingHost (entry.parameter->getValue());
}

const ClapParameters::Entry* ClapParameters::entryAt (int processorIndex) const noexcept
{
    if (! juce::isPositiveAndBelow (processorIndex, static_cast<int> (hostIndexByProcessorIndex.size())))
        return nullptr;

    const auto hostIndex = hostIndexByProcessorIndex[static_cast<size_t> (processorIndex)];
    // Null stands both for an index out of range and for a parameter the host does not see.
    return hostIndex >= 0 ? &entries[static_cast<size_t> (hostIndex)] : nullptr;
}

const juce::RangedAudioParameter* ClapParameters::parameterAt (int processorIndex) const noexcept
{
    const auto* entry = entryAt (processorIndex);
    return entry != nullptr ? entry->parameter : nullptr;
}

clap_id ClapParameters::idAt (int processorIndex) const noexcept
{
    const auto* entry = entryAt (processorIndex);
    return entry != nullptr ? entry->id : CLAP_INVALID_ID;
}

// The exchange keeps the earlier owner of the slot, so scopes can nest on one side: the inner one
// restores the outer one's thread id, and the outer one restores the empty id. This relies on
// scopes of one side ending in reverse order.
ClapParameters::ScopedHostChange::ScopedHostChange (const ClapParameters& owner, Side side) noexcept
    : slot (owner.hostWriters[side == Side::audio ? 0 : 1]),
      previous (slot.exchange (std::this_thread::get_id(), std::memory_order_acq_rel))
{
}

ClapParameters::ScopedHostChange::~ScopedHostChange()
{
    slot.store (previous, std::memory_order_release);
}

bool ClapParameters::isHostChangeOnThisThread() const noexcept
{
    const auto self = std::this_thread::get_id();
    // An empty slot holds the default id, which matches no running thread. Comparing ids rather
    // than testing a flag keeps a change made on another thread, such as an edit during
    // processing, from passing as the host's.
    return hostWriters[0].load (std::memory_order_acquire) == self || hostWriters[1].load (std::memory_order_acquire) == self;
}
