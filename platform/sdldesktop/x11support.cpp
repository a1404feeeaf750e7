#include "sdldesktop/x11support.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

namespace platform {

bool x11WindowOf(SDL_Window* p_window, std::string& r_displayName, unsigned long& r_window) {
  if (!p_window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(p_window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  const char* name = XDisplayString(info.info.x11.display);
  r_displayName = name ? name : "";
  r_window = info.info.x11.window;
  return true;
}

std::string x11Resources() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return "";
  const char* text = XResourceManagerString(display);
  std::string resources = text ? text : "";
  XCloseDisplay(display);
  return resources;
}

namespace {
Display* g_pointerDisplay = nullptr;
bool g_pointerTried = false;
}  // namespace

bool x11QueryPointer(int& r_x, int& r_y, bool& r_leftDown) {
  if (!g_pointerTried) {
    g_pointerTried = true;
    if (std::strcmp(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", "x11") == 0)
      g_pointerDisplay = XOpenDisplay(nullptr);
  }
  if (!g_pointerDisplay) return false;
  Window root = 0, child = 0;
  int windowX = 0, windowY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(g_pointerDisplay, DefaultRootWindow(g_pointerDisplay), &root, &child, &r_x, &r_y, &windowX, &windowY, &mask))
    return false;
  r_leftDown = (mask & Button1Mask) != 0;
  return true;
}

void x11Close() {
  if (g_pointerDisplay) XCloseDisplay(g_pointerDisplay);
  g_pointerDisplay = nullptr;
  g_pointerTried = false;
}

}  // namespace platform
