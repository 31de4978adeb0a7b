#include "tools/hosts/X11Input.h"

#include <X11/Xlib.h>

#include <chrono>
#include <dlfcn.h>
#include <initializer_list>
#include <thread>

namespace
{
// The X server's own input, through the XTEST extension's client library when it is
// installed (it comes with xdotool): the server moves the pointer and presses the button as a
// user would, with its own time stamps and crossing events. Opened at run time, so the host
// needs no more than libX11 where it runs.
struct ServerInput
{
    using Motion = int (*) (Display*, int, int, int, unsigned long);
    using Button = int (*) (Display*, unsigned int, Bool, unsigned long);

    ServerInput()
    {
        if (auto* library = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
        {
            motion = reinterpret_cast<Motion> (dlsym (library, "XTestFakeMotionEvent"));
            button = reinterpret_cast<Button> (dlsym (library, "XTestFakeButtonEvent"));
        }
    }

    Motion motion = nullptr;
    Button button = nullptr;
};

const ServerInput& serverInput()
{
    static const ServerInput input;
    return input;
}
} // namespace

void x11input::click (Display* display, unsigned long target, int x, int y)
{
    const auto root = DefaultRootWindow (display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, target, root, x, y, &rootX, &rootY, &child);

    if (const auto& input = serverInput(); input.motion != nullptr && input.button != nullptr)
    {
        input.motion (display, DefaultScreen (display), rootX, rootY, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        input.button (display, Button1, True, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        input.button (display, Button1, False, CurrentTime);
        XSync (display, False);
        return;
    }

    // Without XTEST, the same events sent to the window.
    for (const auto type : { MotionNotify, ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.type = type;
        auto& common = event.xbutton; // motion events share these leading fields
        common.send_event = True;
        common.display = display;
        common.window = target;
        common.root = root;
        common.time = CurrentTime;
        common.x = x;
        common.y = y;
        common.x_root = rootX;
        common.y_root = rootY;
        common.same_screen = True;

        if (type == MotionNotify)
        {
            event.xmotion.is_hint = NotifyNormal;
            event.xmotion.same_screen = True;
        }
        else
        {
            common.button = Button1;
            common.state = type == ButtonRelease ? Button1Mask : 0u;
        }

        const long mask = type == MotionNotify ? PointerMotionMask : (type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
        XSendEvent (display, target, False, mask, &event);
    }

    XSync (display, False);
}
