// JUCE's X settings reader is declared in a header that needs JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// With factor 2 and Xft/DPI 196608, the text scale is 196608 / 98304 / 2 = 1 and the result is 2.
// GDK_SCALE=3 on top replaces the window part alone: the text part is still divided by the
// settings' own 2, so the result is 3.
float DesktopScale::fromSettings (const Settings& settings)
{
    const auto positive = [] (const std::optional<int>& value)
    { return value.has_value() && *value > 0; };

    // GDK takes a whole number of GDK_SCALE and ignores anything else there.
    const auto settingsWindowScale = positive (settings.windowScalingFactor) ? *settings.windowScalingFactor : 1;
    const auto environmentScale = settings.gdkScale.trim();
    // Text such as "1.5" fails the digit test and an empty variable or "0" fails the test above
    // zero; both fall back to the X setting's factor.
    const auto windowScale = environmentScale.containsOnly ("0123456789") && environmentScale.getIntValue() > 0
                                 ? environmentScale.getIntValue()
                                 : settingsWindowScale;

    // Xft/DPI already holds the window scale of the settings it came with.
    auto textScale = positive (settings.xftDpi) ? *settings.xftDpi / (1024.0 * 96.0) / settingsWindowScale : 1.0;
    const auto dpiScale = settings.gdkDpiScale.trim().getDoubleValue();

    // An unset GDK_DPI_SCALE parses as 0 and leaves the text scale as it is.
    if (std::isfinite (dpiScale) && dpiScale > 0.0)
        textScale *= dpiScale;

    // A product of 1.3 becomes 5.2, rounds to 5 and gives 1.25.
    const auto scale = std::round (windowScale * textScale * 4.0) / 4.0;
    return juce::jlimit (smallest, largest, static_cast<float> (std::isfinite (scale) ? scale : 1.0));
}

DesktopScale::Settings DesktopScale::read()
{
    Settings settings;
    settings.gdkScale = juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {});
    settings.gdkDpiScale = juce::SystemStats::getEnvironmentVariable ("GDK_DPI_SCALE", {});

    if (auto* windowSystem = juce::XWindowSystem::getInstance())
    {
        if (auto* xSettings = windowSystem->getXSettings())
        {
            const auto integer = [xSettings] (const char* name) -> std::optional<int>
            {
                const auto setting = xSettings->getSetting (name);

                if (setting.type == juce::XWindowSystemUtilities::XSetting::Type::integer)
                    return setting.integerValue;

                return std::nullopt;
            };

            settings.windowScalingFactor = integer ("Gdk/WindowScalingFactor");
            settings.xftDpi = integer ("Xft/DPI");
        }
    }

    return settings;
}

void DesktopScale::applyToApplication()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* primary = desktop.getDisplays().getPrimaryDisplay();
    // A display's scale includes the global factor, so dividing by it leaves JUCE's own part. For
    // a desktop at 1.5 where JUCE finds 1, the factor set is 1.5; a second call computes 1.5 / 1.5
    // = 1 and sets 1.5 again instead of compounding.
    const auto juceScale = primary != nullptr ? primary->scale / desktop.getGlobalScaleFactor() : 1.0;

    if (juceScale > 0.0)
        desktop.setGlobalScaleFactor (static_cast<float> (current() / juceScale));
}
