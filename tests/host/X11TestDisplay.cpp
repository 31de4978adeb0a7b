/*
 * Holds one Xlib connection for the whole test process and works the screen through it: reading a
 * window's pixels, counting the popups shown and clicking in a window. A static object's
 * constructor opens the connection and interns the atoms, and its destructor closes it at exit.
 * Each function first checks that the display opened, so without one the results are empty or 0
 * and a click does nothing.
 */
#include "X11TestDisplay.h"

#include "tools/hosts/X11Input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <initializer_list>

namespace
{
struct Connection
{
    Connection()
    {
        if (display == nullptr)
            return;

        // False makes the server create a name it lacks; True would only look it up.
        for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = XOpenDisplay (nullptr);
};

const Connection connection;
} // namespace

std::vector<uint32_t> x11test::grab (unsigned long window, int width, int height)
{
    std::vector<uint32_t> pixels;

    if (connection.display == nullptr || window == 0)
        return pixels;

    XSync (connection.display, False);
    // The rectangle must lie inside the window, or the server answers BadMatch and sends no image.
    auto* image = XGetImage (connection.display, window, 0, 0, static_cast<unsigned> (width), static_cast<unsigned> (height), AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    pixels.reserve (static_cast<size_t> (width * height));

    // Pixel (x, y) lands at index y * width + x; the mask turns 0xff336699 into 0x336699.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back (static_cast<uint32_t> (XGetPixel (image, x, y) & 0xffffff));

    XDestroyImage (image);
    return pixels;
}

void x11test::click (unsigned long window, int x, int y)
{
    if (connection.display != nullptr && window != 0)
        x11input::click (connection.display, window, x, y);
}

int x11test::popupsShown()
{
    if (connection.display == nullptr)
        return 0;

    XSync (connection.display, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    int shown = 0;

    if (XQueryTree (connection.display, DefaultRootWindow (connection.display), &root, &parent, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren; ++i)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (connection.display, children[i], &attributes) != 0 && attributes.override_redirect && attributes.map_state == IsViewable)
                ++shown;
        }

        if (children != nullptr)
            XFree (children);
    }

    return shown;
}
