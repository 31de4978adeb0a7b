#include "EditorTestSupport.h"
#include "ScaledPicture.h"

#include "editor/DesktopScale.h"
#include "editor/ModeSelector.h"
#include "editor/MoreControlPanel.h"
#include "editor/SaturationPanel.h"

using namespace editortest;

TEST (DesktopScale, TakesTheSettingsAsGtkDoes)
{
    struct Case
    {
        const char* what;
        std::optional<int> factor, dpi;
        const char *gdkScale, *gdkDpiScale;
        float scale;
    };

    const Case cases[] = {
        { "nothing set", {}, {}, "", "", 1.0f },
        { "GNOME at 200 %", 2, 196608, "", "", 2.0f },
        { "the window scale alone", 2, {}, "", "", 2.0f },
        { "144 dpi alone", {}, 147456, "", "", 1.5f },
        { "GNOME at 100 % with large text", 1, 122880, "", "", 1.25f },
        { "110 dpi, to the nearest quarter", {}, 112640, "", "", 1.25f },
        { "GDK_SCALE over the settings", 1, 98304, "2", "", 2.0f },
        { "GDK_SCALE 1 under GNOME at 200 %", 2, 196608, "1", "", 1.0f },
        { "GDK_DPI_SCALE", {}, {}, "", "1.5", 1.5f },
        { "GDK_SCALE and GDK_DPI_SCALE", {}, {}, "2", "0.75", 1.5f },
        { "GDK_SCALE that is no whole number", {}, {}, "1.5", "", 1.0f },
        { "GDK_SCALE that is no number", {}, {}, "big", "", 1.0f },
        { "GDK_DPI_SCALE that is no number", {}, {}, "", "-2", 1.0f },
        { "an unset dpi", {}, -1, "", "", 1.0f },
        { "a factor of 0", 0, {}, "", "", 1.0f },
        { "72 dpi", {}, 73728, "", "", 0.75f },
        { "an absurd dpi", {}, 96 * 1024 * 40, "", "", 4.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DesktopScale::fromSettings ({ c.factor, c.dpi, c.gdkScale, c.gdkDpiScale }), c.scale) << c.what;
}

namespace
{
// Where a control's centre is in the editor, at the editor's size.
juce::Point<float> centreOf (juce::Component& editor, juce::Component& control)
{
    return editor.getLocalPoint (&control, control.getLocalBounds().toFloat().getCentre());
}

juce::TextButton& modeButton (juce::Component& editor, int index)
{
    return childAt<juce::TextButton> (childAt<ModeSelector> (childAt<MoreControlPanel> (editor, 1), 14), index);
}

scaledpicture::Cells cellsOf (const juce::Image& image)
{
    return scaledpicture::cells (image.getWidth(), image.getHeight(), [&image] (int x, int y)
                                 { return image.getPixelAt (x, y).getARGB() & 0xffffffu; });
}
} // namespace

using EditorScale = EditorFixture;

// A user's drag keeps the view's proportions and the limits, the panels keep their design
// layout under one scale, the view switch keeps the scale, and the next editor opens at it.
TEST_F (EditorScale, TheUsersSizeKeepsTheProportionsAndIsRemembered)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& shell = dynamic_cast<VelmorSaturatorAudioProcessorEditor&> (*editor);
    ASSERT_TRUE (editor->isResizable());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_NEAR (editor->getConstrainer()->getFixedAspectRatio(), 400.0 / 545.0, 1.0e-6);

    struct Drag
    {
        juce::Rectangle<int> asked, got;
    };

    // From the design size: the right edge, the bottom edge, the left edge, corners, and past
    // the limits on both sides.
    const Drag drags[] = {
        { { 0, 0, 800, 545 }, { 0, 0, 800, 1090 } },
        { { 0, 0, 400, 817 }, { 0, 0, 600, 817 } },
        { { -400, 0, 800, 545 }, { -400, 0, 800, 1090 } },
        { { 0, 0, 1000, 1500 }, { 0, 0, 1000, 1362 } },
        { { 0, 0, 2000, 1000 }, { 0, 0, 734, 1000 } },
        { { 0, 0, 100, 545 }, { 0, 0, 300, 409 } },
        { { 0, 0, 4000, 6000 }, { 0, 0, 1200, 1635 } },
    };

    for (const auto& drag : drags)
    {
        editor->setBounds (0, 0, 400, 545);
        editor->setBoundsConstrained (drag.asked);
        EXPECT_EQ (editor->getBounds(), drag.got) << drag.asked.toString();
        const auto scale = drag.got.getWidth() / 400.0f;
        EXPECT_FLOAT_EQ (shell.getUserScale(), scale);

        // The panels: their design bounds, scaled as one.
        auto& panel = childAt<SaturationPanel> (*editor, 0);
        auto& morePanel = childAt<MoreControlPanel> (*editor, 1);
        EXPECT_EQ (panel.getBounds(), (juce::Rectangle<int> { 0, 0, 400, 400 }));
        EXPECT_EQ (morePanel.getBounds().getWidth(), 400);
        EXPECT_NEAR (morePanel.getBounds().getHeight(), 145, 1);
        EXPECT_TRUE (panel.getTransform() == juce::AffineTransform::scale (scale));
        EXPECT_TRUE (morePanel.getTransform() == juce::AffineTransform::scale (scale));
    }

    editor->setBoundsConstrained ({ 0, 0, 600, 1000 });
    ASSERT_EQ (editor->getBounds(), (juce::Rectangle<int> { 0, 0, 600, 818 }));

    // The simple view at the same scale, and back.
    auto& viewButton = childAt<SaturationPanel> (*editor, 0).moreControlButton;
    viewButton.triggerClick();
    pump();
    EXPECT_EQ (editor->getBounds(), (juce::Rectangle<int> { 0, 0, 600, 600 }));
    EXPECT_NEAR (editor->getConstrainer()->getFixedAspectRatio(), 1.0, 1.0e-6);
    viewButton.triggerClick();
    pump();
    EXPECT_EQ (editor->getBounds(), (juce::Rectangle<int> { 0, 0, 600, 818 }));

    // Kept for the user, not in the plugin's state.
    editor.reset();
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_FALSE (state.toString().contains ("1.5"));
    EXPECT_TRUE (EditorSizeMemory::file().existsAsFile());

    editor.reset (processor.createEditor());
    EXPECT_EQ (editor->getBounds(), (juce::Rectangle<int> { 0, 0, 600, 818 }));

    VelmorSaturatorAudioProcessor other { VelmorSaturatorAudioProcessorEditor::create };
    std::unique_ptr<juce::AudioProcessorEditor> otherEditor (other.createEditor());
    EXPECT_EQ (otherEditor->getBounds(), (juce::Rectangle<int> { 0, 0, 600, 818 })) << "one size for the user, whichever instance";
}

// A settings file that anybody may have edited: what is not a size within the limits is no size.
TEST_F (EditorScale, ARememberedSizeIsCheckedBeforeItIsUsed)
{
    struct Case
    {
        const char* content;
        int width;
    };

    const Case cases[] = {
        { R"(<PROPERTIES><VALUE name="editorScale" val="2"/></PROPERTIES>)", 800 },
        { R"(<PROPERTIES><VALUE name="editorScale" val="0.75"/></PROPERTIES>)", 300 },
        { R"(<PROPERTIES><VALUE name="editorScale" val="3.5"/></PROPERTIES>)", 400 },
        { R"(<PROPERTIES><VALUE name="editorScale" val="-2"/></PROPERTIES>)", 400 },
        { R"(<PROPERTIES><VALUE name="editorScale" val="nan"/></PROPERTIES>)", 400 },
        { R"(<PROPERTIES><VALUE name="editorScale" val="1e1"/></PROPERTIES>)", 400 },
        { R"(<PROPERTIES><VALUE name="editorScale" val="2)", 400 },
        { "\x89PNG\r\n", 400 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (EditorSizeMemory::file().getParentDirectory().createDirectory());
        ASSERT_TRUE (EditorSizeMemory::file().replaceWithText (c.content));
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_EQ (editor->getWidth(), c.width) << c.content;
    }
}

// The host's scale is the editor's transform, on top of the user's size; the desktop's (1 here,
// with no display) stands where the host gives none.
TEST_F (EditorScale, TheHostsScaleTransformsTheWholeEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setBoundsConstrained ({ 0, 0, 600, 818 });

    for (const auto scale : { 2.0f, 1.5f, 1.0f })
    {
        editor->setScaleFactor (scale);
        EXPECT_TRUE (editor->getTransform() == juce::AffineTransform::scale (scale)) << scale;
        EXPECT_EQ (editor->getBounds(), (juce::Rectangle<int> { 0, 0, 600, 818 }));
        EXPECT_EQ (editor->getBoundsInParent().getWidth(), juce::roundToInt (600 * scale));
    }

    // That size, remembered, opens the next editor; a host's scale then takes its place, and
    // the user's drag after it counts on top of the host's scale.
    editor.reset();
    editor.reset (processor.createEditor());
    ASSERT_EQ (editor->getBounds(), (juce::Rectangle<int> { 0, 0, 600, 818 }));
    editor->setScaleFactor (2.0f);
    EXPECT_EQ (editor->getBounds(), (juce::Rectangle<int> { 0, 0, 400, 545 }));
    EXPECT_EQ (editor->getBoundsInParent(), (juce::Rectangle<int> { 0, 0, 800, 1090 }));
    editor->setBoundsConstrained ({ 0, 0, 600, 818 });
    editor->setScaleFactor (1.5f);
    EXPECT_EQ (editor->getBoundsInParent(), (juce::Rectangle<int> { 0, 0, 900, 1227 }));
}

// Hit areas follow: a click at the scaled place of a control hits that control.
TEST_F (EditorScale, AClickAtTheScaledPlaceHitsTheSameControl)
{
    std::unique_ptr<juce::AudioProcessorEditor> reference (processor.createEditor());
    const auto tube = centreOf (*reference, modeButton (*reference, 3));
    const auto hard = centreOf (*reference, modeButton (*reference, 1));
    reference.reset();

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setBoundsConstrained ({ 0, 0, 800, 1090 });
    HeadlessWindow window (*editor);

    window.peer().clickAt (tube * 2.0f);
    pump();
    EXPECT_EQ (raw (Params::ID_SATURATION_MODE), 3.0f);

    editor->setBoundsConstrained ({ 0, 0, 600, 818 });
    window.setSize (editor->getWidth(), editor->getHeight());
    window.peer().clickAt (hard * 1.5f);
    pump();
    EXPECT_EQ (raw (Params::ID_SATURATION_MODE), 1.0f);
}

// The editor at twice its size is its design picture scaled up; panels that only stretched to
// the same size (what the editor did before it scaled) are not.
TEST_F (EditorScale, ThePictureAtTwiceTheSizeIsTheDesignPictureScaledUp)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto design = cellsOf (editor->createComponentSnapshot (editor->getLocalBounds()));

    editor->setBoundsConstrained ({ 0, 0, 800, 1090 });
    const auto twice = editor->createComponentSnapshot (editor->getLocalBounds());
    ASSERT_EQ (twice.getWidth(), 800);
    ASSERT_EQ (twice.getHeight(), 1090);
    const auto scaled = scaledpicture::compare (design, cellsOf (twice));
    EXPECT_LT (scaled.mean, scaledpicture::meanTolerance);
    EXPECT_LT (scaled.largest, scaledpicture::largestTolerance);

    // The same panels stretched to 800 x 1090 without scaling.
    auto& panel = childAt<SaturationPanel> (*editor, 0);
    auto& morePanel = childAt<MoreControlPanel> (*editor, 1);
    juce::Image stretched (juce::Image::ARGB, 800, 1090, true);
    {
        juce::Graphics g (stretched);
        g.fillAll (juce::Colours::black);

        for (auto [component, area] : { std::pair { static_cast<juce::Component*> (&panel), juce::Rectangle<int> (0, 0, 800, 400) },
                                        std::pair { static_cast<juce::Component*> (&morePanel), juce::Rectangle<int> (0, 400, 800, 690) } })
        {
            component->setTransform ({});
            component->setBounds (area.withZeroOrigin());
            g.drawImageAt (component->createComponentSnapshot (component->getLocalBounds()), area.getX(), area.getY());
        }
    }

    const auto stretch = scaledpicture::compare (design, cellsOf (stretched));
    EXPECT_GT (stretch.largest, scaledpicture::largestTolerance);
    std::cout << "scaled: mean " << scaled.mean << ", largest " << scaled.largest << "; stretched: mean " << stretch.mean << ", largest " << stretch.largest << std::endl;
}
