/*
 * Builds an editor's complete colour set from a mode, the light or dark choice and a blend
 * position. The ten palette colours are filled first, and the button and control groups are then
 * derived from them, so that order matters. The process-wide theme flag and the broadcaster that
 * announces its changes live here as well, along with the mode lookup and the field-by-field
 * comparisons.
 */
#include "editor/ColorTheme.h"

#include "dsp/ModePalettes.h"
#include "plugin/Params.h"

#include <array>
#include <tuple>

// Writing the flag tells nobody; EditorHub::switchTheme flips it and then sends the broadcaster's
// message.
bool ColorTheme::isLightTheme = false;

namespace
{
// The mode buttons of a theme. The unselected faces are the theme's own, whatever the mode; on the
// dark theme their text is the mode's, faded.
ColorTheme::ModeButtonColours modeButtonColours (bool isLight, juce::Colour text)
{
    using C = juce::Colour;
    ColorTheme::ModeButtonColours colours;
    // The leading byte is the alpha: 0xE6 is 230 of 255, about 90 % opaque, and 0x99 is 60 %, so
    // the background shows through the faces.
    colours.face = C (isLight ? 0xE6F5F5FA : 0x9919191E);
    colours.faceOn = C (isLight ? 0xF2EBEBF5 : 0xCC232328);
    // The cast picks the overload that takes alpha as 0 to 255; the other one takes a float from 0
    // to 1. 0x80 is about half opaque.
    colours.text = isLight ? C (0xB250505A) : text.withAlpha (static_cast<juce::uint8> (0x80));
    colours.textOn = isLight ? C (0xD93C3C46) : text.withAlpha (static_cast<juce::uint8> (0xB2));
    colours.chosenText = C (0xFFFFFFFF);
    colours.plainEdge = C (0x80B4B4BE);
    colours.plainHover = C (0x0D000000);
    colours.glassTop = C (0x66FFFFFF);
    colours.glassBottom = C (0x1AFFFFFF);
    colours.glassRim = C (0x33FFFFFF);
    colours.glassHover = C (0x14FFFFFF);
    colours.pressed = C (0x26000000);
    colours.paleFacesArePlain = isLight;
    return colours;
}

// Reads the finished palette fields of the theme, so it must run after they are filled.
ColorTheme::ControlColours controlColours (const ColorTheme& theme)
{
    ColorTheme::ControlColours colours;
    colours.faceTop = theme.panelTop;
    colours.faceBottom = theme.panelBottom;
    colours.field = theme.backgroundBottom;
    colours.text = theme.text;
    colours.dimText = theme.text.withAlpha (static_cast<juce::uint8> (0x80));
    colours.header = theme.primary;
    colours.edge = theme.border;
    // 0x59 is 89 of 255, about 35 % opaque, and the highlight's 0x4C is about 30 %.
    colours.lit = theme.border.withAlpha (static_cast<juce::uint8> (0x59));
    colours.highlight = theme.primary.withAlpha (static_cast<juce::uint8> (0x4C));
    colours.mark = theme.secondary;
    return colours;
}

// The fields in the palettes' order.
std::array<juce::Colour*, ModePalettes::numFields> fieldsOf (ColorTheme& t)
{
    // The order is the only link between a palette column and its field. Two swapped entries would
    // still compile and would swap those colours in every mode. The pointers are good only as long
    // as the theme passed in.
    return { &t.backgroundTop, &t.backgroundBottom, &t.primary, &t.secondary, &t.text, &t.border, &t.panelTop, &t.panelBottom, &t.rotary, &t.accent };
}
} // namespace

ColorTheme ColorTheme::getThemeForMode (int mode, bool isLight, float blend)
{
    const auto& palette = ModePalettes::of (mode);
    const auto& ends = isLight ? palette.light : palette.dark;
    ColorTheme theme;
    const auto fields = fieldsOf (theme);

    for (size_t i = 0; i < fields.size(); ++i)
    {
        // Blend 0 gives the first row of the palette and 1 the second. A palette that does not
        // blend uses its first row alone, whatever the blend.
        const juce::Colour low (ends[0][i]);
        *fields[i] = palette.blends ? low.interpolatedWith (juce::Colour (ends[1][i]), blend) : low;
    }

    // On the light background a blending palette's knobs wear its blended border.
    if (palette.blends && isLight)
        theme.rotary = theme.border;

    theme.modeButtons = modeButtonColours (isLight, theme.text);
    theme.controls = controlColours (theme);
    return theme;
}

bool ColorTheme::followsBlend (int mode) noexcept
{
    return ModePalettes::of (mode).blends;
}

int ColorTheme::getModeIndex (juce::AudioProcessorValueTreeState& apvts)
{
    // A missing parameter gives a null pointer, which the cast passes on as null, so both failures
    // end in -1.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (Params::ID_SATURATION_MODE)))
        return choice->getIndex();

    return -1;
}

juce::ChangeBroadcaster& ColorTheme::getThemeBroadcaster()
{
    // Created on the first call and shared by every later caller.
    static juce::ChangeBroadcaster broadcaster;
    return broadcaster;
}

bool ColorTheme::operator== (const ColorTheme& other) const noexcept
{
    return backgroundTop == other.backgroundTop && backgroundBottom == other.backgroundBottom && primary == other.primary && secondary == other.secondary && text == other.text && border == other.border && panelTop == other.panelTop && panelBottom == other.panelBottom && rotary == other.rotary && accent == other.accent && modeButtons == other.modeButtons && controls == other.controls;
}

bool ColorTheme::ControlColours::operator== (const ControlColours& other) const noexcept
{
    // The tie holds references, so nothing is copied. A field added to the struct must be added
    // here too, or sets differing only in it would count as equal.
    const auto fields = [] (const ControlColours& c)
    { return std::tie (c.faceTop, c.faceBottom, c.field, c.text, c.dimText, c.header, c.edge, c.lit, c.highlight, c.mark); };
    return fields (*this) == fields (other);
}

bool ColorTheme::ModeButtonColours::operator== (const ModeButtonColours& other) const noexcept
{
    const auto fields = [] (const ModeButtonColours& c)
    { return std::tie (c.face, c.faceOn, c.text, c.textOn, c.chosenText, c.plainEdge, c.plainHover, c.glassTop, c.glassBottom, c.glassRim, c.glassHover, c.pressed, c.paleFacesArePlain); };
    return fields (*this) == fields (other);
}
