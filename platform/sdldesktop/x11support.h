// What the SDL desktop reads from the X server directly (kept apart, so that the X headers and
// their macros stay in one file): the window id and display name of an SDL window, and the
// server's resource string (where "Xft.dpi" lives), the pointer as the server has it, and the
// screen's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace platform {

// False when SDL does not run on X11.
bool x11WindowOf(SDL_Window* p_window, std::string& r_displayName, unsigned long& r_window);
// The RESOURCE_MANAGER text of $DISPLAY's screen; empty when there is none.
std::string x11Resources();
// The pointer's position on the screen and whether its left button is down, asked of the X
// server itself (SDL's answer can lag behind the server's); false when there is no X display.
bool x11QueryPointer(int& r_x, int& r_y, bool& r_leftDown);
// The screen rectangle of the root window as a 24-bit bottom-up bitmap: rows of width × 3
// bytes (blue, green, red), each padded to a multiple of 4, the bottom row first. False when
// there is no X display or the rectangle cannot be read.
bool x11CaptureScreen(int p_x, int p_y, int p_width, int p_height, std::vector<uint8_t>& r_pixels);
// Raises the windows of SDL's X display in front of every other window, keeping their present
// order among themselves; nothing when SDL does not run on X11.
void x11RaiseKeepingOrder(const std::vector<SDL_Window*>& p_windows);
// Gives the window an empty input shape: the X server hands the pointer's presses and moves to
// the window beneath it. Nothing when SDL does not run on X11.
void x11PassPointerThrough(SDL_Window* p_window);
// Makes the window one that never holds the keyboard and shows it: a window manager is told
// not to give it the focus (WM_HINTS input false), and the focus SDL moves onto a window it shows
// on a desktop without a window manager goes straight back to the window that held it, so that
// keys typed while it opens keep going there. Without X11 it is only shown.
void x11ShowWithoutFocus(SDL_Window* p_window);
// Rings the X server's bell at its base volume; nothing when there is no X display.
void x11Bell();
// Of a window-system message SDL passed on: when it is the press (p_down) or release of mouse
// button 1, 2 or 3 (p_button, X's numbering), the X server's time of it (milliseconds, 32 bits
// that wrap); false for any other message or when SDL does not run on X11.
bool x11ButtonTime(const SDL_SysWMmsg* p_message, bool& r_down, int& r_button, uint32_t& r_time);
// Hands the window, through SDL's own X connection, the release of mouse button 1, 2 or 3 (X's
// numbering) at the pointer's place, as the X server would have sent it: SDL then takes the
// button as up, as the program does. Nothing when SDL does not run on X11.
void x11SendButtonRelease(SDL_Window* p_window, int p_button);
// Of a window-system message SDL passed on: when it tells that a window was destroyed (by this
// program or by another client, such as `xdotool windowclose`), that window's id.
bool x11DestroyedWindow(const SDL_SysWMmsg* p_message, unsigned long& r_window);
// Protocol errors of every X connection of the process are logged and the request skipped:
// Xlib's own answer ends the process at once (exit, with no chance to keep the scene). A window
// destroyed behind SDL's back makes SDL's next requests on it fail this way until the frame is
// gone. Nothing when SDL does not run on X11.
void x11KeepRunningOnErrors();
// The most bytes one property of the X server takes in one request (the text SDL hands the
// clipboard is one such property); 0 when SDL does not run on X11.
size_t x11LargestProperty();
// Closes the connection x11QueryPointer keeps.
void x11Close();

}  // namespace platform
