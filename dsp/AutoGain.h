#pragma once

#include "dsp/ChannelModes.h"

#include <array>

// Auto gain's compensation: the gain that brings the wet signal, after saturation and glue, back
// to the loudness of the input. Nothing listens to the signal: each character has tables of the
// loudness its chain adds, measured once at -18 LUFS on half-correlated pink noise and on a drum
// loop (the gain sits midway between what the two need), and the gain is read from them at the
// block's settings. So it adds no latency and sounds the same live and offline. Material far
// louder or quieter than -18 LUFS meets the curves at another point and comes out louder or
// quieter than it went in; so does a mid or side much louder or quieter, against the rest, than
// those signals' (their side lies about 6 dB under their mid).
namespace AutoGain
{
// The settings each table was measured at; between them it is read along straight lines: odd/
// even along its square, as the curves take it, and the glue along the gain in dB that its drive
// and make-up give, which the loudness follows until the compressor takes over.
inline constexpr std::array<float, 11> saturations { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f };
inline constexpr std::array<float, 4> oddEvens { 0.0f, 0.5f, 0.75f, 1.0f };
inline constexpr std::array<float, 6> analogs { 0.0f, 0.15f, 0.3f, 0.5f, 0.75f, 1.0f };

// The gain in dB at every measured setting, [analog][odd/even][saturation].
using Table = std::array<std::array<std::array<float, saturations.size()>, oddEvens.size()>, analogs.size()>;

// A character's tables, one for left and right when the curve shapes both ("Stereo"): one gain
// for both channels. When the curve works on mid and side, a pair for each choice of channels
// that does: the mid's gain and the side's, each measured on the mid or the side of the two
// signals, so the balance of mid and side comes through as it went in.
struct Pair
{
    Table mid, side;
};

struct Tables
{
    Table stereo;
    Pair midSide, mid, side; // "Mid/Side", "Mid", "Side"
};

// The pair for a ChannelModes index that works on mid and side.
const Pair& pairFor (const Tables& tables, int channelMode) noexcept;

// The gain in dB at any setting, from one of a character's tables.
float decibels (const Table& table, float saturation, float oddEvenMix, float analog) noexcept;
} // namespace AutoGain
