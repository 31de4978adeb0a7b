#include "EditorTestSupport.h"

#include "editor/VelmorLookAndFeel.h"

using namespace editortest;

namespace
{
struct Styled
{
    explicit Styled (juce::Component& c)
        : component (c) { component.setLookAndFeel (&lookAndFeel); }
    ~Styled() { component.setLookAndFeel (nullptr); }

    juce::Image snapshot() { return component.createComponentSnapshot (component.getLocalBounds()); }

    VelmorLookAndFeel lookAndFeel;
    juce::Component& component;
};
} // namespace

TEST (VelmorLookAndFeel, RotaryKnobIsADiscWithAWhitePointer)
{
    struct Case
    {
        int width, height;
        float radius;
    };

    for (const auto& c : { Case { 100, 60, 26.0f }, Case { 44, 44, 18.0f }, Case { 344, 144, 68.0f } })
    {
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setSize (c.width, c.height);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5); // the pointer straight up
        Styled styled (knob);
        const auto disc = styled.lookAndFeel.findColour (juce::Slider::rotarySliderFillColourId);
        const auto image = styled.snapshot();
        const auto cx = c.width / 2;
        const auto cy = c.height / 2;
        const auto r = static_cast<int> (c.radius);

        // Disc below the centre up to its rim, nothing beyond it.
        EXPECT_LE (colourDistance (image.getPixelAt (cx, cy + r - 2), disc), 1) << c.width;
        EXPECT_EQ (image.getPixelAt (cx, cy + r + 2).getAlpha(), 0) << c.width;
        EXPECT_EQ (image.getPixelAt (cx + r + 2, cy).getAlpha(), 0) << c.width;

        // The pointer: white from the rim to 0.6 r, disc again nearer the centre. The small knob's
        // pointer is 1.8 pixels wide, so the probed pixel keeps a tenth of the disc colour.
        EXPECT_LE (colourDistance (image.getPixelAt (cx, cy - static_cast<int> (0.8f * c.radius)), juce::Colours::white), 16) << c.width;
        EXPECT_LE (colourDistance (image.getPixelAt (cx, cy - static_cast<int> (0.4f * c.radius)), disc), 1) << c.width;
    }
}

TEST (VelmorLookAndFeel, LinearThumbIsEighteenPixelsOnAnySlider)
{
    for (const auto height : { 70, 10 })
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setSize (200, height);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5);
        Styled styled (slider);
        const auto image = styled.snapshot();
        const auto thumb = styled.lookAndFeel.findColour (juce::Slider::thumbColourId);

        // Scan the thumb's row for the span of its colour.
        int first = -1, last = -1;

        for (int x = 0; x < image.getWidth(); ++x)
            if (colourDistance (image.getPixelAt (x, height / 2), thumb) <= 8)
            {
                first = first < 0 ? x : first;
                last = x;
            }

        ASSERT_GE (first, 0) << height;
        EXPECT_NEAR (last - first + 1, 18, 2) << "slider height " << height;
    }
}

TEST (VelmorLookAndFeel, OnlyToggledButtonsShowTheFixedAccentOutline)
{
    for (const auto toggled : { false, true })
    {
        juce::TextButton button;
        button.setSize (80, 30);
        button.setToggleState (toggled, juce::dontSendNotification);
        Styled styled (button);
        styled.lookAndFeel.updateColors (juce::Colour (0xFF112233), juce::Colour (0xFF445566), juce::Colour (0xFF778899));
        const auto image = styled.snapshot();

        // Middle of the left edge: the 3-pixel outline, or nothing at all.
        const auto edge = image.getPixelAt (1, 15);
        const auto inside = image.getPixelAt (40, 4);
        EXPECT_EQ (inside.getAlpha(), 0) << toggled;

        if (toggled)
            EXPECT_LE (colourDistance (edge, VelmorLookAndFeel::colourAccent), 2) << edge.toDisplayString (true);
        else
            EXPECT_EQ (edge.getAlpha(), 0);
    }
}

TEST (VelmorLookAndFeel, ModeButtonsWearTheirThemesEdgesAndShades)
{
    struct Case
    {
        bool light;
        bool plainEdge; // the light theme's pale face has a plain edge, the dark one a glassy edge
    };

    for (const auto& c : { Case { true, true }, Case { false, false } })
    {
        const auto theme = ColorTheme::getThemeForMode (0, c.light, 0.5f);
        const auto& colours = theme.modeButtons;
        juce::TextButton button;
        button.setSize (59, 22);
        VelmorLookAndFeel::setKind (button, VelmorLookAndFeel::ButtonKind::mode);
        button.setColour (juce::TextButton::buttonColourId, colours.face);
        Styled styled (button);
        styled.lookAndFeel.setTheme (theme);

        // On the panel, as in the editor.
        const auto paint = [&] (juce::Button::ButtonState state)
        {
            button.setState (state);
            juce::Image image (juce::Image::ARGB, 59, 22, true);
            juce::Graphics g (image);
            g.fillAll (theme.panelTop);
            button.paintEntireComponent (g, false);
            return image;
        };

        const auto face = theme.panelTop.overlaidWith (colours.face);
        const auto normal = paint (juce::Button::buttonNormal).getPixelAt (29, 11);
        const auto over = paint (juce::Button::buttonOver).getPixelAt (29, 11);
        const auto down = paint (juce::Button::buttonDown).getPixelAt (29, 11);

        // The face; lit under the mouse (darkened, the pale face on the light theme); darker pressed.
        EXPECT_LE (colourDistance (normal, face), 1) << c.light;
        EXPECT_LE (colourDistance (over, face.overlaidWith (c.plainEdge ? colours.plainHover : colours.glassHover)), 1) << c.light;
        EXPECT_EQ (over.getBrightness() > normal.getBrightness(), ! c.plainEdge) << c.light;
        EXPECT_LE (colourDistance (down, face.overlaidWith (colours.pressed)), 1) << c.light;
        EXPECT_LT (down.getBrightness(), normal.getBrightness()) << c.light;

        // The edge, at the middle of the left side: plain, or the glassy gradient half way down,
        // lighter at the top than at the bottom.
        const auto image = paint (juce::Button::buttonNormal);
        const auto edge = c.plainEdge ? colours.plainEdge : colours.glassTop.interpolatedWith (colours.glassBottom, 0.5f);
        EXPECT_LE (colourDistance (image.getPixelAt (0, 11), face.overlaidWith (edge)), 3) << c.light;

        if (! c.plainEdge)
        {
            EXPECT_GT (image.getPixelAt (29, 0).getBrightness(), image.getPixelAt (29, 21).getBrightness() + 0.1f);
        }
    }
}

using EditorLook = EditorFixture;

TEST_F (EditorLook, EveryComponentDrawsThroughTheEditorsOneLook)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& look = editor->getLookAndFeel();
    ASSERT_NE (dynamic_cast<VelmorLookAndFeel*> (&look), nullptr);
    int components = 0;

    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            const auto* button = dynamic_cast<juce::Button*> (child);
            EXPECT_EQ (&child->getLookAndFeel(), &look) << typeid (*child).name() << (button != nullptr ? " " + button->getButtonText() : juce::String());
            ++components;
            visit (*child);
        }
    };

    visit (*editor);
    EXPECT_GT (components, 30);
}
