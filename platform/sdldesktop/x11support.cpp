#include "sdldesktop/x11support.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstring>

#include "core/log.h"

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

void x11PassPointerThrough(SDL_Window* p_window) {
  if (!p_window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(p_window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  int event = 0, error = 0, major = 0, minor = 0;
  // Input shapes came with version 1.1 of the extension.
  if (!XShapeQueryExtension(display, &event, &error) || !XShapeQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 1))
    return;
  XShapeCombineRectangles(display, info.info.x11.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XFlush(display);
}

namespace {
int ignoreFocusError(Display*, XErrorEvent*) { return 0; }
}  // namespace

void x11ShowWithoutFocus(SDL_Window* p_window) {
  if (!p_window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(p_window, &info) || info.subsystem != SDL_SYSWM_X11) {
    SDL_ShowWindow(p_window);
    return;
  }
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;
  if (XWMHints* hints = XGetWMHints(display, window)) {
    hints->flags |= InputHint;
    hints->input = False;
    XSetWMHints(display, window, hints);
    XFree(hints);
  } else {
    XWMHints fresh{};
    fresh.flags = InputHint;
    fresh.input = False;
    XSetWMHints(display, window, &fresh);
  }
  Window before = None;
  int revert = RevertToParent;
  XGetInputFocus(display, &before, &revert);
  SDL_ShowWindow(p_window);
  Window now = None;
  int nowRevert = RevertToParent;
  XGetInputFocus(display, &now, &nowRevert);
  if (now != window || before == window) return;
  // The window that held the focus may have gone meanwhile: the server's refusal is no fault.
  XSync(display, False);
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreFocusError);
  XSetInputFocus(display, before, revert, CurrentTime);
  XSync(display, False);
  XSetErrorHandler(previous);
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

// The connection of the pointer queries, to the display SDL opened ($DISPLAY).
Display* pointerDisplay() {
  if (!g_pointerTried) {
    g_pointerTried = true;
    if (std::strcmp(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", "x11") == 0)
      g_pointerDisplay = XOpenDisplay(nullptr);
  }
  return g_pointerDisplay;
}

}  // namespace

void x11Bell() {
  Display* display = pointerDisplay();
  if (!display) return;
  XBell(display, 0);
  XFlush(display);
}

bool x11ButtonTime(const SDL_SysWMmsg* p_message, bool& r_down, int& r_button, uint32_t& r_time) {
  if (!p_message || p_message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = p_message->msg.x11.event;
  if (event.type != ButtonPress && event.type != ButtonRelease) return false;
  if (event.xbutton.button < Button1 || event.xbutton.button > Button3) return false;
  r_down = event.type == ButtonPress;
  r_button = static_cast<int>(event.xbutton.button);
  r_time = static_cast<uint32_t>(event.xbutton.time);
  return true;
}

bool x11QueryPointer(int& r_x, int& r_y, bool& r_leftDown) {
  Display* display = pointerDisplay();
  if (!display) return false;
  Window root = 0, child = 0;
  int windowX = 0, windowY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &r_x, &r_y, &windowX, &windowY, &mask))
    return false;
  r_leftDown = (mask & Button1Mask) != 0;
  return true;
}

namespace {

int shiftOf(unsigned long p_mask) {
  int shift = 0;
  while (p_mask && !(p_mask & 1)) {
    p_mask >>= 1;
    ++shift;
  }
  return shift;
}

// One colour channel of a true-colour pixel widened to 8 bits: a 5- or 6-bit channel (a 16-bit
// screen) spans 0..255 as an 8-bit one does, a 10-bit one keeps its top 8 bits' worth.
uint8_t channelOf(unsigned long p_pixel, unsigned long p_mask, int p_shift) {
  const unsigned long top = p_mask >> p_shift;
  if (!top) return 0;
  const unsigned long value = (p_pixel & p_mask) >> p_shift;
  return uint8_t((value * 255 + top / 2) / top);
}

}  // namespace

bool x11CaptureScreen(int p_x, int p_y, int p_width, int p_height, std::vector<uint8_t>& r_pixels) {
  Display* display = pointerDisplay();
  if (!display || p_width <= 0 || p_height <= 0) return false;
  XImage* image = XGetImage(display, DefaultRootWindow(display), p_x, p_y, unsigned(p_width), unsigned(p_height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  const size_t stride = (size_t(p_width) * 3 + 3) & ~size_t(3);
  r_pixels.assign(stride * size_t(p_height), 0);
  const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                      image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
  // A screen without colour masks (a colour-mapped visual of 8 bits or so) stores colour-map
  // indices: their colours come from the root's colour map, all of it read once.
  std::vector<uint8_t> palette;
  const bool mapped = !image->red_mask && !image->green_mask && !image->blue_mask && image->depth > 0 &&
                      image->depth <= 12;
  if (mapped) {
    std::vector<XColor> colours(size_t(1) << image->depth);
    for (size_t i = 0; i < colours.size(); ++i) colours[i].pixel = i;
    XQueryColors(display, DefaultColormap(display, DefaultScreen(display)), colours.data(), int(colours.size()));
    palette.resize(colours.size() * 3);
    for (size_t i = 0; i < colours.size(); ++i) {
      palette[i * 3 + 0] = uint8_t(colours[i].blue >> 8);
      palette[i * 3 + 1] = uint8_t(colours[i].green >> 8);
      palette[i * 3 + 2] = uint8_t(colours[i].red >> 8);
    }
  }
  for (int row = 0; row < p_height; ++row) {
    uint8_t* out = r_pixels.data() + stride * size_t(p_height - 1 - row);
    // Rows of the image are bytes_per_line apart, which may exceed width × 4.
    const uint8_t* in = reinterpret_cast<const uint8_t*>(image->data) + size_t(image->bytes_per_line) * size_t(row);
    for (int column = 0; column < p_width; ++column, out += 3) {
      if (direct) {
        out[0] = in[column * 4 + 0];
        out[1] = in[column * 4 + 1];
        out[2] = in[column * 4 + 2];
      } else if (mapped) {
        const unsigned long pixel = XGetPixel(image, column, row);
        if (pixel * 3 + 2 < palette.size()) std::copy_n(palette.data() + pixel * 3, 3, out);
      } else {
        const unsigned long pixel = XGetPixel(image, column, row);
        out[0] = channelOf(pixel, image->blue_mask, bs);
        out[1] = channelOf(pixel, image->green_mask, gs);
        out[2] = channelOf(pixel, image->red_mask, rs);
      }
    }
  }
  XDestroyImage(image);
  return true;
}

void x11RaiseKeepingOrder(const std::vector<SDL_Window*>& p_windows) {
  Display* display = nullptr;
  std::vector<Window> raised;
  for (SDL_Window* window : p_windows) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) continue;
    display = info.info.x11.display;
    raised.push_back(info.info.x11.window);
  }
  if (!display || raised.empty()) return;
  // The root's children come bottom first: raising in that order keeps the windows' stacking.
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children) {
    std::vector<Window> ordered;
    for (unsigned int i = 0; i < count; ++i)
      if (std::find(raised.begin(), raised.end(), children[i]) != raised.end()) ordered.push_back(children[i]);
    // A window a window manager has reparented is not among the root's children: it keeps the
    // order it was given in, after the others.
    for (Window w : raised)
      if (std::find(ordered.begin(), ordered.end(), w) == ordered.end()) ordered.push_back(w);
    raised.swap(ordered);
    XFree(children);
  }
  for (Window w : raised) XRaiseWindow(display, w);
  XFlush(display);
}

void x11SendButtonRelease(SDL_Window* p_window, int p_button) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!p_window || !SDL_GetWindowWMInfo(p_window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask)) return;
  XEvent event{};
  XButtonEvent& release = event.xbutton;
  release.type = ButtonRelease;
  release.display = display;
  release.window = window;
  release.root = root;
  release.time = CurrentTime;
  release.x = x;
  release.y = y;
  release.x_root = rootX;
  release.y_root = rootY;
  release.state = mask | (Button1Mask << (p_button - 1));
  release.button = unsigned(p_button);
  release.same_screen = True;
  XSendEvent(display, window, False, ButtonReleaseMask, &event);
  XFlush(display);
}

bool x11DestroyedWindow(const SDL_SysWMmsg* p_message, unsigned long& r_window) {
  if (!p_message || p_message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = p_message->msg.x11.event;
  if (event.type != DestroyNotify) return false;
  r_window = event.xdestroywindow.window;
  return true;
}

namespace {

int g_errorsLogged = 0;

int logAndSkipError(Display* p_display, XErrorEvent* p_error) {
  // A window gone behind SDL's back fails every request on it: the first few say so.
  constexpr int kMostLogged = 8;
  if (g_errorsLogged >= kMostLogged) return 0;
  ++g_errorsLogged;
  char text[128] = "";
  XGetErrorText(p_display, p_error->error_code, text, sizeof(text));
  orvo::logWarning("WARNING: X request %d.%d on 0x%lx failed: %s%s", int(p_error->request_code),
                   int(p_error->minor_code), static_cast<unsigned long>(p_error->resourceid), text,
                   g_errorsLogged == kMostLogged ? " (further X errors are not logged)" : "");
  return 0;
}

}  // namespace

void x11KeepRunningOnErrors() {
  if (std::strcmp(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", "x11") != 0) return;
  // Installed after SDL's video start, whose own handler only restores display modes (which
  // this program never changes) before handing over to Xlib's, which exits.
  XSetErrorHandler(logAndSkipError);
}

size_t x11LargestProperty() {
  Display* display = pointerDisplay();
  if (!display) return 0;
  // In 4-byte units, the request's own header included; big requests add 4 bytes to it.
  long units = XExtendedMaxRequestSize(display);
  if (units <= 0) units = XMaxRequestSize(display);
  const size_t header = 28;
  return size_t(units) * 4 > header ? size_t(units) * 4 - header : 0;
}

void x11Close() {
  if (g_pointerDisplay) XCloseDisplay(g_pointerDisplay);
  g_pointerDisplay = nullptr;
  g_pointerTried = false;
}

}  // namespace platform
