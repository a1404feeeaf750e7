/*
 * Shows a progress window from a thread that owns its X connection. The caller's thread writes
 * progress and status into shared members, and run polls them, redraws when something changed and
 * sets the cancelled flag on a click. Numbers and flags are atomics; the status text has a mutex
 * and a change counter. The taskbar progress is set from the calling thread, never from the
 * window's thread. The destructor raises the closing flag and joins, so the object outlives its
 * thread, and a broken connection ends only that thread's loop.
 */
#include "x11progress/progresswindowx11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "gui/desktop.h"

namespace platform {

namespace {

constexpr int kBarTop = 18;
constexpr int kBarHeight = 24;
// The button's corner is placed at width - 108 and height - 44, which is this size plus a margin
// of 12 on the right and at the bottom. A change here needs those offsets in both draw and
// inButton changed too.
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 32;

// Turns 0xRRGGBB into a pixel value of the default colormap, or black when the colour cannot be
// allocated. X channels have 16 bits, and the factor 257 spreads 8 bits over the full range: 0xFF
// becomes 65535 and 0xF0 becomes 0xF0F0.
unsigned long colour(Display* p_display, unsigned p_rgb) {
  XColor c{};
  c.red = static_cast<unsigned short>(((p_rgb >> 16) & 0xFF) * 257);
  c.green = static_cast<unsigned short>(((p_rgb >> 8) & 0xFF) * 257);
  c.blue = static_cast<unsigned short>((p_rgb & 0xFF) * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(p_display, DefaultColormap(p_display, DefaultScreen(p_display)), &c))
    return BlackPixel(p_display, DefaultScreen(p_display));
  return c.pixel;
}

// What one window's drawing needs.
struct Painter {
  Display* display;
  Window window;
  GC gc;
  // Null when the font could not be loaded; draw then uses fixed estimates for the text measures.
  XFontStruct* font;
  int width, height;
  bool cancellable;
  unsigned long face, barBack, barFill, barCancelled, frame, buttonFace, text;

  // Repaints the whole window from back to front, so it needs no knowledge of what was shown
  // before and serves an expose as well as a change.
  void draw(int p_steps, bool p_cancelled, const std::string& p_status) const {
    XSetForeground(display, gc, face);
    XFillRectangle(display, window, gc, 0, 0, unsigned(width), unsigned(height));
    const int barWidth = width - 24;
    XSetForeground(display, gc, barBack);
    XFillRectangle(display, window, gc, 12, kBarTop, unsigned(barWidth), kBarHeight);
    // Whole pixels, rounded down: in the 400 wide window the bar is 376, so 64 steps fill 188 and
    // 1 step fills 2. At 0 steps the fill is skipped, as X rejects a rectangle of width zero.
    const int filled = barWidth * p_steps / 128;
    if (filled > 0) {
      XSetForeground(display, gc, p_cancelled ? barCancelled : barFill);
      XFillRectangle(display, window, gc, 12, kBarTop, unsigned(filled), kBarHeight);
    }
    XSetForeground(display, gc, frame);
    // XDrawRectangle covers one pixel more than the width and height given, hence the - 1. It
    // comes after the fill so that the frame stays visible.
    XDrawRectangle(display, window, gc, 12, kBarTop, unsigned(barWidth - 1), kBarHeight - 1);
    if (!p_status.empty()) {
      // Under the bar, short of the button: the last lines that fit the height, each cut to
      // the characters that fit the width.
      std::vector<std::string> lines;
      // Splits at newlines. The <= gives an empty last line when the text ends in a newline, and
      // at moves past the end after the last piece, which ends the loop.
      for (size_t at = 0; at <= p_status.size();) {
        const size_t end = std::min(p_status.find('\n', at), p_status.size());
        lines.push_back(p_status.substr(at, end - at));
        at = end + 1;
      }
      const int ascent = font ? font->ascent : 10, descent = font ? font->descent : 3;
      const int top = kBarTop + kBarHeight + 6, lineHeight = ascent + descent + 1;
      // At least one line is kept. In the 70 high window, with the fallback measures, top is 48
      // and lineHeight 14: 70 - 4 - 48 leaves 18 pixels, so one line fits and earlier ones are
      // dropped.
      const size_t fit = size_t(std::max(1, (height - 4 - top) / lineHeight));
      if (lines.size() > fit) lines.erase(lines.begin(), lines.end() - long(fit));
      // Both layouts come to the same room: 400 - 108 - 8 - 12 and 304 - 12 - 8 - 12 are each 272
      // pixels.
      const int room = (cancellable ? width - 108 : width - 12) - 8 - 12;
      XSetForeground(display, gc, text);
      for (size_t i = 0; i < lines.size(); ++i) {
        // Shortened one byte at a time until it fits; without a font there is no measure, and the
        // line is drawn whole.
        int count = int(lines[i].size());
        while (count > 0 && font && XTextWidth(font, lines[i].c_str(), count) > room) --count;
        XDrawString(display, window, gc, 12, top + ascent + int(i) * lineHeight, lines[i].c_str(), count);
      }
    }
    if (cancellable) {
      const int x = width - 108, y = height - 44;
      XSetForeground(display, gc, buttonFace);
      XFillRectangle(display, window, gc, x, y, kButtonWidth, kButtonHeight);
      XSetForeground(display, gc, frame);
      XDrawRectangle(display, window, gc, x, y, kButtonWidth - 1, kButtonHeight - 1);
      XSetForeground(display, gc, text);
      static const char kLabel[] = "Cancel";
      const int labelWidth = font ? XTextWidth(font, kLabel, 6) : 36;
      const int ascent = font ? font->ascent : 10, descent = font ? font->descent : 3;
      XDrawString(display, window, gc, x + (kButtonWidth - labelWidth) / 2,
                  y + (kButtonHeight + ascent - descent) / 2, kLabel, 6);
    }
    // Requests are buffered in Xlib, and the thread sleeps in poll next, so the drawing must be
    // sent now to appear.
    XFlush(display);
  }

  // Uses the same rectangle as draw, with right and bottom edges excluded: in the 400 × 102 window
  // that is x 292 to 387 and y 58 to 89. Without a button it is false everywhere.
  bool inButton(int p_x, int p_y) const {
    const int x = width - 108, y = height - 44;
    return cancellable && p_x >= x && p_x < x + kButtonWidth && p_y >= y && p_y < y + kButtonHeight;
  }
};

// The window's own connection broke (the window was killed with xkill or by the window
// manager, or the server went away): Xlib would end the whole process here, with the work the
// progress is shown for and the user's scene. Returning leaves the connection unusable, its
// calls returning at once; the thread then leaves its loop.
void connectionLost(Display*, void* p_lost) { static_cast<std::atomic<bool>*>(p_lost)->store(true); }

// Xlib's own handler of a broken connection ends the process itself, before any connection's
// exit handler is asked; this one only says so, as Xlib does, and leaves the ending to each
// connection's exit handler (Xlib's, which exits, for every connection but the progress
// window's).
int reportBrokenConnection(Display* p_display) {
  std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n",
               DisplayString(p_display) ? DisplayString(p_display) : "");
  return 0;
}

}  // namespace

ProgressWindowX11::ProgressWindowX11(const char* p_display, const std::string& p_title, bool p_cancellable,
                                     int p_ownerX, int p_ownerY, int p_ownerWidth, int p_ownerHeight)
    : m_display(p_display ? p_display : ""),
      m_title(p_title),
      m_cancellable(p_cancellable),
      m_ownerX(p_ownerX),
      m_ownerY(p_ownerY),
      m_ownerWidth(p_ownerWidth),
      m_ownerHeight(p_ownerHeight) {
  if (orvo::Desktop* desktop = orvo::getDesktop()) desktop->setTaskbarProgress(0);
  // The handler is one setting for the whole process, so it is installed once, and before the
  // first window thread can open a connection.
  static std::once_flag s_handler;
  std::call_once(s_handler, [] { XSetIOErrorHandler(reportBrokenConnection); });
  // Started last, when the members that run reads have been set up.
  m_thread = std::thread(&ProgressWindowX11::run, this);
}

ProgressWindowX11::~ProgressWindowX11() {
  // The flag must be raised before the join, or the loop would not end. The wait is normally
  // short, as the thread looks at the flag at least every 20 ms while idle.
  m_closing.store(true);
  if (m_thread.joinable()) m_thread.join();
  if (orvo::Desktop* desktop = orvo::getDesktop()) desktop->setTaskbarProgress(-1);
}

void ProgressWindowX11::setProgress(float p_fraction) {
  if (m_closing.load()) return;
  const int steps = orvo::progressSteps(p_fraction);
  m_progress.store(steps);
  if (orvo::Desktop* desktop = orvo::getDesktop()) desktop->setTaskbarProgress(steps);
}

void ProgressWindowX11::setStatus(const std::string& p_text) {
  if (m_closing.load()) return;
  std::lock_guard<std::mutex> lock(m_statusMutex);
  // An unchanged text leaves the counter alone, so repeating the same status causes no redraw.
  if (p_text == m_status) return;
  m_status = p_text;
  m_statusCount.fetch_add(1);
}

std::string ProgressWindowX11::status() const {
  std::lock_guard<std::mutex> lock(m_statusMutex);
  return m_status;
}

void ProgressWindowX11::run() {
  Display* display = XOpenDisplay(m_display.empty() ? nullptr : m_display.c_str());
  if (!display) {
    orvo::logWarning("WARNING: the progress window cannot open the display: %s", m_title.c_str());
    // Set on failure too, so that code waiting for started() does not wait forever. Progress and
    // status calls still work; there is just no window.
    m_started.store(true);
    return;
  }
  // Xlib keeps the address of this flag, so the connection must be closed before run returns, as
  // both exits below do.
  std::atomic<bool> lost{false};
  XSetIOErrorExitHandler(display, connectionLost, &lost);
  const int screen = DefaultScreen(display);
  const int width = m_cancellable ? 400 : 304;
  const int height = m_cancellable ? 102 : 70;
  int x = (DisplayWidth(display, screen) - width) / 2;
  int y = (DisplayHeight(display, screen) - height) / 2;
  // An owner at x 100 and 1000 wide puts a 400 wide window at 100 + 300 = 400.
  if (m_ownerWidth > 0 && m_ownerHeight > 0) {
    x = m_ownerX + (m_ownerWidth - width) / 2;
    y = m_ownerY + (m_ownerHeight - height) / 2;
  }
  Painter p{};
  p.display = display;
  p.width = width;
  p.height = height;
  p.cancellable = m_cancellable;
  p.face = colour(display, 0xF0F0F0);
  p.barBack = colour(display, 0xE6E6E6);
  p.barFill = colour(display, 0x06B025);
  p.barCancelled = colour(display, 0xDA2626);
  p.frame = colour(display, 0xADADAD);
  p.buttonFace = colour(display, 0xE1E1E1);
  p.text = colour(display, 0x000000);
  p.window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height), 0,
                                 p.frame, p.face);
  // A fixed size, a caption and no close box; shown without taking the focus.
  XSizeHints* size = XAllocSizeHints();
  size->flags = PPosition | PSize | PMinSize | PMaxSize;
  size->x = x;
  size->y = y;
  size->width = size->min_width = size->max_width = width;
  size->height = size->min_height = size->max_height = height;
  XSetWMNormalHints(display, p.window, size);
  XFree(size);
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint;
  hints->input = False;
  XSetWMHints(display, p.window, hints);
  XFree(hints);
  XStoreName(display, p.window, m_title.c_str());
  // XStoreName sets the older name property; this one carries the title as UTF-8 for window
  // managers that read it.
  XChangeProperty(display, p.window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(m_title.data()), int(m_title.size()));
  // Xlib takes 32-bit property data as an array of long, even where long has 64 bits, so the
  // element type must stay long.
  const long motif[5] = {1 | 2, 4 /* move only */, 2 | 8 /* border, title */, 0, 0};
  const Atom motifAtom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, p.window, motifAtom, motifAtom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);
  Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(display, p.window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // Registering the protocol makes the window manager send a message instead of cutting the
  // connection; the loop below has no case for that message.
  XSetWMProtocols(display, p.window, &deleteWindow, 1);  // asked to close: ignored, there is no close box
  // Selected before the window is mapped, so that its first Expose is not missed.
  XSelectInput(display, p.window, ExposureMask | ButtonPressMask | ButtonReleaseMask);
  p.gc = XCreateGC(display, p.window, 0, nullptr);
  p.font = XLoadQueryFont(display, "fixed");
  if (p.font) XSetFont(display, p.gc, p.font->fid);
  XMapWindow(display, p.window);
  XFlush(display);
  m_started.store(true);

  // No real step or change count is -1, so the first pass draws even without an Expose.
  int drawn = -1;
  bool drawnCancelled = false;
  int drawnStatus = -1;
  bool pressed = false;
  // Lets poll sleep on the X connection for up to 20 ms. Changes of progress or status do not wake
  // it, so they appear within about that time.
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  while (!m_closing.load() && !lost.load()) {
    bool expose = false;
    // lost is checked each time round because the connection can break inside an Xlib call, which
    // then returns here instead of ending the process.
    while (!lost.load() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // One uncovering can send several Expose events; count 0 marks the last, and one full redraw
      // answers them all.
      if (event.type == Expose && event.xexpose.count == 0) expose = true;
      if (event.type == ButtonPress && event.xbutton.button == Button1)
        pressed = p.inButton(event.xbutton.x, event.xbutton.y);
      if (event.type == ButtonRelease && event.xbutton.button == Button1) {
        // A click counts only when pressed and released on the button, so dragging off it before
        // letting go takes the click back.
        if (pressed && p.inButton(event.xbutton.x, event.xbutton.y)) m_cancelled.store(true);
        pressed = false;
      }
    }
    const int steps = m_progress.load();
    const bool cancelled = m_cancelled.load();
    // Read before the text is fetched. If setStatus runs in between, the new text is drawn with
    // the old count and the next pass draws once more; read the other way round, a change could be
    // missed.
    const int statusCount = m_statusCount.load();
    if (expose || steps != drawn || cancelled != drawnCancelled || statusCount != drawnStatus) {
      p.draw(steps, cancelled, status());
      drawn = steps;
      drawnCancelled = cancelled;
      drawnStatus = statusCount;
    }
    // Wake for the next event or, at the latest, to look at the progress and the close flag.
    if (!lost.load()) poll(&connection, 1, 20);
  }
  // The server frees the window, GC and font of a broken connection itself, so only the client's
  // side is closed here.
  if (lost.load()) {
    orvo::logWarning("WARNING: the progress window '%s' was closed by the window system; the work goes on",
                     m_title.c_str());
    XCloseDisplay(display);
    return;
  }
  if (p.font) XFreeFont(display, p.font);
  XFreeGC(display, p.gc);
  XDestroyWindow(display, p.window);
  XCloseDisplay(display);
}

}  // namespace platform
