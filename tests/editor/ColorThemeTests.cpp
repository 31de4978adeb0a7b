/*
 * Pins the colours that ColorTheme::getThemeForMode returns for a mode, a light or dark flag and a
 * blend, and how VelmorLookAndFeel passes colours on to JUCE's colour ids. Two tables hold literal
 * ARGB values: one checks single fields, including out-of-range input, and the other checks whole
 * ten-field records. The later tests check relations instead of literals: modes 0 to 3 ignore the
 * blend, and mode 4 moves in a straight line between its two ends. Fields are reached through
 * pointers to members, so one loop can visit them all and a failure message can give the field's
 * position.
 */
#include "EditorTestSupport.h"

#include "editor/VelmorLookAndFeel.h"

namespace
{
using Field = juce::Colour ColorTheme::*;

// One expected colour for one field of one theme. A failing row points at a single table entry,
// while a RecordCase row checks all ten fields for the same input.
struct FieldCase
{
    // A plain int, so that rows can also pass values outside 0 to 4, such as -1 and 5.
    int mode;
    bool light;
    // Rows go from -0.5 to 1.5. Only mode 4 rows change their expected colour with it.
    float blend;
    Field field;
    // Packed as 0xAARRGGBB, the form Colour::getARGB() returns, so the leading FF makes each
    // expected colour opaque.
    juce::uint32 expected;
};

// A walk through both tables: every mode, every field at least once per theme.
const FieldCase fieldCases[] = {
    { 0, false, 0.5f, &ColorTheme::backgroundTop, 0xFF0F1932 },
    { 0, false, 0.5f, &ColorTheme::accent, 0xFF82C8FF },
    { 1, false, 0.5f, &ColorTheme::primary, 0xFFFF5050 },
    { 1, false, 0.5f, &ColorTheme::panelBottom, 0xFF1E191E },
    { 2, false, 0.5f, &ColorTheme::secondary, 0xFFFF783C },
    { 2, false, 0.5f, &ColorTheme::rotary, 0xFFFF8C50 },
    { 3, false, 0.5f, &ColorTheme::text, 0xFFFFEBB4 },
    { 3, false, 0.5f, &ColorTheme::border, 0xFFDCB43C },
    { 3, false, 0.5f, &ColorTheme::panelTop, 0xFF3C321E },
    { 3, false, 0.5f, &ColorTheme::backgroundBottom, 0xFF19191E },
    { 4, false, 0.0f, &ColorTheme::primary, 0xFFB464FF },
    { 4, false, 1.0f, &ColorTheme::primary, 0xFFFF64B4 },
    { 4, false, 0.0f, &ColorTheme::rotary, 0xFFAA5AFF },
    { 4, false, 1.0f, &ColorTheme::accent, 0xFFFF96D2 },
    { 0, true, 0.5f, &ColorTheme::backgroundTop, 0xFFEBF5FF },
    { 0, true, 0.5f, &ColorTheme::rotary, 0xFF3C8CE6 },
    { 1, true, 0.5f, &ColorTheme::text, 0xFF3C1414 },
    { 1, true, 0.5f, &ColorTheme::accent, 0xFFB43C46 },
    { 2, true, 0.5f, &ColorTheme::primary, 0xFFC86428 },
    { 2, true, 0.5f, &ColorTheme::panelBottom, 0xFFFFF5EB },
    { 3, true, 0.5f, &ColorTheme::border, 0xFFB48C28 },
    { 3, true, 0.5f, &ColorTheme::secondary, 0xFFC8A03C },
    { 3, true, 0.5f, &ColorTheme::panelTop, 0xFFFCF8F0 },
    { 3, true, 0.5f, &ColorTheme::backgroundBottom, 0xFFFFFCF5 },
    { 4, true, 0.0f, &ColorTheme::backgroundTop, 0xFFF5F0FF },
    { 4, true, 1.0f, &ColorTheme::text, 0xFF5A1E46 },
    { 4, true, 0.0f, &ColorTheme::rotary, 0xFF9650D2 },
    { 4, true, 1.0f, &ColorTheme::rotary, 0xFFD24696 },
    // Out-of-range blends clamp to the ends; out-of-range modes fall back to SOFT.
    { 4, false, -0.5f, &ColorTheme::border, 0xFF965AFF },
    { 4, false, 1.5f, &ColorTheme::border, 0xFFFF5AAA },
    { 5, false, 0.5f, &ColorTheme::primary, 0xFF64B4FF },
    { -1, false, 0.5f, &ColorTheme::panelTop, 0xFF192D55 },
    { 5, true, 0.5f, &ColorTheme::primary, 0xFF2882DC },
    { -1, true, 0.0f, &ColorTheme::accent, 0xFF2878D2 },
};

// The order is part of the test data: position i here belongs to column i of every
// RecordCase::expected. Moving an entry without moving the columns compares the wrong fields, and
// a new field needs an entry here, a wider array and a new value in each row.
const Field allFields[] = { &ColorTheme::backgroundTop, &ColorTheme::backgroundBottom, &ColorTheme::primary,
                            &ColorTheme::secondary, &ColorTheme::text, &ColorTheme::border, &ColorTheme::panelTop,
                            &ColorTheme::panelBottom, &ColorTheme::rotary, &ColorTheme::accent };

// A whole theme for one input. A wrong value in a field that FieldCase rows do not cover for that
// mode still shows up here.
struct RecordCase
{
    int mode;
    bool light;
    float blend;
    // The size must match allFields, because the test runs to expected.size() and uses the same
    // index for both. A row with too few values still compiles and fills the rest with 0, which
    // then fails against an opaque colour.
    std::array<juce::uint32, 10> expected; // in the order of allFields
};

// Every mode in both themes at both ends of the blend, and BLOOM in between, as the editor has
// always shown them: the palettes found through the table of modes must give the same colours.
const RecordCase recordCases[] = {
    { 0, false, 0.0f, { 0xFF0F1932, 0xFF0A1228, 0xFF64B4FF, 0xFF50AAFF, 0xFFB4DCFF, 0xFF64AAFF, 0xFF192D55, 0xFF121E3C, 0xFF5AAAFF, 0xFF82C8FF } },
    { 0, false, 1.0f, { 0xFF0F1932, 0xFF0A1228, 0xFF64B4FF, 0xFF50AAFF, 0xFFB4DCFF, 0xFF64AAFF, 0xFF192D55, 0xFF121E3C, 0xFF5AAAFF, 0xFF82C8FF } },
    { 1, false, 0.0f, { 0xFF280F0F, 0xFF141419, 0xFFFF5050, 0xFFFF6478, 0xFFFFC8C8, 0xFFFF3C3C, 0xFF321419, 0xFF1E191E, 0xFFFF5A64, 0xFFFF96A0 } },
    { 1, false, 1.0f, { 0xFF280F0F, 0xFF141419, 0xFFFF5050, 0xFFFF6478, 0xFFFFC8C8, 0xFFFF3C3C, 0xFF321419, 0xFF1E191E, 0xFFFF5A64, 0xFFFF96A0 } },
    { 2, false, 0.0f, { 0xFF3C1E14, 0xFF1E1419, 0xFFFFB464, 0xFFFF783C, 0xFFFFC896, 0xFFFF9650, 0xFF462319, 0xFF28191E, 0xFFFF8C50, 0xFFFFB478 } },
    { 2, false, 1.0f, { 0xFF3C1E14, 0xFF1E1419, 0xFFFFB464, 0xFFFF783C, 0xFFFFC896, 0xFFFF9650, 0xFF462319, 0xFF28191E, 0xFFFF8C50, 0xFFFFB478 } },
    { 3, false, 0.0f, { 0xFF2D2814, 0xFF19191E, 0xFFFFDC64, 0xFFFFC850, 0xFFFFEBB4, 0xFFDCB43C, 0xFF3C321E, 0xFF231E23, 0xFFF0C850, 0xFFFFDC8C } },
    { 3, false, 1.0f, { 0xFF2D2814, 0xFF19191E, 0xFFFFDC64, 0xFFFFC850, 0xFFFFEBB4, 0xFFDCB43C, 0xFF3C321E, 0xFF231E23, 0xFFF0C850, 0xFFFFDC8C } },
    { 4, false, 0.0f, { 0xFF28143C, 0xFF190F28, 0xFFB464FF, 0xFFA050FF, 0xFFDCB4FF, 0xFF965AFF, 0xFF321E4B, 0xFF231437, 0xFFAA5AFF, 0xFFC88CFF } },
    { 4, false, 0.6f, { 0xFF331436, 0xFF210F25, 0xFFE064D2, 0xFFD867DE, 0xFFF0B4EA, 0xFFD45ACC, 0xFF401E42, 0xFF2E1431, 0xFFDC65D8, 0xFFE891E4 } },
    { 4, false, 1.0f, { 0xFF3C1432, 0xFF280F23, 0xFFFF64B4, 0xFFFF78C8, 0xFFFFB4DC, 0xFFFF5AAA, 0xFF4B1E3C, 0xFF37142D, 0xFFFF6EBE, 0xFFFF96D2 } },
    { 0, true, 0.0f, { 0xFFEBF5FF, 0xFFF8FCFF, 0xFF2882DC, 0xFF3C96F0, 0xFF142D5A, 0xFF4696E6, 0xFFF5FAFF, 0xFFFAFDFF, 0xFF3C8CE6, 0xFF2878D2 } },
    { 0, true, 1.0f, { 0xFFEBF5FF, 0xFFF8FCFF, 0xFF2882DC, 0xFF3C96F0, 0xFF142D5A, 0xFF4696E6, 0xFFF5FAFF, 0xFFFAFDFF, 0xFF3C8CE6, 0xFF2878D2 } },
    { 1, true, 0.0f, { 0xFFFAF0F0, 0xFFFFFAFA, 0xFFC83232, 0xFFDC505A, 0xFF3C1414, 0xFFC83C3C, 0xFFFCF5F5, 0xFFFFF8F8, 0xFFD24650, 0xFFB43C46 } },
    { 1, true, 1.0f, { 0xFFFAF0F0, 0xFFFFFAFA, 0xFFC83232, 0xFFDC505A, 0xFF3C1414, 0xFFC83C3C, 0xFFFCF5F5, 0xFFFFF8F8, 0xFFD24650, 0xFFB43C46 } },
    { 2, true, 0.0f, { 0xFFF5EBE1, 0xFFFFFAF5, 0xFFC86428, 0xFFDC783C, 0xFF50321E, 0xFFC8783C, 0xFFFAF0E6, 0xFFFFF5EB, 0xFFD2783C, 0xFFB46432 } },
    { 2, true, 1.0f, { 0xFFF5EBE1, 0xFFFFFAF5, 0xFFC86428, 0xFFDC783C, 0xFF50321E, 0xFFC8783C, 0xFFFAF0E6, 0xFFFFF5EB, 0xFFD2783C, 0xFFB46432 } },
    { 3, true, 0.0f, { 0xFFFAF5E6, 0xFFFFFCF5, 0xFFB48C28, 0xFFC8A03C, 0xFF463C1E, 0xFFB48C28, 0xFFFCF8F0, 0xFFFFFAF2, 0xFFBE9632, 0xFFA0822D } },
    { 3, true, 1.0f, { 0xFFFAF5E6, 0xFFFFFCF5, 0xFFB48C28, 0xFFC8A03C, 0xFF463C1E, 0xFFB48C28, 0xFFFCF8F0, 0xFFFFFAF2, 0xFFBE9632, 0xFFA0822D } },
    { 4, true, 0.0f, { 0xFFF5F0FF, 0xFFFCF8FF, 0xFF8C46C8, 0xFFA05ADC, 0xFF3C1E5A, 0xFF9650D2, 0xFFFAF5FF, 0xFFFDFAFF, 0xFF9650D2, 0xFF823CBE } },
    { 4, true, 0.6f, { 0xFFFAF0FA, 0xFFFDF9FD, 0xFFAF40A4, 0xFFC354B8, 0xFF4D1E4E, 0xFFB94AAE, 0xFFFCF6FD, 0xFFFEFBFE, 0xFFB94AAE, 0xFFA53C9A } },
    { 4, true, 1.0f, { 0xFFFFF0F8, 0xFFFFFAFD, 0xFFC83C8C, 0xFFDC50A0, 0xFF5A1E46, 0xFFD24696, 0xFFFFF8FC, 0xFFFFFCFE, 0xFFD24696, 0xFFBE3C82 } },
};
} // namespace

// Uses EXPECT, so a wrong row does not hide the rows after it. The message names the input but not
// the field, which has to be found from the expected colour.
TEST (ColorTheme, TableEntries)
{
    for (const auto& c : fieldCases)
    {
        const auto theme = ColorTheme::getThemeForMode (c.mode, c.light, c.blend);
        EXPECT_EQ ((theme.*c.field).getARGB(), c.expected)
            << "mode " << c.mode << (c.light ? " light" : " dark") << " blend " << c.blend;
    }
}

TEST (ColorTheme, EveryModeThemeAndBlendEnd)
{
    for (const auto& c : recordCases)
    {
        const auto theme = ColorTheme::getThemeForMode (c.mode, c.light, c.blend);

        // The index goes into the failure message as "field i". Look it up in allFields: field 8,
        // for example, is rotary.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ ((theme.*allFields[i]).getARGB(), c.expected[i])
                << "mode " << c.mode << (c.light ? " light" : " dark") << " blend " << c.blend << " field " << i;
    }
}

// Covers the four modes whose palette has no second end. Mode 4 is left out because its colours do
// change with the blend.
TEST (ColorTheme, FixedModesIgnoreTheBlendAndAreOpaque)
{
    for (auto light : { false, true })
        for (int mode = 0; mode < 4; ++mode)
        {
            // Any blend would do as the reference. 0.5 lies in the middle, so both ends and the
            // values beyond them are compared with something different.
            const auto reference = ColorTheme::getThemeForMode (mode, light, 0.5f);

            // -1 and 7 lie outside the range 0 to 1, so a fixed mode must ignore those values too.
            for (auto blend : { -1.0f, 0.0f, 0.3f, 1.0f, 7.0f })
                EXPECT_TRUE (ColorTheme::getThemeForMode (mode, light, blend) == reference) << mode << " " << blend;

            // Alpha is read from the reference alone, since the loop above has already compared
            // the other blends with it.
            for (auto field : allFields)
                EXPECT_EQ ((reference.*field).getAlpha(), 0xFF);
        }
}

TEST (ColorTheme, BloomBlendsEachFieldBetweenItsEnds)
{
    for (auto light : { false, true })
    {
        // Both ends come from the function under test, so this test says nothing about the palette
        // values themselves. Those are pinned by the mode 4 rows of recordCases. What is checked
        // here is the path between the ends.
        const auto low = ColorTheme::getThemeForMode (4, light, 0.0f);
        const auto high = ColorTheme::getThemeForMode (4, light, 1.0f);

        for (auto blend : { 0.25f, 0.5f, 0.8f })
        {
            const auto mid = ColorTheme::getThemeForMode (4, light, blend);

            for (auto field : allFields)
            {
                const auto a = low.*field;
                const auto b = high.*field;
                const auto m = mid.*field;
                // The channels arrive as int, so y - x may be negative and falling channels work
                // as well as rising ones. In dark mode 4 the red of primary goes from 180 to 255:
                // at 0.6 this gives 180 + 0.6 * 75 = 225, while recordCases holds 0xE0, which is
                // 224. That is why the comparison allows a difference of 1.
                const auto lerp = [blend] (int x, int y) { return x + blend * static_cast<float> (y - x); };

                // One step of 8-bit rounding either way.
                EXPECT_NEAR (m.getRed(), lerp (a.getRed(), b.getRed()), 1.0f);
                EXPECT_NEAR (m.getGreen(), lerp (a.getGreen(), b.getGreen()), 1.0f);
                EXPECT_NEAR (m.getBlue(), lerp (a.getBlue(), b.getBlue()), 1.0f);
                EXPECT_EQ (m.getAlpha(), 0xFF);
            }

            // At both light ends rotary and border hold the same colour, 0xFF9650D2 and
            // 0xFFD24696, so every blend between them must agree exactly. The dark ends differ,
            // for example 0xFFAA5AFF against 0xFF965AFF, so the two fields must stay apart.
            if (light)
                EXPECT_EQ (mid.rotary, mid.border) << blend;
            else
                EXPECT_NE (mid.rotary, mid.border) << blend;
        }
    }
}

// A record that nobody has filled in has alpha 0 in each field, which tells it apart from the
// opaque colours the mode tables give.
TEST (ColorTheme, DefaultRecordIsTransparentBlack)
{
    const ColorTheme theme;

    for (auto field : allFields)
        EXPECT_EQ ((theme.*field).getARGB(), 0x00000000u);
}

TEST (ColorTheme, LookAndFeelStartsWithTheStaticColoursAndFollowsUpdateColors)
{
    VelmorLookAndFeel lf;
    // These three are read before updateColors is called, so they come from the constructor alone.
    EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId).getARGB(), 0xFF64E6FFu);
    EXPECT_EQ (lf.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), 0xFFB478FFu);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId).getARGB(), 0xFF78F0FFu);

    // The alpha of the accent given does not leak into the tracks.
    lf.updateColors (juce::Colour (0x20112233), juce::Colour (0xFF445566), juce::Colour (0xFF778899));
    // The thumb takes the first colour unchanged, including its low alpha of 0x20.
    EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId).getARGB(), 0x20112233u);
    // The alpha is set, not multiplied: 0x99 is 153, or 0.6 of 255. Multiplying the given 0x20 by
    // 0.6 would leave about 0x13. The background below works the same way with 0x66, or 0.4.
    EXPECT_EQ (lf.findColour (juce::Slider::trackColourId).getARGB(), 0x99112233u);
    EXPECT_EQ (lf.findColour (juce::Slider::backgroundColourId).getARGB(), 0x66112233u);
    EXPECT_EQ (lf.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), 0xFF445566u);
    // The third colour serves both button states and the label text, so switching a button on does
    // not change its text colour.
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOffId).getARGB(), 0xFF778899u);
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOnId).getARGB(), 0xFF778899u);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId).getARGB(), 0xFF778899u);

    // A fresh slider with no size set, so the radius of 18 is what the look and feel answers
    // without any bounds to go by.
    juce::Slider slider;
    EXPECT_EQ (lf.getSliderThumbRadius (slider), 18);
}
