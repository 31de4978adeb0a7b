#include "EditorTestSupport.h"

#include "editor/VelmorLookAndFeel.h"

using namespace editortest;

namespace
{
struct Styled
{
    explicit Styled (juce::Component& c) : component (c) { component.setLookAndFeel (&lookAndFeel); }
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
