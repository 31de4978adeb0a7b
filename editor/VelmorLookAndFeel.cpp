/*
 * Draws the editor's buttons, sliders, knobs and popup menus from one stored theme. A button
 * carries its kind as a property on the component; the background, font and text hooks each read
 * it back and branch on it. Theme colours take two routes: those JUCE finds by colour id are
 * copied into the look's table, while the custom button and menu drawing reads the stored theme at
 * paint time. JUCE paints a button's background before its text, so outlines and fills lie under
 * letters and triangles.
 */
#include "editor/VelmorLookAndFeel.h"

#include "editor/Fonts.h"

const juce::Colour VelmorLookAndFeel::colourAccent { 0xFF64E6FF };
const juce::Colour VelmorLookAndFeel::colourFont { 0xFF78F0FF };
const juce::Colour VelmorLookAndFeel::colourRotary { 0xFFB478FF };

namespace
{
// Shared by setKind and kindOf, which must use the same key, or every button would read back as
// plain.
const juce::Identifier buttonKindProperty { "orlantButtonKind" };
} // namespace

// The kind travels with the button, not the look, so it survives a change of theme. A second call
// overwrites the first, and storing it does not redraw the button.
void VelmorLookAndFeel::setKind (juce::Button& button, ButtonKind kind)
{
    // Kept as an int because a juce::var holds no enum; kindOf casts it back.
    button.getProperties().set (buttonKindProperty, static_cast<int> (kind));
}

VelmorLookAndFeel::ButtonKind VelmorLookAndFeel::kindOf (const juce::Button& button)
{
    // A button that was never given a kind reads as plain, so it shows no background until it is
    // toggled on.
    return static_cast<ButtonKind> (static_cast<int> (button.getProperties().getWithDefault (buttonKindProperty, static_cast<int> (ButtonKind::plain))));
}

VelmorLookAndFeel::VelmorLookAndFeel()
{
    // Until a theme comes, the buttons' edges and bands are in the accent.
    theme.primary = theme.border = theme.accent = colourAccent;
    theme.rotary = colourRotary;
    theme.text = colourFont;
    // This fills only the slider, text button and label ids; menu, text field and caret ids keep
    // the base look's colours until setTheme runs.
    updateColors (theme.accent, theme.rotary, theme.text);
}

VelmorLookAndFeel::~VelmorLookAndFeel() = default;

// Keeps its own copy of the theme, then refreshes the id table from it. Both are needed: without
// the copy the custom drawing would stay in the old colours, without the ids the JUCE-drawn parts
// would.
void VelmorLookAndFeel::setTheme (const ColorTheme& newTheme)
{
    theme = newTheme;
    updateColors (theme.accent, theme.rotary, theme.text);

    const auto& controls = theme.controls;
    // The menu's face is painted as a gradient by drawPopupMenuBackground; this id holds the
    // gradient's lower colour for code that asks for a single one.
    setColour (juce::PopupMenu::backgroundColourId, controls.faceBottom);
    setColour (juce::PopupMenu::textColourId, controls.text);
    setColour (juce::PopupMenu::headerTextColourId, controls.header);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, controls.highlight);
    setColour (juce::PopupMenu::highlightedTextColourId, controls.text);

    setColour (juce::TextEditor::backgroundColourId, controls.field);
    setColour (juce::TextEditor::textColourId, controls.text);
    setColour (juce::TextEditor::highlightColourId, controls.highlight);
    setColour (juce::TextEditor::highlightedTextColourId, controls.text);
    // withAlpha replaces the alpha, and the cast selects its 0-255 overload rather than the 0-1
    // float one. 0x99 is 153 of 255, so the outline is at 60 % until the field takes focus.
    setColour (juce::TextEditor::outlineColourId, controls.edge.withAlpha (static_cast<juce::uint8> (0x99)));
    setColour (juce::TextEditor::focusedOutlineColourId, controls.edge);
    setColour (juce::CaretComponent::caretColourId, theme.primary);
}

// Changes the id table and leaves the stored theme alone, so outlines, triangles and bands drawn
// from the theme do not follow a direct call, and a later setTheme replaces what it set. A
// component with its own colour for an id keeps that one.
void VelmorLookAndFeel::updateColors (const juce::Colour& accent, const juce::Colour& rotary, const juce::Colour& font)
{
    setColour (juce::Slider::thumbColourId, accent);
    // Three strengths of one accent: thumb full, track 60 % (0x99), background 40 % (0x66).
    setColour (juce::Slider::trackColourId, accent.withAlpha (static_cast<juce::uint8> (0x99)));
    setColour (juce::Slider::backgroundColourId, accent.withAlpha (static_cast<juce::uint8> (0x66)));
    setColour (juce::Slider::rotarySliderFillColourId, rotary);
    // On and off share a colour, so toggling does not change the text that the base look draws.
    setColour (juce::TextButton::textColourOffId, font);
    setColour (juce::TextButton::textColourOnId, font);
    setColour (juce::Label::textColourId, font);
}

// Only the mode kind uses the background colour JUCE passes in; the other kinds take theirs from
// the theme or the fixed accent. The switch has no default, so a compiler can warn when a new kind
// is not handled.
void VelmorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    switch (kindOf (button))
    {
        case ButtonKind::outlined:
            drawOutlinedButton (g, button, highlighted || down);
            return;

        case ButtonKind::band:
            // Idle, the view button is just its text on the panel.
            if (highlighted || down)
            {
                g.setColour (theme.primary.withAlpha (static_cast<juce::uint8> (0x4C)));
                g.fillRect (button.getLocalBounds());
            }
            return;

        case ButtonKind::mode:
            drawModeButton (g, button, backgroundColour, highlighted, down);
            return;

        case ButtonKind::arrow:
        case ButtonKind::presetName:
        case ButtonKind::slots:
        case ButtonKind::copy:
            drawOutlinedButton (g, button, highlighted || down);
            return;

        case ButtonKind::plain:
            break;
    }

    // Only a toggled button shows anything, and always in the fixed accent.
    if (! button.getToggleState())
        return;

    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    g.setColour (colourAccent);
    // A stroke is centred on its path: 3 wide on a path inset by 0.5, it reaches 1 pixel past the
    // bounds, where clipping leaves about 2 pixels showing along the straight sides.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, 6.5567f, 3.0f);
}

void VelmorLookAndFeel::drawOutlinedButton (juce::Graphics& g, juce::Button& button, bool lit)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const juce::Rectangle<float> outline (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    g.setColour (theme.border);
    g.drawRoundedRectangle (outline, 3.0f, 1.5f);

    // Hovered or pressed it lights faintly; a toggle that is on (HQ) lights more.
    const auto alpha = button.getToggleState() ? (lit ? 0x73 : 0x59) : (lit ? 0x33 : 0x00);

    // Alpha 0 is idle and off, and skips the fill. Otherwise it is 0x33 (20 %) for hover or press,
    // 0x59 (35 %) for on, 0x73 (45 %) for both. The toggle state alone decides what is on, so a
    // slots button set to B is filled too.
    if (alpha > 0)
    {
        const juce::Rectangle<float> fill (bounds.getX() + 1.0f, bounds.getY() + 1.0f, juce::jmax (0.0f, bounds.getWidth() - 2.0f), juce::jmax (0.0f, bounds.getHeight() - 2.0f));
        g.setColour (theme.border.withAlpha (static_cast<juce::uint8> (alpha)));
        g.fillRoundedRectangle (fill, 3.0f);
    }
}

// Paints in layers: face, edge, optional rim, then the hover or press shade on top. The order
// matters, as each layer covers part of the one before.
void VelmorLookAndFeel::drawModeButton (juce::Graphics& g, juce::Button& button, juce::Colour face, bool highlighted, bool down)
{
    const auto& look = theme.modeButtons;
    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());
    const auto brightness = face.getBrightness();
    // Brightness runs from 0 to 1 and chooses the edge. A face of 0.8 is plain if the theme allows
    // it, otherwise glassy with a rim; 0.5 is glassy with a rim; 0.2 is glassy without one.
    const auto plain = look.paleFacesArePlain && brightness > 0.6f;

    g.setColour (face);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const juce::Rectangle<float> outer (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    if (plain)
    {
        g.setColour (look.plainEdge);
        g.drawRoundedRectangle (outer, 3.0f, 1.5f);
    }
    else
    {
        // A glassy edge: brighter at the top, and an inner rim on the brighter faces.
        g.setGradientFill (juce::ColourGradient (look.glassTop, w / 2.0f, 0.5f, look.glassBottom, w / 2.0f, h - 0.5f, false));
        g.drawRoundedRectangle (outer, 3.0f, 1.5f);

        if (brightness > 0.3f)
        {
            g.setColour (look.glassRim);
            g.drawRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f) }, 2.5f, 0.8f);
        }
    }

    // Inset by 2 so the shade leaves most of the edge uncovered.
    const juce::Rectangle<float> inner (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f));

    // Pressed is tested first because a button held under the mouse can be both pressed and
    // highlighted.
    if (down)
    {
        g.setColour (look.pressed);
        g.fillRoundedRectangle (inner, 3.0f);
    }
    else if (highlighted)
    {
        g.setColour (plain ? look.plainHover : look.glassHover);
        g.fillRoundedRectangle (inner, 3.0f);
    }
}

// Kinds with a fixed size ignore the button's height; the rest scale with it in the base look. The
// custom text drawing below calls this too, so a size changed here reaches both.
juce::Font VelmorLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    switch (kindOf (button))
    {
        case ButtonKind::mode:
            return Fonts::makeWithStyle (10.0f, "Bold");
        case ButtonKind::presetName:
            return Fonts::make (12.0f);
        case ButtonKind::slots:
        case ButtonKind::copy:
            return Fonts::makeWithStyle (11.0f, "Bold");
        case ButtonKind::plain:
        case ButtonKind::outlined:
        case ButtonKind::band:
        case ButtonKind::arrow:
            break;
    }

    return juce::LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
}

// Arrow, preset name, slots and copy draw their own text, which does not change on hover or press;
// the other kinds fall through to the base look and its colour ids.
void VelmorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();

    switch (kindOf (button))
    {
        case ButtonKind::arrow:
        {
            // A small triangle, pointing left for "<" and right otherwise.
            const auto centre = bounds.getCentre();
            // Sized by the shorter side: a 20 x 24 button gives 4, so for ">" the tip is at x 14
            // and the base at x 6, from y 8 to 16.
            const auto half = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.2f;
            const auto tip = button.getButtonText() == "<" ? -1.0f : 1.0f;
            juce::Path triangle;
            triangle.addTriangle (centre.x + tip * half, centre.y, centre.x - tip * half, centre.y - half, centre.x - tip * half, centre.y + half);
            g.setColour (theme.primary);
            g.fillPath (triangle);
            return;
        }

        case ButtonKind::presetName:
            drawPresetName (g, button);
            return;

        case ButtonKind::slots:
            drawSlots (g, button);
            return;

        case ButtonKind::copy:
        {
            // "A>B": the two letters and an arrow from the first to the second.
            const auto text = button.getButtonText();
            g.setFont (getTextButtonFont (button, button.getHeight()));
            g.setColour (theme.primary);
            auto area = bounds.reduced (3.0f, 0.0f);
            // Measured before either letter is cut off, so both get the same width. A button 46
            // wide leaves 40 after the margins: 12 for each letter and 16 between them for the
            // arrow.
            const auto letter = area.getWidth() * 0.3f;
            // Only the first and last characters are drawn; whatever stands between them is
            // replaced by the arrow.
            g.drawText (text.substring (0, 1), area.removeFromLeft (letter), juce::Justification::centred, false);
            g.drawText (text.getLastCharacters (1), area.removeFromRight (letter), juce::Justification::centred, false);
            juce::Path arrow;
            arrow.addArrow ({ area.getX(), area.getCentreY(), area.getRight(), area.getCentreY() }, 1.2f, 5.0f, 4.0f);
            g.fillPath (arrow);
            return;
        }

        case ButtonKind::plain:
        case ButtonKind::outlined:
        case ButtonKind::band:
        case ButtonKind::mode:
            break;
    }

    juce::LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
}

// Space is taken from the right first, so the menu mark keeps its place whatever the name's
// length. A button 120 wide leaves 96 for the name: 12 go to the margins, 8 to the mark, 4 to the
// gap.
void VelmorLookAndFeel::drawPresetName (juce::Graphics& g, juce::TextButton& button)
{
    auto area = button.getLocalBounds().toFloat().reduced (6.0f, 0.0f);

    // A menu opens here: a small triangle at the right.
    const auto markArea = area.removeFromRight (8.0f);
    const auto centre = markArea.getCentre();
    juce::Path menuMark;
    menuMark.addTriangle (centre.x - 3.5f, centre.y - 2.0f, centre.x + 3.5f, centre.y - 2.0f, centre.x, centre.y + 2.5f);
    g.setColour (theme.primary);
    g.fillPath (menuMark);
    area.removeFromRight (4.0f);

    const auto name = button.getButtonText();
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);

    if (name.isEmpty())
    {
        g.setColour (theme.controls.dimText);
        g.drawText ("no preset", area, juce::Justification::centredLeft, true);
        return;
    }

    // The edited mark, " *" at the end of the text: right after the name, in the mark's colour,
    // never cut off by a long name.
    const auto edited = name.endsWith (" *");
    const auto shown = edited ? name.dropLastCharacters (2) : name;
    const auto markWidth = edited ? 10.0f : 0.0f;
    // Rounding up and adding 1 keeps a name that fits from being shortened by a fraction of a
    // pixel. With 96 available and the edited mark's 10 set aside, a name measuring 40.2 gets 42
    // and the star follows at once; one measuring 120.3 is held to 86 and ends in an ellipsis.
    const auto nameWidth = juce::jmin (area.getWidth() - markWidth, std::ceil (Fonts::widthOf (font, shown)) + 1.0f);

    g.setColour (theme.controls.text);
    g.drawText (shown, area.withWidth (nameWidth), juce::Justification::centredLeft, true);

    if (edited)
    {
        g.setColour (theme.controls.mark);
        g.drawText ("*", area.withX (area.getX() + nameWidth).withWidth (markWidth), juce::Justification::centred, false);
    }
}

void VelmorLookAndFeel::drawSlots (juce::Graphics& g, juce::TextButton& button)
{
    // Two halves, A and B; the one in use (B when toggled on) lit, its letter in the primary.
    auto area = button.getLocalBounds().toFloat().reduced (2.0f);
    // removeFromLeft also shrinks area, so from here on area is the right half, B.
    const auto a = area.removeFromLeft (area.getWidth() * 0.5f);
    const auto inUse = button.getToggleState() ? area : a;

    g.setColour (theme.controls.lit);
    g.fillRoundedRectangle (inUse, 2.0f);

    g.setFont (getTextButtonFont (button, button.getHeight()));

    for (const auto& [half, letter] : { std::pair { a, "A" }, std::pair { area, "B" } })
    {
        // inUse is a copy of one of the two halves, so exact comparison of the rectangles is
        // enough to find the lit one.
        g.setColour (half == inUse ? theme.primary : theme.controls.dimText);
        g.drawText (letter, half, juce::Justification::centred, false);
    }
}

void VelmorLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& controls = theme.controls;
    g.setGradientFill (juce::ColourGradient (controls.faceTop, 0.0f, 0.0f, controls.faceBottom, 0.0f, static_cast<float> (height), false));
    g.fillAll();
    g.setColour (controls.edge);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font VelmorLookAndFeel::getPopupMenuFont()
{
    return Fonts::make (13.0f);
}

void VelmorLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // The base call comes first because it sets both sizes; only a separator's height is then
    // replaced, so it stays fixed whatever the standard item height.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    if (isSeparator)
        idealHeight = menuSeparatorHeight;
}

void VelmorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (! slider.isBar())
    {
        // The base draws the tracks and takes the thumb size from getSliderThumbRadius.
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // Bars: the value fill only, no outline around it.
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    // sliderPos is a pixel position, not a proportion. A horizontal bar fills from the left edge
    // to it; a vertical one from it down to the bottom, as y grows downwards: with y 0, height 80
    // and sliderPos 20 the fill is 60 high.
    g.fillRect (slider.isHorizontal()
                    ? juce::Rectangle<float> (static_cast<float> (x), static_cast<float> (y) + 0.5f, sliderPos - static_cast<float> (x), static_cast<float> (height) - 1.0f)
                    : juce::Rectangle<float> (static_cast<float> (x) + 0.5f, sliderPos, static_cast<float> (width) - 1.0f, static_cast<float> (y + height) - sliderPos));
}

void VelmorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The halves are whole-number divisions, and 4 pixels stay free around the disc: 61 x 61 gives
    // 30 - 4 = 26, while the centre keeps its fraction at 30.5.
    const auto radius = static_cast<float> (juce::jmin (width / 2, height / 2)) - 4.0f;
    const auto centreX = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const auto centreY = static_cast<float> (y) + static_cast<float> (height) * 0.5f;

    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.fillEllipse (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);

    // The pointer runs from the rim to 60 % of the radius.
    const auto pointerLength = 0.4f * radius;
    const auto pointerThickness = 0.25f * pointerLength;
    juce::Path pointer;
    // Built pointing straight up from the origin so that it can be rotated about the knob's
    // centre. With radius 26 it is 10.4 long and 2.6 wide.
    pointer.addRectangle (-pointerThickness * 0.5f, -radius, pointerThickness, pointerLength);

    // Angles are in radians, clockwise from the top. From 1.2 pi to 2.8 pi, a proportion of 0.5
    // gives 2 pi, straight up.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.setColour (juce::Colours::white);
    // Rotation has to come before the translation; the other way round the pointer would swing
    // about the component's origin.
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
}

int VelmorLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // The base look draws a linear slider's round thumb with this as its full width, and the
    // slider layout insets the track by it at both ends, so a larger value also shortens the
    // thumb's travel.
    return 18;
}
