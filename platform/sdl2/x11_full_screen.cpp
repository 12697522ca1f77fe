// Full screen without a window manager: the X window given the place and size SDL takes it for,
// through libX11 (already loaded by SDL's X11 video driver when this runs).
#include "platform/sdl2/x11_full_screen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/constant_init.h"
#include "platform/sdl2/sdl_library.h"
#include "platform/shared_library.h"

namespace qm::platform {
namespace {

#define QM_X11_FUNCTIONS(X) \
  X(XDefaultRootWindow)     \
  X(XFree)                  \
  X(XGetWindowAttributes)   \
  X(XGetWindowProperty)     \
  X(XInternAtom)            \
  X(XMoveResizeWindow)      \
  X(XSync)                  \
  X(XTranslateCoordinates)

QM_LIBRARY_TABLE(X11Functions, QM_X11_FUNCTIONS)
QM_CONSTINIT LibraryTable<X11Functions> gX11Library("libX11.so.6", X11Functions::Resolve);

// SDL's window-system query is declared beside the X11 types, which the other SDL files keep out
// of their way: it has a table of its own, from the SDL library already open.
#define QM_SDL_WINDOW_SYSTEM_FUNCTIONS(X) X(SDL_GetWindowWMInfo)
QM_LIBRARY_TABLE(SdlWindowSystemFunctions, QM_SDL_WINDOW_SYSTEM_FUNCTIONS)
QM_CONSTINIT LibraryTable<SdlWindowSystemFunctions> gSdlWindowSystem(kSdlLibraryName,
                                                                     SdlWindowSystemFunctions::Resolve);

// A window manager that follows the desktop conventions names its own window on the root window.
bool HasWindowManager(const X11Functions& x, Display* display) {
  const Atom check = x.XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int got = x.XGetWindowProperty(display, x.XDefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                       &type, &format, &count, &after, &data);
  if (data != nullptr) x.XFree(data);
  return got == Success && count > 0;
}

// The X window's place on the screen and size.
bool RealPlace(const X11Functions& x, Display* display, Window window, SDL_Rect& place) {
  XWindowAttributes attributes{};
  if (!x.XGetWindowAttributes(display, window, &attributes)) return false;
  Window child = 0;
  if (!x.XTranslateCoordinates(display, window, x.XDefaultRootWindow(display), 0, 0, &place.x, &place.y,
                               &child)) {
    return false;
  }
  place.w = attributes.width;
  place.h = attributes.height;
  return true;
}

}  // namespace

void MatchX11WindowToSdl(SDL_Window* window, bool fullScreen) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const SdlWindowSystemFunctions* sdl = gSdlWindowSystem.Load();
  if (window == nullptr || sdl == nullptr || !sdl->SDL_GetWindowWMInfo(window, &info) ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  const X11Functions* x = gX11Library.Load();
  Display* display = info.info.x11.display;
  if (x == nullptr || display == nullptr) return;
  // Asked once: a window manager does not come and go under a running program.
  static const bool managed = HasWindowManager(*x, display);
  if (managed) return;
  SDL_Rect wanted{}, real{};
  if (fullScreen) {
    const int index = Sdl().GetWindowDisplayIndex(window);
    if (Sdl().GetDisplayBounds(index < 0 ? 0 : index, &wanted) != 0) return;
  } else {
    Sdl().GetWindowPosition(window, &wanted.x, &wanted.y);
    Sdl().GetWindowSize(window, &wanted.w, &wanted.h);
  }
  if (wanted.w < 1 || wanted.h < 1 || !RealPlace(*x, display, info.info.x11.window, real)) return;
  if (real.x == wanted.x && real.y == wanted.y && real.w == wanted.w && real.h == wanted.h) return;
  x->XMoveResizeWindow(display, info.info.x11.window, wanted.x, wanted.y, static_cast<unsigned>(wanted.w),
                       static_cast<unsigned>(wanted.h));
  x->XSync(display, False);
}

}  // namespace qm::platform
