/*
 * Renders the editor and the glow off screen and compares single pixels with colours worked out
 * from the theme or from the glow's size and alpha. The editor tests take a snapshot, change the
 * theme or the mode, then take the next one; fixed coordinates tie the probes to the 400 x 545
 * layout, so moving a control means moving its spot. The glow tests need no editor: they set the
 * fields directly and read opacity at the centre, part way out and beyond the edge.
 */
#include "EditorTestSupport.h"

#include "editor/Glow.h"
#include "editor/SaturationPanel.h"

using namespace editortest;

namespace
{
// Where a vertical two-colour gradient stands at the centre of pixel row y.
juce::Colour gradientAt (juce::Colour top, juce::Colour bottom, int y, int height)
{
    // The half samples the middle of the pixel: row 2 of 400 stands at 2.5 / 400 = 0.00625, row
    // 396 at 0.99125.
    return top.interpolatedWith (bottom, (static_cast<float> (y) + 0.5f) / static_cast<float> (height));
}

// The probes: spots whose colour follows from the theme alone.
struct Probe
{
    const char* what;
    juce::Point<int> at;
    // A pointer to member, so one table of probes serves whichever theme is passed in.
    juce::Colour ColorTheme::*field;
    int tolerance;
};

// Left margin of the title row, and of the view button strip (nothing drawn there when idle).
constexpr juce::Point<int> topLeftSpot { 4, 2 };
constexpr juce::Point<int> bottomLeftSpot { 4, 396 };
// The saturation knob (28, 108, 344, 144) and the Mix knob (25, 460, 44, 44) centres.
constexpr juce::Point<int> saturationKnobCentre { 200, 180 };
constexpr juce::Point<int> mixKnobCentre { 47, 482 };
// Inside the SOFT and HARD buttons (editor 12 and 53, 430), clear of their borders and text.
constexpr juce::Point<int> softButtonFill { 30, 434 };
// HARD starts 53 - 12 = 41 to the right of SOFT, so this is the same spot within its own button.
constexpr juce::Point<int> hardButtonFill { 30 + 41, 434 };

// The flag only words the failure messages; the expected colours come from the theme, so the two
// must agree.
void expectProbes (const juce::Image& image, const ColorTheme& theme, bool light)
{
    const auto top = pixel (image, topLeftSpot.x, topLeftSpot.y);
    EXPECT_LE (colourDistance (top, gradientAt (theme.backgroundTop, theme.backgroundBottom, topLeftSpot.y, 400)), 2)
        << (light ? "light" : "dark") << " top " << top.toDisplayString (true);

    const auto bottom = pixel (image, bottomLeftSpot.x, bottomLeftSpot.y);
    EXPECT_LE (colourDistance (bottom, gradientAt (theme.backgroundTop, theme.backgroundBottom, bottomLeftSpot.y, 400)), 2)
        << "bottom " << bottom.toDisplayString (true);

    const Probe probes[] = {
        { "saturation knob disc", saturationKnobCentre, &ColorTheme::rotary, 1 },
        { "Mix knob disc", mixKnobCentre, &ColorTheme::rotary, 1 },
        { "selected SOFT button", softButtonFill, &ColorTheme::primary, 1 },
    };

    for (const auto& probe : probes)
    {
        const auto seen = pixel (image, probe.at.x, probe.at.y);
        EXPECT_LE (colourDistance (seen, theme.*probe.field), probe.tolerance)
            << probe.what << (light ? " light: " : " dark: ") << seen.toDisplayString (true);
    }
}
} // namespace

using PixelProbes = EditorFixture;

TEST_F (PixelProbes, DarkThenLightAfterAThemeClick)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    const auto dark = editor->createComponentSnapshot (editor->getLocalBounds());
    // Fatal on purpose: at another size the fixed spots would land on other controls and the
    // colour failures would mislead.
    ASSERT_EQ (dark.getWidth(), 400);
    ASSERT_EQ (dark.getHeight(), 545);
    expectProbes (dark, ColorTheme::getThemeForMode (0, false, 0.5f), false);

    childAt<SaturationPanel> (*editor, 0).themeButton.triggerClick();
    // triggerClick() posts its click as a message, so without this the second snapshot would still
    // be dark.
    pump();
    const auto light = editor->createComponentSnapshot (editor->getLocalBounds());
    expectProbes (light, ColorTheme::getThemeForMode (0, true, 0.5f), true);

    // The unselected HARD button: its light fill, alpha 0xE6, over the panel.
    const auto hard = pixel (light, hardButtonFill.x, hardButtonFill.y);
    EXPECT_GE (hard.getBrightness(), 0.9f) << hard.toDisplayString (true);
}

TEST_F (PixelProbes, ModeClickMovesTheHighlight)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    setModeIndex (1);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto hardTheme = ColorTheme::getThemeForMode (1, false, 0.5f);
    EXPECT_LE (colourDistance (pixel (image, hardButtonFill.x, hardButtonFill.y), hardTheme.primary), 1);
    // A lower bound: the highlight must have left SOFT, whatever its idle colour is.
    EXPECT_GT (colourDistance (pixel (image, softButtonFill.x, softButtonFill.y), hardTheme.primary), 100);
    EXPECT_LE (colourDistance (pixel (image, saturationKnobCentre.x, saturationKnobCentre.y), hardTheme.rotary), 1);
}

TEST (GlowPixels, CentreAlphaAndRadius)
{
    struct Case
    {
        float saturation;
        int centreAlpha;
        float radius;
    };

    // 400 x 370 as in the panel: centre (200, 185), radius size x 185.
    for (const auto& c : { Case { 0.0f, 102, 92.5f }, Case { 0.25f, 172, 115.625f }, Case { 1.0f, 242, 138.75f } })
    {
        Glow glow;
        glow.setSize (400, 370);
        const auto root = std::sqrt (c.saturation);
        // At saturation 0.25 the root is 0.5, so size is 0.625 and alpha 0.675: radius 0.625 x 185
        // = 115.625, centre alpha 0.675 x 255 = 172.
        glow.size = 0.5f + 0.25f * root;
        glow.alpha = 0.4f + 0.55f * root;
        glow.colour = juce::Colour (0xFF50AAFF);

        const auto image = glow.createComponentSnapshot (glow.getLocalBounds());
        const auto centre = image.getPixelAt (200, 185);
        EXPECT_NEAR (centre.getAlpha(), c.centreAlpha, 3) << c.saturation;
        // Opacity is checked above, so it is forced to full here and the colour is compared alone.
        EXPECT_LE (colourDistance (centre.withAlpha (static_cast<juce::uint8> (0xFF)), juce::Colour (0xFF50AAFF)), 2);

        // Half way out, about half the centre's opacity; past the radius, nothing.
        const auto halfway = image.getPixelAt (200, 185 + static_cast<int> (c.radius / 2));
        EXPECT_NEAR (halfway.getAlpha(), c.centreAlpha / 2, 6) << c.saturation;
        // The 2 clears the fraction cut off by the cast. The widest case reads row 185 + 138 + 2 =
        // 325, still inside the 370 rows; outside the image the pixel would read as transparent
        // and prove nothing.
        EXPECT_EQ (image.getPixelAt (200, 185 + static_cast<int> (c.radius) + 2).getAlpha(), 0) << c.saturation;
    }
}

TEST (GlowPixels, EdgeCasesOfSizeAndAlpha)
{
    struct Case
    {
        float size, alpha;
        int centreAlpha;
    };

    // Alpha above 1 must saturate at 255 rather than wrap, and a glow of size 0 must draw nothing
    // even at full alpha.
    for (const auto& c : { Case { 0.5f, 1.5f, 255 }, Case { 0.5f, 0.0f, 0 }, Case { 0.0f, 1.0f, 0 } })
    {
        Glow glow;
        glow.setSize (400, 370);
        glow.size = c.size;
        glow.alpha = c.alpha;
        const auto image = glow.createComponentSnapshot (glow.getLocalBounds());
        EXPECT_NEAR (image.getPixelAt (200, 185).getAlpha(), c.centreAlpha, 2) << c.size << " " << c.alpha;
        // The corner is about 265 from the centre, far past the largest radius here, 0.5 x 185 =
        // 92.5.
        EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
    }
}
