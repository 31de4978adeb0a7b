/*
 * Tells an LV2 host the current parameter values in patch:Set messages. The mask due holds one bit
 * for each entry: reportAll sets them all, readHostMessages sets those the host's messages ask for
 * or change, and write takes the mask, appends a message per bit to the notify port and puts back
 * the bits that did not fit. In each run, messages are read before JUCE's processing and reports
 * written after it.
 */
#include "formats/lv2/ParameterReport.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

ParameterReport::ParameterReport (juce::AudioProcessor& processor, const LV2_URID_Map& map, const juce::String& pluginUri)
{
    const auto id = [&map] (const char* uri)
    { return map.map (map.handle, uri); };

    // A property's URID comes from the plugin URI, a colon and the parameter ID. The position in
    // entries is also the parameter's bit in due, so the order must not change later.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            entries.push_back ({ ranged, id ((pluginUri + ":" + ranged->getParameterID()).toRawUTF8()) });

    jassert (entries.size() <= 64);

    objectType = id (LV2_ATOM__Object);
    blankType = id (LV2_ATOM__Blank);
    sequenceType = id (LV2_ATOM__Sequence);
    setType = id (LV2_PATCH__Set);
    getType = id (LV2_PATCH__Get);
    propertyKey = id (LV2_PATCH__property);
    valueKey = id (LV2_PATCH__value);
    uridType = id (LV2_ATOM__URID);

    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
    reportAll();
}

void ParameterReport::reportAll() noexcept
{
    const auto count = entries.size();
    // Three entries give (1 << 3) - 1 = 7, bits 0 to 2. Shifting by 64 would be undefined, so a
    // full mask is written directly.
    due.fetch_or (count >= 64 ? ~juce::uint64 {} : (juce::uint64 { 1 } << count) - 1);
}

int ParameterReport::indexOf (LV2_URID property) const noexcept
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].property == property)
            return static_cast<int> (i);

    return -1;
}

void ParameterReport::readHostMessages (const LV2_Atom_Sequence* control) noexcept
{
    if (control == nullptr || control->atom.type != sequenceType)
        return;

    LV2_ATOM_SEQUENCE_FOREACH (control, event)
    {
        if (event->body.type != objectType && event->body.type != blankType)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != setType && object->body.otype != getType)
            continue;

        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (object, propertyKey, &property, 0);

        // A patch:Get without a property asks for all of them.
        if (property == nullptr || property->type != uridType)
        {
            if (object->body.otype == getType)
                reportAll();

            continue;
        }

        // A patch:Set marks its parameter just as a Get does, so the host hears the value it ended
        // up with. Unknown properties are ignored.
        if (const auto index = indexOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body); index >= 0)
            due.fetch_or (juce::uint64 { 1 } << index);
    }
}

void ParameterReport::write (LV2_Atom_Sequence& notify, uint32_t capacity) noexcept
{
    // Taking and clearing is one atomic step, so a bit set during the writing waits for the next
    // run.
    auto pending = due.exchange (0);

    if (pending == 0)
        return;

    if (notify.atom.type != sequenceType || notify.atom.size > capacity)
    {
        due.fetch_or (pending);
        return;
    }

    // Events keep their order in time: ours come at the time of the last one already there.
    int64_t time = 0;

    LV2_ATOM_SEQUENCE_FOREACH (&notify, event)
    time = event->time.frames;

    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (&notify), sizeof (LV2_Atom) + capacity);
    // Continues behind the events already there: with a body of 100 bytes, writing starts at 8 +
    // 100 = 108.
    forge.offset = static_cast<uint32_t> (sizeof (LV2_Atom)) + notify.atom.size;

    LV2_Atom_Forge_Frame sequenceFrame;
    // With the existing sequence as the open frame, each forged write also adds to its size.
    lv2_atom_forge_push (&forge, &sequenceFrame, reinterpret_cast<LV2_Atom_Forge_Ref> (&notify));

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto bit = juce::uint64 { 1 } << i;

        if ((pending & bit) == 0)
            continue;

        // Stopping early avoids a cut-off message; the remaining bits stay pending.
        if (forge.size - forge.offset < bytesPerReport)
            break;

        const auto& parameter = *entries[i].parameter;
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_frame_time (&forge, time);
        lv2_atom_forge_object (&forge, &objectFrame, 0, setType);
        lv2_atom_forge_key (&forge, propertyKey);
        lv2_atom_forge_urid (&forge, entries[i].property);
        lv2_atom_forge_key (&forge, valueKey);
        // getValue is normalised from 0 to 1, while the host is sent the parameter's own range.
        lv2_atom_forge_float (&forge, parameter.convertFrom0to1 (parameter.getValue()));
        lv2_atom_forge_pop (&forge, &objectFrame);
        pending &= ~bit;
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);

    if (pending != 0)
        due.fetch_or (pending);
}
