#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The scale the desktop asks of its applications on X11, taken as GTK takes it: the window scale
// (GDK_SCALE, else the X setting Gdk/WindowScalingFactor) times the text scale (the X setting
// Xft/DPI over 96 dpi, less the window scale that desktops fold into it, times GDK_DPI_SCALE).
// GNOME at 200 % gives 2 (factor 2, Xft/DPI 2 x 96), desktops that set only Xft/DPI at 144 dpi
// give 1.5.
//
// JUCE's own reading never reaches us. It takes Gdk/WindowScalingFactor only where a window
// manager has put _NET_WORKAREA on the root window; otherwise, and where the setting is missing,
// it asks dconf and gsettings and then rounds the screen's physical dpi / 96 to a whole number,
// so Xft/DPI, GDK_SCALE and GDK_DPI_SCALE are never read and 1.5 never comes out; and it gives
// every plugin 1, leaving plugins to their hosts. JUCE 7.0.5 and 8.0.6 read the same way.
class DesktopScale
{
public:
    struct Settings
    {
        std::optional<int> windowScalingFactor; // Gdk/WindowScalingFactor
        std::optional<int> xftDpi;              // Xft/DPI, in 1024ths of a dot per inch
        juce::String gdkScale, gdkDpiScale;     // the environment's GDK_SCALE and GDK_DPI_SCALE
    };

    // Desktops offer their scales in quarter steps; what lies between is a dpi setting's
    // rounding, and anything beyond these is a setting gone wrong.
    static constexpr float smallest = 0.75f, largest = 4.0f;

    // The scale the settings ask for, to the nearest quarter, within the limits above.
    static float fromSettings (const Settings&);

    // The X settings of the display JUCE uses, and this process's environment. Message thread.
    static Settings read();

    static float current() { return fromSettings (read()); }

    // Scales every window of the application by the part of the desktop's scale that JUCE's
    // displays leave out. Called before the application's window takes its size.
    static void applyToApplication();
};
