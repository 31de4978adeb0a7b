#include "editor/ColorTheme.h"

#include "dsp/ModePalettes.h"
#include "plugin/Params.h"

#include <array>

bool ColorTheme::isLightTheme = false;

namespace
{
// The fields in the palettes' order.
std::array<juce::Colour*, ModePalettes::numFields> fieldsOf (ColorTheme& t)
{
    return { &t.backgroundTop, &t.backgroundBottom, &t.primary, &t.secondary, &t.text,
             &t.border, &t.panelTop, &t.panelBottom, &t.rotary, &t.accent };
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
        const juce::Colour low (ends[0][i]);
        *fields[i] = palette.blends ? low.interpolatedWith (juce::Colour (ends[1][i]), blend) : low;
    }

    // On the light background a blending palette's knobs wear its blended border.
    if (palette.blends && isLight)
        theme.rotary = theme.border;

    return theme;
}

bool ColorTheme::followsBlend (int mode) noexcept
{
    return ModePalettes::of (mode).blends;
}

int ColorTheme::getModeIndex (juce::AudioProcessorValueTreeState& apvts)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (Params::ID_SATURATION_MODE)))
        return choice->getIndex();

    return -1;
}

juce::ChangeBroadcaster& ColorTheme::getThemeBroadcaster()
{
    static juce::ChangeBroadcaster broadcaster;
    return broadcaster;
}

bool ColorTheme::operator== (const ColorTheme& other) const noexcept
{
    return backgroundTop == other.backgroundTop && backgroundBottom == other.backgroundBottom
        && primary == other.primary && secondary == other.secondary && text == other.text
        && border == other.border && panelTop == other.panelTop && panelBottom == other.panelBottom
        && rotary == other.rotary && accent == other.accent;
}
