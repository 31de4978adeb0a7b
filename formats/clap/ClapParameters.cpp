/*
 * Maps between the processor's parameters and what a CLAP host sees, using one list of entries
 * built in the constructor and left unchanged afterwards. Host calls arrive with an id or a cookie
 * and go through find, while calls numbered by the processor go through entryAt. Plain values
 * coming in are limited and cut by normalisedFor before they reach JUCE, which works in 0 to 1.
 * Two atomic slots record which threads are applying host changes, so that code reacting to a
 * parameter change can tell where it came from.
 */
#include "formats/clap/ClapParameters.h"
#include "base/Utf8.h"
#include "plugin/ParameterText.h"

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

    // The test is >= because the terminating null needs a byte too: with a size of 4, "abcd" (4
    // bytes) is cut to "abc", which with its null fills the buffer.
    while (cut.getNumBytesAsUTF8() >= size)
        cut = cut.dropLastCharacters (1);

    std::memcpy (destination, cut.toRawUTF8(), cut.getNumBytesAsUTF8() + 1);
}

bool isStepped (const ParameterTable::Row& row) noexcept
{
    return row.kind != ParameterTable::Kind::number;
}
} // namespace

ClapParameters::ClapParameters (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    // -1 marks a processor parameter the host is not shown; entryAt turns it into a null entry.
    hostIndexByProcessorIndex.resize (static_cast<size_t> (parameters.size()), -1);

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto* row = ranged != nullptr ? ParameterTable::find (ranged->getParameterID()) : nullptr;

        // A parameter that is not ranged or has no row in the table gets no entry, so host indices
        // can run behind the processor's: if parameter 1 of 0, 1, 2 is left out, parameter 2 has
        // host index 1.
        if (row != nullptr)
        {
            hostIndexByProcessorIndex[static_cast<size_t> (parameter->getParameterIndex())] = static_cast<int> (entries.size());
            entries.push_back ({ ranged, row, idFor (row->id), isStepped (*row) });
        }
    }

    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            jassert (entries[i].id != entries[j].id); // two string IDs with one hash: give one a new ID
}

clap_id ClapParameters::idFor (const juce::String& parameterID) noexcept
{
    // The hash is a signed int; clearing the top bit keeps the id within 31 bits, so it can never
    // equal CLAP_INVALID_ID.
    return static_cast<clap_id> (parameterID.hashCode()) & 0x7fffffffu;
}

const ClapParameters::Entry* ClapParameters::find (clap_id id, void* cookie) const noexcept
{
    // A cookie is one we gave out, the address of an entry; anything else is looked up by id.
    const auto* fromCookie = static_cast<const Entry*> (cookie);

    // A null cookie, the default argument, fails this test and goes on to the search by id.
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
    const auto& row = *entry.row;

    info = {};
    info.id = entry.id;
    info.flags = (row.automatable ? static_cast<clap_param_info_flags> (CLAP_PARAM_IS_AUTOMATABLE) : 0u) | (entry.stepped ? static_cast<clap_param_info_flags> (CLAP_PARAM_IS_STEPPED) : 0u);
    // The address stays valid because the entries are not added to or moved after construction.
    info.cookie = const_cast<Entry*> (&entry);
    copyText (row.name, info.name, CLAP_NAME_SIZE);
    info.module[0] = '\0';
    info.min_value = row.minimum;
    info.max_value = row.maximum;
    info.default_value = row.defaultValue;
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

float ClapParameters::normalisedFor (const Entry& entry, double plain) const noexcept
{
    const auto& range = entry.parameter->getNormalisableRange();
    auto value = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), plain);

    // Cutting comes after limiting: on a range of 0 to 3, 2.9 becomes 2 and 7 becomes 3. Callers
    // refuse values that are not finite before they get here.
    if (entry.stepped)
        value = std::trunc (value);

    return entry.parameter->convertTo0to1 (static_cast<float> (value));
}

bool ClapParameters::valueToText (clap_id id, double value, char* display, uint32_t size) const noexcept
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;

    // The value goes to normalised and back first, so the text shows what the parameter would hold
    // if sent this value, not the raw number.
    copyText (ParameterText::write (*entry->row, entry->parameter->convertFrom0to1 (normalisedFor (*entry, value))), display, size);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* display, double& value) const noexcept
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr)
        return false;

    // Text that does not read is refused, and the host keeps the value it had.
    if (! Utf8::isValid (display))
        return false;

    const auto plain = ParameterText::read (*entry->row, juce::String::fromUTF8 (display));

    if (! plain)
        return false;

    value = *plain;
    return true;
}

void ClapParameters::apply (const clap_event_header_t& event) const noexcept
{
    // The size is checked before the cast below, so no field is read past the end of a shorter
    // event.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE || event.size < sizeof (clap_event_param_value_t))
        return;

    const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
    const auto* entry = find (change.param_id, change.cookie);

    if (entry == nullptr || ! std::isfinite (change.value))
        return;

    entry->parameter->setValueNotifyingHost (normalisedFor (*entry, change.value));
}

void ClapParameters::prepareListeners() const
{
    // Marks this thread as the host's writer, so the notifications below count as host changes.
    const ScopedHostChange fromHost (*this, Side::main);

    for (const auto& entry : entries)
        entry.parameter->setValueNotifyingHost (entry.parameter->getValue());
}

const ClapParameters::Entry* ClapParameters::entryAt (int processorIndex) const noexcept
{
    // Refuses negative numbers as well as those past the end.
    if (! juce::isPositiveAndBelow (processorIndex, static_cast<int> (hostIndexByProcessorIndex.size())))
        return nullptr;

    const auto hostIndex = hostIndexByProcessorIndex[static_cast<size_t> (processorIndex)];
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

// Puts this thread's id in the side's slot and keeps the one it replaced, so scopes nested on one
// side unwind in order: the inner one's end restores the outer one's mark.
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
    // Compares thread ids rather than asking whether a slot is taken, so a host change under way
    // on another thread does not hide a change made on this one.
    return hostWriters[0].load (std::memory_order_acquire) == self || hostWriters[1].load (std::memory_order_acquire) == self;
}
