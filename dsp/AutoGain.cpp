#include "dsp/AutoGain.h"
#include "dsp/GlueCurves.h"

#include <algorithm>
#include <cmath>
#include <juce_core/juce_core.h>

namespace AutoGain
{
namespace
{
    // Where a value lies along an axis of increasing points, both as the reading runs along
    // them: the point below it and how far towards the next (0 to 1). Outside the axis, or no
    // number at all, it holds at the nearest end.
    template <size_t size>
    std::pair<size_t, float> locate (const std::array<float, size>& axis, float x) noexcept
    {
        x = std::isnan (x) ? axis.front() : std::clamp (x, axis.front(), axis.back());
        size_t below = 0;

        while (below + 2 < size && x >= axis[below + 1])
            ++below;

        return { below, std::clamp ((x - axis[below]) / (axis[below + 1] - axis[below]), 0.0f, 1.0f) };
    }

    // The glue's gain in dB from its drive and make-up, before any compression.
    float glueGainDb (float analog) noexcept
    {
        float linear = 0.0f, curve = 0.0f;
        GlueCurves::colourFactors (analog, 1.0f, linear, curve);
        return 20.0f * std::log10 (linear);
    }

    template <size_t size, typename Along>
    std::array<float, size> along (const std::array<float, size>& axis, Along&& transform) noexcept
    {
        std::array<float, size> result {};

        for (size_t i = 0; i < size; ++i)
            result[i] = transform (axis[i]);

        return result;
    }

    float lerp (float a, float b, float t) noexcept
    {
        return a + t * (b - a);
    }
} // namespace

float decibels (const Table& table, float saturation, float oddEvenMix, float analog) noexcept
{
    static const auto oddEvensSquared = along (oddEvens, [] (float x)
                                               { return x * x; });
    static const auto glueGains = along (analogs, glueGainDb);

    const auto [s, sFraction] = locate (saturations, saturation);
    const auto [o, oFraction] = locate (oddEvensSquared, oddEvenMix * oddEvenMix);
    const auto [a, aFraction] = locate (glueGains, glueGainDb (juce::jlimit (analogs.front(), analogs.back(), analog)));

    const auto alongSaturation = [&, s = s, sFraction = sFraction] (size_t analogIndex, size_t oddEvenIndex)
    {
        const auto& row = table[analogIndex][oddEvenIndex];
        return lerp (row[s], row[s + 1], sFraction);
    };

    const auto alongOddEven = [&, o = o, oFraction = oFraction] (size_t analogIndex)
    { return lerp (alongSaturation (analogIndex, o), alongSaturation (analogIndex, o + 1), oFraction); };

    return lerp (alongOddEven (a), alongOddEven (a + 1), aFraction);
}

const Pair& pairFor (const Tables& tables, int channelMode) noexcept
{
    const auto& name = ChannelModes::at (channelMode).name;
    return name == "Mid" ? tables.mid : (name == "Side" ? tables.side : tables.midSide);
}
} // namespace AutoGain
