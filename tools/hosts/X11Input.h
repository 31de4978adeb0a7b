#pragma once

struct _XDisplay;

// Input to a window as a user gives it, for the host tests: no JUCE, only Xlib.
namespace x11input
{
// A left click at (x, y) of the window: made by the X server itself (XTEST) where it can be, sent
// to the window otherwise.
void click (::_XDisplay* display, unsigned long window, int x, int y);
} // namespace x11input
