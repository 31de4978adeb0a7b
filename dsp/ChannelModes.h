#pragma once

#include "dsp/ChoiceTable.h"

#include <array>
#include <cstddef>
#include <string_view>

// Which pair of channels the saturation curve works on, one row per choice of "Channels". Only the
// curve itself changes with the choice: every filter before and after it (the input filters, the
// oversampler's two ways, the high-quality treatments' own filters, DC, tone, glue) works on left
// and right as it always did, so a channel that passes clean goes through all of them, in step
// with the shaped one. The pair is formed right around the curve at the oversampled rate:
// mid M = (L + R) / 2 and side S = (L - R) / 2, back to L = M + S and R = M - S. A mono signal has
// no pair and is shaped as in "Stereo".
namespace ChannelModes
{
struct Mode
{
    std::string_view name;      // the choice text the state stores
    bool midSide;               // the curve's pair is mid and side instead of left and right
    std::array<bool, 2> shapes; // which of the pair (left or mid, right or side) the curve shapes
    std::string_view caption;   // the editor's button
    std::string_view help;      // the editor's help line
};

static constexpr std::array<Mode, 4> modes { {
    { "Stereo", false, { true, true }, "L/R", "L/R: saturates left and right, each on its own" },
    { "Mid/Side", true, { true, true }, "M/S", "M/S: saturates the mid and the side, each on its own" },
    { "Mid", true, { true, false }, "MID", "MID: saturates the centre; the sides pass clean" },
    { "Side", true, { false, true }, "SIDE", "SIDE: saturates the sides; the centre passes clean" },
} };

inline constexpr int count = static_cast<int> (modes.size());
inline constexpr int stereo = 0;

// The row of a stored index, which may come from anywhere: out of range reads as the nearest end.
constexpr const Mode& at (int index) noexcept
{
    return ChoiceTable::at (modes, index);
}

// The choice that applies to a signal of this many channels: a mono signal has no pair.
constexpr int forChannels (int index, size_t numChannels) noexcept
{
    return numChannels > 1 ? ChoiceTable::clamped (modes, index) : stereo;
}

// The index of a choice by its name, exactly as the table spells it; -1 if there is none.
constexpr int indexOf (std::string_view name) noexcept
{
    return ChoiceTable::indexOf (modes, name);
}
} // namespace ChannelModes
