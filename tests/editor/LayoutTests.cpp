/*
 * Checks the editor's pixel layout, child order and visible state against fixed numbers, so a
 * layout change must be made here as well. The fixture supplies the processor and presets; a test
 * then builds either a whole editor from the processor or single panels around an EditorHub on its
 * parameter tree. Children are looked up by index, which ties the tests to the order in which
 * components are added. Clicks are followed by a pump before results are read, while size changes
 * and the tested knob and saturation writes are checked at once.
 */
#include "EditorTestSupport.h"

#include "editor/Glow.h"
#include "editor/ModeSelector.h"
#include "editor/MoreControlPanel.h"
#include "editor/OddEvenSlider.h"
#include "editor/SaturationPanel.h"
#include "editor/SaturationVisualizer.h"
#include "editor/zelk/DebugDisplay.h"

using namespace editortest;
using Rect = juce::Rectangle<int>;

namespace
{
struct ChildBounds
{
    int index;
    Rect bounds;
};

// Fails softly on wrong bounds, so one run reports each bad row. A missing child ends only this
// helper, because a fatal gtest assertion returns from the function it stands in; the calling test
// carries on.
void expectChildBounds (juce::Component& parent, std::initializer_list<ChildBounds> table)
{
    for (const auto& row : table)
    {
        auto* child = parent.getChildComponent (row.index);
        ASSERT_NE (child, nullptr) << row.index;
        EXPECT_EQ (child->getBounds(), row.bounds) << "child " << row.index << " of " << typeid (parent).name();
    }
}
} // namespace

using EditorLayout = EditorFixture;

TEST_F (EditorLayout, SizesFollowTheViewButtonOnly)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& panel = childAt<SaturationPanel> (*editor, 0);

    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 545);
    EXPECT_EQ (panel.moreControlButton.getButtonText(), "KEEP IT SIMPLE");

    struct Step
    {
        int height;
        const char* text;
        float moreControl;
    };

    // The window opens in the tall view, so the first click must close it. The second child takes
    // what is left below 400: 545 - 400 = 145 when open, 0 when closed.
    for (const auto& step : { Step { 400, "MORE CONTROL", 0.0f }, Step { 545, "KEEP IT SIMPLE", 1.0f }, Step { 400, "MORE CONTROL", 0.0f } })
    {
        panel.moreControlButton.triggerClick();
        // triggerClick posts a message instead of clicking at once, so nothing has changed until
        // the message loop has run.
        pump();
        EXPECT_EQ (editor->getWidth(), 400);
        EXPECT_EQ (editor->getHeight(), step.height);
        EXPECT_EQ (panel.moreControlButton.getButtonText(), step.text);
        EXPECT_EQ (raw (Params::ID_MORE_CONTROL), step.moreControl);
        EXPECT_EQ (childAt<MoreControlPanel> (*editor, 1).getHeight(), step.height - 400);
    }

    // Reopened in the view it was closed in.
    editor.reset();
    // The old editor is destroyed in a separate step before this one. With a single reset the new
    // editor would be built while the old one still existed.
    editor.reset (processor.createEditor());
    EXPECT_EQ (editor->getHeight(), 400);
    // The panel is looked up again because the earlier reference pointed into the destroyed
    // editor.
    EXPECT_EQ (childAt<SaturationPanel> (*editor, 0).moreControlButton.getButtonText(), "MORE CONTROL");
}

TEST_F (EditorLayout, OutsideChangeOfTheViewIsNotFollowed)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& panel = childAt<SaturationPanel> (*editor, 0);

    parameter (Params::ID_MORE_CONTROL).setValueNotifyingHost (0.0f);
    // A longer wait, so an unchanged height means the change was ignored and not merely still on
    // its way.
    pump (100);
    EXPECT_EQ (editor->getHeight(), 545);
    EXPECT_EQ (panel.moreControlButton.getButtonText(), "KEEP IT SIMPLE");

    // The next click toggles from the parameter's value, not from what the window shows.
    panel.moreControlButton.triggerClick();
    pump();
    // The parameter was 0 while the window stayed tall, so the toggle gives 1 and the height
    // remains 545.
    EXPECT_EQ (raw (Params::ID_MORE_CONTROL), 1.0f);
    EXPECT_EQ (editor->getHeight(), 545);
}

TEST_F (EditorLayout, PanelsSplitAnyHeight)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // The first panel takes up to 400 pixels and the second the rest: 700 splits into 400 and 300,
    // while 300 leaves the second a height of 0.
    for (const auto& [height, panelHeight] : { std::pair { 545, 400 }, std::pair { 700, 400 }, std::pair { 300, 300 } })
    {
        editor->setSize (400, height);
        expectChildBounds (*editor, { { 0, { 0, 0, 400, panelHeight } }, { 1, { 0, panelHeight, 400, height - panelHeight } } });
    }
}

TEST_F (EditorLayout, SaturationPanelTableAndZOrder)
{
    // Declared before the panel that is given a reference to it, so it is destroyed after the
    // panel.
    EditorHub hub (processor.apvts);
    SaturationPanel panel (hub, presets);
    panel.setSize (400, 400);

    // Back to front: glow, display, knob, odd/even strip, tooltip line, theme and quality buttons,
    // view button.
    EXPECT_NO_THROW (childAt<Glow> (panel, 0));
    EXPECT_NO_THROW (childAt<SaturationVisualizer> (panel, 1));
    EXPECT_NO_THROW (childAt<juce::Slider> (panel, 2));
    EXPECT_NO_THROW (childAt<OddEvenSlider> (panel, 3));
    EXPECT_EQ (panel.getChildComponent (4), &panel.tooltipLabel);
    EXPECT_EQ (panel.getChildComponent (5), &panel.themeButton);
    EXPECT_EQ (panel.getChildComponent (6), &panel.qualityButton);
    EXPECT_EQ (panel.getChildComponent (7), &panel.moreControlButton);

    // The knob is centred on the display: 28 + 344 / 2 = 200 across and 108 + 144 / 2 = 180 down,
    // the middle of the display's 80 to 280. The strip starts where the display ends, and the view
    // button where the glow ends.
    expectChildBounds (panel, { { 0, { 0, 0, 400, 370 } }, { 1, { 0, 80, 400, 200 } }, { 2, { 28, 108, 344, 144 } }, { 3, { 0, 280, 400, 70 } }, { 4, { 0, 352, 400, 18 } }, { 5, { 330, 10, 60, 24 } }, { 6, { 288, 10, 36, 24 } }, { 7, { 0, 370, 400, 30 } } });

    // Both start as true, so the checks below pass only if the call really writes false.
    bool clicksOnGlow = true, clicksOnChildren = true;
    childAt<Glow> (panel, 0).getInterceptsMouseClicks (clicksOnGlow, clicksOnChildren);
    EXPECT_FALSE (clicksOnGlow);
    EXPECT_FALSE (clicksOnChildren);

    auto& knob = childAt<juce::Slider> (panel, 2);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The angles are 1.2 and 2.8 pi, a sweep of 288 degrees. Their midpoint is 2 pi, so a centred
    // knob points straight up.
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, 3.7699115f);
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, 8.7964592f);
}

TEST_F (EditorLayout, MoreControlPanelTable)
{
    EditorHub hub (processor.apvts);
    SaturationPanel saturationPanel (hub, presets);
    MoreControlPanel panel (hub, saturationPanel);
    panel.setSize (400, 145);

    const juce::StringArray captions { "Mix", "Tone", "Width", "Glue", "Output", "Hi-Pass", "Lo-Pass" };

    // Knobs are children 0 to 6 and their captions 7 to 13, in the same order. Seven 44-pixel
    // knobs at a pitch of 51 make a row of 6 * 51 + 44 = 350, which leaves 25 on each side of 400.
    for (int i = 0; i < 7; ++i)
    {
        const auto x = 25 + 51 * i;
        auto& knob = childAt<juce::Slider> (panel, i);
        auto& caption = childAt<juce::Label> (panel, 7 + i);
        EXPECT_EQ (knob.getBounds(), Rect (x, 60, 44, 44)) << i;
        EXPECT_EQ (caption.getBounds(), Rect (x, 106, 44, 17)) << i;
        EXPECT_EQ (caption.getText(), captions[i]);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    }

    // The mode and the channel choices share the row, every button as wide as the others; the auto
    // gain switch sits under the output knob.
    EXPECT_EQ (childAt<ModeSelector> (panel, 14).getBounds(), Rect (10, 10, 204, 42));
    EXPECT_EQ (childAt<ChannelSelector> (panel, 15).getBounds(), Rect (226, 10, 164, 42));
    EXPECT_EQ (childAt<juce::TextButton> (childAt<ModeSelector> (panel, 14), 0).getWidth(), 36);
    EXPECT_EQ (childAt<juce::TextButton> (childAt<ChannelSelector> (panel, 15), 0).getWidth(), 36);
    // The output knob is number 4, so its left edge is 229; a 40-pixel button under a 44-pixel
    // knob is inset by 2. Its top at 124 clears the caption, which ends at 123.
    EXPECT_EQ (childAt<juce::TextButton> (panel, 16).getBounds(), Rect (25 + 51 * 4 + 2, 124, 40, 15));
    EXPECT_EQ (childAt<juce::TextButton> (panel, 16).getButtonText(), "AUTO");

    // Narrower than the row: it keeps its width and is cut at both sides.
    panel.setSize (300, 145);
    // Margins of 10 leave 280 for the 350-pixel row, so it starts at 10 - 35 = -25 and runs to
    // 325, losing 25 pixels at either side.
    EXPECT_EQ (childAt<juce::Slider> (panel, 0).getX(), 10 + (280 - 350) / 2);
}

TEST_F (EditorLayout, KnobsDriveTheirParameters)
{
    EditorHub hub (processor.apvts);
    SaturationPanel saturationPanel (hub, presets);
    MoreControlPanel panel (hub, saturationPanel);

    // Paired with the knobs by position, so the order must match the children of the panel.
    // ID_ANALOG belongs to the knob captioned Glue.
    const juce::String ids[] = { Params::ID_MIX, Params::ID_TONE, Params::ID_WIDTH, Params::ID_ANALOG, Params::ID_OUTPUT, Params::ID_HI_PASS_FREQ, Params::ID_LOW_PASS_FREQ };

    for (int i = 0; i < 7; ++i)
    {
        auto& knob = childAt<juce::Slider> (panel, i);
        auto& param = parameter (ids[i]);
        const auto target = param.convertFrom0to1 (0.7f);
        // The target is in the parameter's own units, not 0 to 1. Synchronous notification lets
        // the value be read back on the next line without a pump.
        knob.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (raw (ids[i]), target, 0.06) << ids[i];
    }
}

TEST_F (EditorLayout, ModeSelectorRows)
{
    EditorHub hub (processor.apvts);
    SaturationPanel saturationPanel (hub, presets);
    ModeSelector selector (hub, saturationPanel);

    struct Case
    {
        int width;
        std::array<int, 5> xs;
        std::array<int, 5> widths;
    };

    // Margins of 2 at both ends and four gaps of 5 come off the width first. 323 leaves 299, which
    // is 59 for each button with 4 over, and the last button takes those to reach 63. 104 leaves
    // 80, exactly 16 each.
    for (const auto& c : { Case { 323, { 2, 66, 130, 194, 258 }, { 59, 59, 59, 59, 63 } },
                           Case { 104, { 2, 23, 44, 65, 86 }, { 16, 16, 16, 16, 16 } } })
    {
        selector.setSize (c.width, 42);
        EXPECT_EQ (childAt<juce::Label> (selector, 5).getBounds(), Rect (0, 0, c.width, 16));

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (childAt<juce::TextButton> (selector, i).getBounds(), Rect (c.xs[(size_t) i], 20, c.widths[(size_t) i], 22))
                << "width " << c.width << " button " << i;
    }

    const juce::StringArray texts { "SOFT", "HARD", "WARM", "TUBE", "BLOOM" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (childAt<juce::TextButton> (selector, i).getButtonText(), texts[i]);

    EXPECT_EQ (childAt<juce::Label> (selector, 5).getText(), "MODE");
}

TEST_F (EditorLayout, OddEvenSliderWidths)
{
    // Declared before the strip, which takes it as a child, so the slider is still alive when the
    // strip is destroyed.
    juce::Slider slider;
    EditorHub hub (processor.apvts);
    OddEvenSlider strip (hub, slider);

    struct Case
    {
        int width, labelWidth;
        Rect sliderBounds;
    };

    // Each label gets a fifth of the width, rounded down, and the slider what remains between
    // them: 400 gives 80 and 240, 7 gives 1 and 5, and 4 gives no label at all.
    for (const auto& c : { Case { 400, 80, { 80, 0, 240, 70 } }, Case { 7, 1, { 1, 0, 5, 70 } }, Case { 4, 0, { 0, 0, 4, 70 } } })
    {
        strip.setSize (c.width, 70);
        EXPECT_EQ (strip.getLabelWidth(), c.labelWidth);
        EXPECT_EQ (slider.getBounds(), c.sliderBounds);
    }

    EXPECT_EQ (slider.getComponentID(), "slider");
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getParentComponent(), &strip);
}

TEST_F (EditorLayout, GlowFollowsTheSaturation)
{
    EditorHub hub (processor.apvts);
    SaturationPanel panel (hub, presets);
    auto& glow = childAt<Glow> (panel, 0);

    struct Case
    {
        float saturation, size, alpha;
    };

    // The expected values rise with the square root of the saturation: size is 0.5 + 0.25 * root
    // and alpha 0.4 + 0.55 * root. At 0.25 the root is 0.5, giving 0.625 and 0.675.
    for (const auto& c : { Case { 0.0f, 0.5f, 0.4f }, Case { 0.25f, 0.625f, 0.675f }, Case { 1.0f, 0.75f, 0.95f } })
    {
        parameter (Params::ID_SATURATION).setValueNotifyingHost (c.saturation);
        // Read without a pump, so the glow has to be updated within the parameter call itself.
        EXPECT_NEAR (glow.size, c.size, 1e-6f) << c.saturation;
        EXPECT_NEAR (glow.alpha, c.alpha, 1e-6f) << c.saturation;
        EXPECT_EQ (glow.colour, ColorTheme::getThemeForMode (0, false, 0.5f).secondary);
    }
}

TEST_F (EditorLayout, VisualizerPointsTraceTheShapedSine)
{
    EditorHub hub (processor.apvts);
    SaturationVisualizer display (hub);
    display.setSize (400, 200);

    struct Case
    {
        float blend, drive;
    };

    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.0f, 0.5f }, Case { 1.0f, 0.0f }, Case { 0.3f, 1.0f } })
    {
        display.reset (c.blend, c.drive);
        const auto& points = display.getPoints();
        ASSERT_EQ (points.getNumSamples(), 399);
        EXPECT_EQ (display.getXOffset(), 1);

        // The exponent is 1 at no drive, which leaves the curve unshaped, 16 at half drive and 81
        // at full drive.
        const auto p = std::pow (1.0 + 2.0 * c.drive, 4.0);

        for (int i = 0; i < points.getNumSamples(); ++i)
        {
            // The curve written out again in double precision.
            const auto x = std::sin (-juce::MathConstants<double>::pi + juce::MathConstants<double>::twoPi * i / 398.0);
            // Blend 0 is the plain sine and blend 1 its square, which never goes below zero.
            const auto f = c.blend * x * x + (1.0 - c.blend) * x;
            // The negative half mirrors the positive one, which keeps the base of the power
            // between 0 and 1. With f = 0.5 and an exponent of 16 the result is already about
            // 0.99998.
            const auto expected = f > 0.0 ? 1.0 - std::pow (1.0 - f, p) : -(1.0 - std::pow (1.0 + f, p));
            // The phase is summed in single precision; near the crossings the curve's slope (up to
            // the exponent) magnifies that error.
            ASSERT_NEAR (points.getSample (0, i), expected, 1.0e-5 * (p + 1.0)) << "point " << i << " blend " << c.blend << " drive " << c.drive;
        }
    }

    // Narrower than three pixels: fewer than two points.
    for (const auto& [width, count] : { std::pair { 3, 2 }, std::pair { 2, 1 }, std::pair { 1, 0 }, std::pair { 0, 0 } })
    {
        // Resizing alone must rebuild the points, as reset is not called again. The count is the
        // width less one, held at 0 for an empty display.
        display.setSize (width, 200);
        EXPECT_EQ (display.getPoints().getNumSamples(), count) << width;
    }
}

TEST (DebugDisplay, NewOverlayClearsTheLines)
{
    // The lines are static and outlive any overlay, so one is filled beforehand to prove that
    // construction empties them.
    zelk::DebugDisplay::debugLines[3] = "left over";
    zelk::DebugDisplay overlay;

    for (const auto& line : zelk::DebugDisplay::debugLines)
        EXPECT_TRUE (line.isEmpty());
}
