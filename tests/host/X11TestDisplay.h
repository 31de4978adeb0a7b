#pragma once

#include <cstdint>
#include <vector>

// The test's own connection to the X display, opened before JUCE opens its own. Made at static
// initialisation: JUCE puts its windows' type, state and protocols on them only under atoms the
// display knows already; a window manager interns those, a bare Xvfb has none, and Xlib ends the
// process at the first property set under atom 0. So the atoms are interned here, and the
// connection stays open so that the server keeps them.
namespace x11test
{
// A window's pixels, 0xRRGGBB each, row by row; empty where there is no such window.
std::vector<uint32_t> grab (unsigned long window, int width, int height);

// A left click at (x, y) of the window, as a user makes it (see x11input::click).
void click (unsigned long window, int x, int y);

// How many popup windows are shown: mapped override-redirect children of the root, as JUCE's
// menus are.
int popupsShown();
} // namespace x11test
