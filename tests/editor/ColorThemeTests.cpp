#include "EditorTestSupport.h"

#include "editor/VelmorLookAndFeel.h"

namespace
{
using Field = juce::Colour ColorTheme::*;

struct FieldCase
{
    int mode;
    bool light;
    float blend;
    Field field;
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

const Field allFields[] = { &ColorTheme::backgroundTop, &ColorTheme::backgroundBottom, &ColorTheme::primary,
                            &ColorTheme::secondary, &ColorTheme::text, &ColorTheme::border, &ColorTheme::panelTop,
                            &ColorTheme::panelBottom, &ColorTheme::rotary, &ColorTheme::accent };
} // namespace

TEST (ColorTheme, TableEntries)
{
    for (const auto& c : fieldCases)
    {
        const auto theme = ColorTheme::getThemeForMode (c.mode, c.light, c.blend);
        EXPECT_EQ ((theme.*c.field).getARGB(), c.expected)
            << "mode " << c.mode << (c.light ? " light" : " dark") << " blend " << c.blend;
    }
}

TEST (ColorTheme, FixedModesIgnoreTheBlendAndAreOpaque)
{
    for (auto light : { false, true })
        for (int mode = 0; mode < 4; ++mode)
        {
            const auto reference = ColorTheme::getThemeForMode (mode, light, 0.5f);

            for (auto blend : { -1.0f, 0.0f, 0.3f, 1.0f, 7.0f })
                EXPECT_TRUE (ColorTheme::getThemeForMode (mode, light, blend) == reference) << mode << " " << blend;

            for (auto field : allFields)
                EXPECT_EQ ((reference.*field).getAlpha(), 0xFF);
        }
}

TEST (ColorTheme, BloomBlendsEachFieldBetweenItsEnds)
{
    for (auto light : { false, true })
    {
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
                const auto lerp = [blend] (int x, int y) { return x + blend * static_cast<float> (y - x); };

                // One step of 8-bit rounding either way.
                EXPECT_NEAR (m.getRed(), lerp (a.getRed(), b.getRed()), 1.0f);
                EXPECT_NEAR (m.getGreen(), lerp (a.getGreen(), b.getGreen()), 1.0f);
                EXPECT_NEAR (m.getBlue(), lerp (a.getBlue(), b.getBlue()), 1.0f);
                EXPECT_EQ (m.getAlpha(), 0xFF);
            }

            if (light)
                EXPECT_EQ (mid.rotary, mid.border) << blend;
            else
                EXPECT_NE (mid.rotary, mid.border) << blend;
        }
    }
}

TEST (ColorTheme, DefaultRecordIsTransparentBlack)
{
    const ColorTheme theme;

    for (auto field : allFields)
        EXPECT_EQ ((theme.*field).getARGB(), 0x00000000u);
}

TEST (ColorTheme, LookAndFeelStartsWithTheStaticColoursAndFollowsUpdateColors)
{
    VelmorLookAndFeel lf;
    EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId).getARGB(), 0xFF64E6FFu);
    EXPECT_EQ (lf.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), 0xFFB478FFu);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId).getARGB(), 0xFF78F0FFu);

    // The alpha of the accent given does not leak into the tracks.
    lf.updateColors (juce::Colour (0x20112233), juce::Colour (0xFF445566), juce::Colour (0xFF778899));
    EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId).getARGB(), 0x20112233u);
    EXPECT_EQ (lf.findColour (juce::Slider::trackColourId).getARGB(), 0x99112233u);
    EXPECT_EQ (lf.findColour (juce::Slider::backgroundColourId).getARGB(), 0x66112233u);
    EXPECT_EQ (lf.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), 0xFF445566u);
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOffId).getARGB(), 0xFF778899u);
    EXPECT_EQ (lf.findColour (juce::TextButton::textColourOnId).getARGB(), 0xFF778899u);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId).getARGB(), 0xFF778899u);

    juce::Slider slider;
    EXPECT_EQ (lf.getSliderThumbRadius (slider), 18);
}
