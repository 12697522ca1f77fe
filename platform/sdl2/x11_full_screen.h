// Full screen on an X display without a window manager. SDL asks the window manager to make a
// full-screen window cover the desktop, and from then on takes the window for the desktop's size;
// with no window manager nothing resizes the window, and every picture would be placed and scaled
// for a size the window does not have (only its top-left part showing).
#pragma once
#include <SDL.h>

namespace qm::platform {

// In full screen, and after leaving it: when the window is on an X display that no window manager
// runs, gives it the place and size SDL takes it for (the desktop's bounds in full screen, its own
// size and place otherwise) unless it has them. SDL's own later requests may undo a change made at
// the switch, so the presenter calls this before each picture it shows after a switch. Nothing
// happens under a window manager, which does it.
void MatchX11WindowToSdl(SDL_Window* window, bool fullScreen);

}  // namespace qm::platform
