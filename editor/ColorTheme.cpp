#include "editor/ColorTheme.h"

#include "plugin/Params.h"

#include <array>

bool ColorTheme::isLightTheme = false;

namespace
{
using Column = std::array<juce::uint32, 10>;

// One column per mode, fields in record order; BLOOM has its blend-0 and blend-1 ends.
struct ThemeTable
{
    std::array<Column, 4> fixedModes;
    Column bloomLow;
    Column bloomHigh;
};

const ThemeTable darkTable {
    { { { 0xFF0F1932, 0xFF0A1228, 0xFF64B4FF, 0xFF50AAFF, 0xFFB4DCFF, 0xFF64AAFF, 0xFF192D55, 0xFF121E3C, 0xFF5AAAFF, 0xFF82C8FF },
        { 0xFF280F0F, 0xFF141419, 0xFFFF5050, 0xFFFF6478, 0xFFFFC8C8, 0xFFFF3C3C, 0xFF321419, 0xFF1E191E, 0xFFFF5A64, 0xFFFF96A0 },
        { 0xFF3C1E14, 0xFF1E1419, 0xFFFFB464, 0xFFFF783C, 0xFFFFC896, 0xFFFF9650, 0xFF462319, 0xFF28191E, 0xFFFF8C50, 0xFFFFB478 },
        { 0xFF2D2814, 0xFF19191E, 0xFFFFDC64, 0xFFFFC850, 0xFFFFEBB4, 0xFFDCB43C, 0xFF3C321E, 0xFF231E23, 0xFFF0C850, 0xFFFFDC8C } } },
    { 0xFF28143C, 0xFF190F28, 0xFFB464FF, 0xFFA050FF, 0xFFDCB4FF, 0xFF965AFF, 0xFF321E4B, 0xFF231437, 0xFFAA5AFF, 0xFFC88CFF },
    { 0xFF3C1432, 0xFF280F23, 0xFFFF64B4, 0xFFFF78C8, 0xFFFFB4DC, 0xFFFF5AAA, 0xFF4B1E3C, 0xFF37142D, 0xFFFF6EBE, 0xFFFF96D2 }
};

// The light BLOOM rotary entries are unused: that field copies the blended border.
const ThemeTable lightTable {
    { { { 0xFFEBF5FF, 0xFFF8FCFF, 0xFF2882DC, 0xFF3C96F0, 0xFF142D5A, 0xFF4696E6, 0xFFF5FAFF, 0xFFFAFDFF, 0xFF3C8CE6, 0xFF2878D2 },
        { 0xFFFAF0F0, 0xFFFFFAFA, 0xFFC83232, 0xFFDC505A, 0xFF3C1414, 0xFFC83C3C, 0xFFFCF5F5, 0xFFFFF8F8, 0xFFD24650, 0xFFB43C46 },
        { 0xFFF5EBE1, 0xFFFFFAF5, 0xFFC86428, 0xFFDC783C, 0xFF50321E, 0xFFC8783C, 0xFFFAF0E6, 0xFFFFF5EB, 0xFFD2783C, 0xFFB46432 },
        { 0xFFFAF5E6, 0xFFFFFCF5, 0xFFB48C28, 0xFFC8A03C, 0xFF463C1E, 0xFFB48C28, 0xFFFCF8F0, 0xFFFFFAF2, 0xFFBE9632, 0xFFA0822D } } },
    { 0xFFF5F0FF, 0xFFFCF8FF, 0xFF8C46C8, 0xFFA05ADC, 0xFF3C1E5A, 0xFF9650D2, 0xFFFAF5FF, 0xFFFDFAFF, 0xFF9650D2, 0xFF823CBE },
    { 0xFFFFF0F8, 0xFFFFFAFD, 0xFFC83C8C, 0xFFDC50A0, 0xFF5A1E46, 0xFFD24696, 0xFFFFF8FC, 0xFFFFFCFE, 0xFFD24696, 0xFFBE3C82 }
};

std::array<juce::Colour*, 10> fieldsOf (ColorTheme& t)
{
    return { &t.backgroundTop, &t.backgroundBottom, &t.primary, &t.secondary, &t.text,
             &t.border, &t.panelTop, &t.panelBottom, &t.rotary, &t.accent };
}
} // namespace

ColorTheme ColorTheme::getThemeForMode (int mode, bool isLight, float blend)
{
    const auto& table = isLight ? lightTable : darkTable;
    ColorTheme theme;
    const auto fields = fieldsOf (theme);

    if (mode == 4)
    {
        for (size_t i = 0; i < fields.size(); ++i)
            *fields[i] = juce::Colour (table.bloomLow[i]).interpolatedWith (juce::Colour (table.bloomHigh[i]), blend);

        if (isLight)
            theme.rotary = theme.border;

        return theme;
    }

    const auto& column = table.fixedModes[mode >= 0 && mode < 4 ? static_cast<size_t> (mode) : 0];

    for (size_t i = 0; i < fields.size(); ++i)
        *fields[i] = juce::Colour (column[i]);

    return theme;
}

int ColorTheme::getModeIndex (juce::AudioProcessorValueTreeState& apvts)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (Params::ID_SATURATION_MODE)))
        return choice->getIndex();

    return -1;
}

bool ColorTheme::fetch (juce::AudioProcessorValueTreeState& apvts, ColorTheme& theme, bool followBlend)
{
    const auto mode = getModeIndex (apvts);

    if (mode < 0)
        return false;

    auto blend = 0.5f;

    if (followBlend && mode == 4)
        if (auto* oddEven = apvts.getRawParameterValue (Params::ID_ODD_EVEN_MIX))
            blend = oddEven->load();

    theme = getThemeForMode (mode, isLightTheme, blend);
    return true;
}

bool ColorTheme::affectsTheme (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterID)
{
    return parameterID == Params::ID_SATURATION_MODE
        || (parameterID == Params::ID_ODD_EVEN_MIX && getModeIndex (apvts) == 4);
}

bool ColorTheme::themeFlagChanged (bool& lastSeen) noexcept
{
    if (lastSeen == isLightTheme)
        return false;

    lastSeen = isLightTheme;
    return true;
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
