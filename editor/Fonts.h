#pragma once

#include <juce_graphics/juce_graphics.h>

// Font construction that builds against JUCE 7 and JUCE 8 alike: JUCE 8 wants FontOptions.
namespace Fonts
{
inline juce::Font make (float height, int styleFlags = juce::Font::plain)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
#else
    return juce::Font (height, styleFlags);
#endif
}

// A face picked by its style name ("Bold"), as FontOptions::withStyle does.
inline juce::Font makeWithStyle (float height, const juce::String& styleName)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height).withStyle (styleName));
#else
    return juce::Font (height).withTypefaceStyle (styleName);
#endif
}
// The width a text takes in a font, in pixels: JUCE 8 measures it through the glyph arrangement.
inline float widthOf (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace Fonts
