/*
 * Turns plain values into text with a unit and typed text back into plain values, going by the
 * row's kind first and its unit second. A typed number passes three steps: a parse that ignores
 * the locale, a factor for whatever follows the digits, and a check that the product fits a float.
 * A step that fails yields nothing, so the caller can keep the value it has. Text is rounded for
 * display, so a round trip can lose detail: 1234 Hz reads "1.2 kHz", which comes back as 1200.
 */
#include "plugin/ParameterText.h"

#include <charconv>
#include <cmath>

namespace ParameterText
{
namespace
{
    using ParameterTable::Kind;
    using ParameterTable::Row;
    using ParameterTable::Unit;

    // A decimal number at the start of the text, in the C locale whatever the host's is, with a
    // decimal comma taken as a point; rest is what follows it. Nothing for what is not a finite
    // number ("nan", "inf" and "1e999" included).
    std::optional<double> leadingNumber (const juce::String& text, juce::String& rest)
    {
        // The string has to live until rest is made, as start, end and after point into it. A
        // comma is never a thousands mark: "1,200" reads as 1.2.
        auto utf8 = text.trimStart().replaceCharacter (',', '.').toStdString();
        auto start = utf8.data();
        const auto end = utf8.data() + utf8.size();
        auto negative = false;

        // The sign is taken by hand because from_chars accepts no plus. A second sign, as in
        // "--3", then fails the digit test below.
        if (start != end && (*start == '+' || *start == '-'))
            negative = *start++ == '-';

        // Only digits and a point may open the number: from_chars would also take "nan" and "inf".
        if (start == end || ! (juce::CharacterFunctions::isDigit (*start) || *start == '.'))
            return std::nullopt;

        double value = 0.0;
        const auto [after, error] = std::from_chars (start, end, value, std::chars_format::general);

        // A lone "." passes the test above and is turned away here, as from_chars finds no digits
        // in it.
        if (error != std::errc() || ! std::isfinite (value))
            return std::nullopt;

        rest = juce::String::fromUTF8 (after, static_cast<int> (end - after));
        return negative ? -value : value;
    }

    // The factor a unit's suffix stands for (any letter case, spaces ignored), or nothing when the
    // suffix is not one of the unit's.
    std::optional<double> suffixFactor (Unit unit, const juce::String& suffix)
    {
        const auto written = suffix.removeCharacters (" \t").toLowerCase();

        // A bare number is taken in the unit's usual reading: "50" on a percent row becomes 0.5,
        // "3" on a decibel row stays 3.
        if (written.isEmpty())
            return unit == Unit::named ? std::nullopt : std::optional<double> (unit == Unit::percent ? 0.01 : 1.0);

        switch (unit)
        {
            case Unit::percent:
                return written == "%" ? std::optional<double> (0.01) : std::nullopt;
            case Unit::decibels:
                return written == "db" ? std::optional<double> (1.0) : std::nullopt;
            case Unit::hertz:
                if (written == "hz")
                    return 1.0;
                if (written == "k" || written == "khz")
                    return 1000.0;
                return std::nullopt;
            case Unit::named:
                break;
        }

        return std::nullopt;
    }

    std::optional<float> readNumber (const Row& row, const juce::String& text)
    {
        juce::String rest;
        const auto number = leadingNumber (text, rest);

        if (! number)
            return std::nullopt;

        const auto factor = suffixFactor (row.unit, rest);

        if (! factor)
            return std::nullopt;

        const auto value = *number * *factor;

        // Checked as a double, because casting one beyond float's range is undefined. "1e39" on a
        // decibel row parses, but exceeds float's maximum of about 3.4e38.
        if (! std::isfinite (value) || std::abs (value) > std::numeric_limits<float>::max())
            return std::nullopt;

        return static_cast<float> (value);
    }

    std::optional<float> readChoice (const Row& row, const juce::String& text)
    {
        const auto names = row.choices();
        const auto trimmed = text.trim();

        // Names are tried before indices; the true makes the search ignore letter case.
        if (const auto index = names.indexOf (trimmed, true); index >= 0)
            return static_cast<float> (index);

        // Or its index, as a whole number.
        juce::String rest;

        if (const auto number = leadingNumber (trimmed, rest); number && rest.trim().isEmpty() && *number == std::floor (*number) && *number >= 0.0 && *number < names.size())
            return static_cast<float> (*number);

        return std::nullopt;
    }

    std::optional<float> readToggle (const juce::String& text)
    {
        // The whole word has to match, so "1.0" does not read.
        const auto word = text.trim().toLowerCase();

        for (const auto* on : { "on", "true", "yes", "1" })
            if (word == on)
                return 1.0f;

        for (const auto* off : { "off", "false", "no", "0" })
            if (word == off)
                return 0.0f;

        return std::nullopt;
    }

    juce::String decibels (float value)
    {
        // Rounded first, so that nothing shows as "-0.0".
        const auto tenths = std::round (static_cast<double> (value) * 10.0);

        // Negative zero equals 0.0 and is caught too: -0.04 gives -0.4 tenths, which rounds to
        // -0.0.
        if (tenths == 0.0)
            return "0.0 dB";

        return (tenths > 0.0 ? "+" : "") + juce::String (tenths / 10.0, 1) + " dB";
    }

    juce::String hertz (float value)
    {
        // The limit is 999.5 because rounding would turn 999.7 into "1000 Hz"; it reads "1.0 kHz"
        // instead.
        if (value < 999.5f)
            return juce::String (juce::roundToInt (value)) + " Hz";

        return juce::String (static_cast<double> (value) / 1000.0, 1) + " kHz";
    }
} // namespace

juce::String write (const Row& row, float value, int maxLength)
{
    const auto text = [&]() -> juce::String
    {
        // An index outside the list gives an empty string, as StringArray's operator[] checks its
        // bounds.
        if (row.kind == Kind::choice)
            return row.choices()[juce::roundToInt (value)];

        if (row.kind == Kind::toggle)
            return value >= 0.5f ? "On" : "Off";

        switch (row.unit)
        {
            case Unit::percent:
                // The percent rows step by 0.01, so whole percents lose nothing.
                return juce::String (juce::roundToInt (value * 100.0f)) + " %";
            case Unit::decibels:
                return decibels (value);
            case Unit::hertz:
                return hertz (value);
            case Unit::named:
                break;
        }

        return juce::String (value);
    }();

    // The cut may take the unit: "640 Hz" at 3 characters is "640".
    return maxLength > 0 ? text.substring (0, maxLength) : text;
}

std::optional<float> read (const Row& row, const juce::String& text)
{
    switch (row.kind)
    {
        case Kind::choice:
            return readChoice (row, text);
        case Kind::toggle:
            return readToggle (text);
        case Kind::number:
            break;
    }

    return readNumber (row, text);
}

juce::String unitLabel (const Row& row)
{
    if (row.kind != Kind::number)
        return {};

    switch (row.unit)
    {
        case Unit::percent:
            return "%";
        case Unit::decibels:
            return "dB";
        case Unit::hertz:
            return "Hz";
        case Unit::named:
            break;
    }

    return {};
}
} // namespace ParameterText
