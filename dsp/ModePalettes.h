#pragma once

#include "dsp/SaturationModes.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

// The colours of each character, as plain ARGB numbers under the colourKey its row of the modes
// table names: the editor's themes make their colours of them, and the figures draw each character
// in its colour. Nothing here draws.
namespace ModePalettes
{
// The colours of one theme, in this order.
enum Field : size_t
{
    backgroundTop,
    backgroundBottom,
    primary,
    secondary,
    text,
    border,
    panelTop,
    panelBottom,
    rotary,
    accent,
    numFields
};

using Column = std::array<uint32_t, numFields>;

// A fixed palette has one column per theme; a blending one slides from its first column (blend 0)
// to its second (blend 1) with the odd/even blend.
struct Palette
{
    std::string_view key;
    bool blends;
    std::array<Column, 2> dark;
    std::array<Column, 2> light;
};

// The light violet-pink rotary entries are never read: the editor gives those knobs the blended
// border.
inline constexpr Palette palettes[] {
    { "blue",
      false,
      { { { 0xFF0F1932, 0xFF0A1228, 0xFF64B4FF, 0xFF50AAFF, 0xFFB4DCFF, 0xFF64AAFF, 0xFF192D55, 0xFF121E3C, 0xFF5AAAFF, 0xFF82C8FF } } },
      { { { 0xFFEBF5FF, 0xFFF8FCFF, 0xFF2882DC, 0xFF3C96F0, 0xFF142D5A, 0xFF4696E6, 0xFFF5FAFF, 0xFFFAFDFF, 0xFF3C8CE6, 0xFF2878D2 } } } },
    { "red",
      false,
      { { { 0xFF280F0F, 0xFF141419, 0xFFFF5050, 0xFFFF6478, 0xFFFFC8C8, 0xFFFF3C3C, 0xFF321419, 0xFF1E191E, 0xFFFF5A64, 0xFFFF96A0 } } },
      { { { 0xFFFAF0F0, 0xFFFFFAFA, 0xFFC83232, 0xFFDC505A, 0xFF3C1414, 0xFFC83C3C, 0xFFFCF5F5, 0xFFFFF8F8, 0xFFD24650, 0xFFB43C46 } } } },
    { "orange",
      false,
      { { { 0xFF3C1E14, 0xFF1E1419, 0xFFFFB464, 0xFFFF783C, 0xFFFFC896, 0xFFFF9650, 0xFF462319, 0xFF28191E, 0xFFFF8C50, 0xFFFFB478 } } },
      { { { 0xFFF5EBE1, 0xFFFFFAF5, 0xFFC86428, 0xFFDC783C, 0xFF50321E, 0xFFC8783C, 0xFFFAF0E6, 0xFFFFF5EB, 0xFFD2783C, 0xFFB46432 } } } },
    { "gold",
      false,
      { { { 0xFF2D2814, 0xFF19191E, 0xFFFFDC64, 0xFFFFC850, 0xFFFFEBB4, 0xFFDCB43C, 0xFF3C321E, 0xFF231E23, 0xFFF0C850, 0xFFFFDC8C } } },
      { { { 0xFFFAF5E6, 0xFFFFFCF5, 0xFFB48C28, 0xFFC8A03C, 0xFF463C1E, 0xFFB48C28, 0xFFFCF8F0, 0xFFFFFAF2, 0xFFBE9632, 0xFFA0822D } } } },
    { "violet-pink",
      true,
      { { { 0xFF28143C, 0xFF190F28, 0xFFB464FF, 0xFFA050FF, 0xFFDCB4FF, 0xFF965AFF, 0xFF321E4B, 0xFF231437, 0xFFAA5AFF, 0xFFC88CFF },
          { 0xFF3C1432, 0xFF280F23, 0xFFFF64B4, 0xFFFF78C8, 0xFFFFB4DC, 0xFFFF5AAA, 0xFF4B1E3C, 0xFF37142D, 0xFFFF6EBE, 0xFFFF96D2 } } },
      { { { 0xFFF5F0FF, 0xFFFCF8FF, 0xFF8C46C8, 0xFFA05ADC, 0xFF3C1E5A, 0xFF9650D2, 0xFFFAF5FF, 0xFFFDFAFF, 0xFF9650D2, 0xFF823CBE },
          { 0xFFFFF0F8, 0xFFFFFAFD, 0xFFC83C8C, 0xFFDC50A0, 0xFF5A1E46, 0xFFD24696, 0xFFFFF8FC, 0xFFFFFCFE, 0xFFD24696, 0xFFBE3C82 } } } },
};

// The palette a colourKey names; -1 if there is none.
constexpr int indexOf (std::string_view key) noexcept
{
    for (size_t i = 0; i < std::size (palettes); ++i)
        if (palettes[i].key == key)
            return static_cast<int> (i);

    return -1;
}

constexpr bool opaque (const Column& column) noexcept
{
    for (auto argb : column)
        if ((argb >> 24) != 0xFF)
            return false;

    return true;
}

constexpr bool empty (const Column& column) noexcept
{
    for (auto argb : column)
        if (argb != 0)
            return false;

    return true;
}

// Every character has its colours, every colour is opaque, and a fixed palette leaves its
// second column empty: a new row in the table of modes without a palette does not build.
constexpr bool everyModeHasAPalette() noexcept
{
    for (const auto& mode : SaturationModes::modes)
        if (indexOf (mode.colourKey) < 0)
            return false;

    for (const auto& palette : palettes)
        for (const auto* ends : { &palette.dark, &palette.light })
            if (! opaque ((*ends)[0]) || ! (palette.blends ? opaque ((*ends)[1]) : empty ((*ends)[1])))
                return false;

    return true;
}

static_assert (everyModeHasAPalette(), "every saturation mode needs a palette of opaque colours");

// The palette of a mode's index; a mode outside the table takes the first mode's.
constexpr const Palette& of (int mode) noexcept
{
    const auto& row = SaturationModes::modes[mode >= 0 && mode < SaturationModes::count ? static_cast<size_t> (mode) : 0];
    return palettes[static_cast<size_t> (indexOf (row.colourKey))];
}
} // namespace ModePalettes
