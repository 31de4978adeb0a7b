#pragma once

#include <clap/events.h>

#include <algorithm>
#include <cstdint>

namespace ClapEventSplitter
{
// The fewest frames between two cuts of a block. Each cut costs a processor call (smoother
// targets, filter coefficients, the oversampler's edges), so a host that sends a value every frame
// would otherwise cost a call per frame. A change is heard from its own frame unless it follows
// the previous cut by less than this: then it waits for the next cut, late by fewer than this many
// frames (a third of a millisecond at 48 kHz), never early.
inline constexpr uint32_t minStretch = 16;

// Runs a block of numFrames frames as stretches cut at the times of the input events: each event
// goes to applyEvent once every frame before its time has gone to render, and render(start,
// length) gets the stretches in order, together covering the block. Events due at or after the
// block's end (a host fault) take effect after its last frame; a 0-frame block only applies its
// events. Events out of time order take effect at the next cut.
template <typename ApplyEvent, typename Render>
void forEachStretch (const clap_input_events_t* events, uint32_t numFrames, uint32_t shortest, ApplyEvent&& applyEvent, Render&& render)
{
    const auto numEvents = events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0u;
    const auto timeOf = [events] (uint32_t index) -> const clap_event_header_t*
    { return events->get (events, index); };

    uint32_t next = 0;
    uint32_t start = 0;

    for (;;)
    {
        // Everything due by the start of this stretch takes effect before it plays.
        for (; next < numEvents; ++next)
        {
            const auto* event = timeOf (next);

            if (event == nullptr)
                continue;

            if (event->time > start && start < numFrames)
                break;

            applyEvent (*event);
        }

        if (start >= numFrames)
            return;

        auto end = numFrames;

        // The block's start is no cut: only a stretch that began at an event is held to `shortest`.
        if (next < numEvents)
            end = std::min (numFrames, start == 0 ? timeOf (next)->time : std::max (timeOf (next)->time, start + shortest));

        render (start, end - start);
        start = end;
    }
}
} // namespace ClapEventSplitter
