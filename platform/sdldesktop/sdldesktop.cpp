#include "sdldesktop/sdldesktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_vulkan.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/timesource.h"
#include "gui/guiclock.h"
#include "gui/uiframe.h"
#include "sdldesktop/sdlframe.h"
#include "sdldesktop/x11support.h"
#include "sdldesktop/xinputpen.h"
#include "x11progress/progresswindowx11.h"
#include "zenity/zenitydialog.h"

namespace platform {

namespace {

// The desktop cursor of each shape code.
constexpr SDL_SystemCursor kSystemCursors[16] = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_HAND,
    SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZENESW,
    SDL_SYSTEM_CURSOR_SIZEALL,  SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_ARROW,
    SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_ARROW,
};

// The window an event belongs to; 0 for events of no window.
uint32_t windowOfEvent(const SDL_Event& p_event) {
  switch (p_event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return p_event.key.windowID;
    case SDL_TEXTINPUT: return p_event.text.windowID;
    case SDL_MOUSEMOTION: return p_event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return p_event.button.windowID;
    case SDL_MOUSEWHEEL: return p_event.wheel.windowID;
    case SDL_WINDOWEVENT: return p_event.window.windowID;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: return p_event.drop.windowID;
    default: return 0;
  }
}

// A box or dialog of its own window takes the keyboard focus while it is up; as it closes the
// frame that had the focus gets it back, as a desktop returns it to the window a dialog was
// opened from. Without a window manager nobody else would, and keys would reach no frame.
class FocusReturn {
 public:
  FocusReturn() : m_frame(orvo::UIFrame::findActiveFrame()) {}
  ~FocusReturn() {
    const std::vector<orvo::UIFrame*>& open = orvo::UIFrame::getOpenFrames();
    if (m_frame && !m_frame->isHidden() && std::find(open.begin(), open.end(), m_frame) != open.end())
      m_frame->setFocus();
  }
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

 private:
  orvo::UIFrame* m_frame;
};

// A box over the window takes the pointer while it is up: a button held as it opened (a drag
// during which a shortcut asked a question) is let go over the box, and SDL never hears of it.
// SDL would take the next press of that button for one it already has and drop it, so the
// first stroke or click after the box did nothing. As the box closes, a button SDL still holds
// but the X server does not is released in the window, as the server would have done.
class ReleaseLostButtons {
 public:
  explicit ReleaseLostButtons(SDL_Window* p_window) : m_window(p_window) {}
  ~ReleaseLostButtons() {
    if (!m_window) return;
    SDL_PumpEvents();
    const Uint32 lost = SDL_GetMouseState(nullptr, nullptr) & ~SDL_GetGlobalMouseState(nullptr, nullptr);
    // SDL's buttons 1 (left), 2 (middle) and 3 (right) are X's.
    for (int button = 1; button <= 3; ++button)
      if (lost & SDL_BUTTON(button)) platform::x11SendButtonRelease(m_window, button);
  }
  ReleaseLostButtons(const ReleaseLostButtons&) = delete;
  ReleaseLostButtons& operator=(const ReleaseLostButtons&) = delete;

 private:
  SDL_Window* m_window;
};

// While a progress window is up the main thread is busy with the operation and reads no input;
// what the user pressed in the program's frames meanwhile waits in the queue. As the window
// closes those presses (keys, typed text, buttons, the wheel) are dropped, so that a shortcut
// pressed again during a render does not start another one once it ends; releases, motion,
// modifier keys and window events stay, so that no key or button is left down and a modifier
// still held counts as held.
void dropPressesWhileBusy() {
  SDL_PumpEvents();
  std::vector<SDL_Event> kept;
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    switch (event.type) {
      case SDL_KEYDOWN:
        if (event.key.keysym.scancode >= SDL_SCANCODE_LCTRL && event.key.keysym.scancode <= SDL_SCANCODE_RGUI)
          kept.push_back(event);
        break;
      case SDL_TEXTINPUT:
      case SDL_TEXTEDITING:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEWHEEL:
      case SDL_FINGERDOWN: break;
      default: kept.push_back(event);
    }
  }
  if (!kept.empty()) SDL_PeepEvents(kept.data(), int(kept.size()), SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

class BusyProgressWindow : public orvo::ProgressWindow {
 public:
  explicit BusyProgressWindow(std::unique_ptr<orvo::ProgressWindow> p_window) : m_window(std::move(p_window)) {}
  ~BusyProgressWindow() override {
    m_window.reset();
    dropPressesWhileBusy();
  }
  void setProgress(float p_fraction) override { m_window->setProgress(p_fraction); }
  bool wasCancelled() const override { return m_window->wasCancelled(); }
  void clearCancelled() override { m_window->clearCancelled(); }
  void setStatus(const std::string& p_text) override { m_window->setStatus(p_text); }

 private:
  std::unique_ptr<orvo::ProgressWindow> m_window;
};

}  // namespace

SdlDesktop::SdlDesktop() = default;

SdlDesktop::~SdlDesktop() {
  if (orvo::getDesktop() == this) orvo::setDesktop(nullptr);
  m_pen.reset();
  for (SDL_Cursor*& cursor : m_cursors) {
    if (cursor) SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
  x11Close();
  if (m_open) {
    SDL_Vulkan_UnloadLibrary();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool SdlDesktop::open() {
  if (m_open) return true;
  // Signals stay the program's own (SDL would turn them into a quit event).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click on a window without the focus is a click, as it is on the other desktop.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    m_lastError = std::string("cannot start the video subsystem: ") + SDL_GetError();
    return false;
  }
  // The window system's messages carry the X server's times of the clicks (see buttonEventTime).
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  x11KeepRunningOnErrors();
  if (SDL_Vulkan_LoadLibrary(nullptr) != 0) {
    m_lastError = std::string("cannot load the Vulkan library: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  m_open = true;
  refreshMonitors();
  SDL_StartTextInput();
  return true;
}

std::vector<const char*> SdlDesktop::instanceExtensions() const {
  std::vector<const char*> extensions;
  unsigned int count = 0;
  if (!m_open || !SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr)) return extensions;
  extensions.resize(count);
  if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, extensions.data())) extensions.clear();
  return extensions;
}

// SDL's X11 video names the Xlib surface whenever the Vulkan loader offers it (the XCB one only
// when it does not).
std::vector<const char*> SdlDesktop::expectedInstanceExtensions() { return {"VK_KHR_surface", "VK_KHR_xlib_surface"}; }

float SdlDesktop::scaleFromText(const char* p_text) {
  if (!p_text || !*p_text) return 0.0f;
  char* end = nullptr;
  const float value = std::strtof(p_text, &end);
  if (end == p_text || *end != '\0' || !(value >= 0.5f && value <= 4.0f)) return 0.0f;
  return value;
}

float SdlDesktop::scaleFromResources(const char* p_resources) {
  if (!p_resources) return 0.0f;
  // One "name:\tvalue" per line.
  const char* line = p_resources;
  while (*line) {
    const char* end = std::strchr(line, '\n');
    const size_t length = end ? size_t(end - line) : std::strlen(line);
    const std::string entry(line, length);
    if (entry.rfind("Xft.dpi:", 0) == 0) {
      const float dpi = std::strtof(entry.c_str() + 8, nullptr);
      if (dpi >= 48.0f && dpi <= 384.0f) return dpi / 96.0f;
      return 0.0f;
    }
    if (!end) break;
    line = end + 1;
  }
  return 0.0f;
}

void SdlDesktop::refreshMonitors() {
  m_scale = scaleFromText(std::getenv("KELVANE_UI_SCALE"));
  if (m_scale == 0.0f) m_scale = scaleFromResources(x11Resources().c_str());
  if (m_scale == 0.0f) m_scale = 1.0f;
  m_monitors.clear();
  const int count = m_open ? SDL_GetNumVideoDisplays() : 0;
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds{}, usable{};
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    if (SDL_GetDisplayUsableBounds(i, &usable) != 0 || usable.w <= 0 || usable.h <= 0) usable = bounds;
    orvo::MonitorInfo m;
    m.x = bounds.x;
    m.y = bounds.y;
    m.width = bounds.w;
    m.height = bounds.h;
    m.workX = usable.x;
    m.workY = usable.y;
    m.workWidth = usable.w;
    m.workHeight = usable.h;
    m.scale = m_scale;
    m_monitors.push_back(m);
  }
  if (m_monitors.empty()) {
    orvo::MonitorInfo fallback;
    fallback.scale = m_scale;
    m_monitors.push_back(fallback);
  }
}

orvo::MonitorInfo SdlDesktop::monitor(uint32_t p_index) const {
  return p_index < m_monitors.size() ? m_monitors[p_index] : m_monitors.front();
}

uint32_t SdlDesktop::monitorAt(int32_t p_x, int32_t p_y) const { return orvo::nearestMonitor(m_monitors, p_x, p_y); }

orvo::UIFrame* SdlDesktop::createFrame(const orvo::FrameDesc& p_desc) {
  SdlFrame* frame = new SdlFrame(this, p_desc);
  m_frames.push_back(frame);
  return frame;
}

void SdlDesktop::forget(SdlFrame* p_frame) {
  m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), p_frame), m_frames.end());
  if (m_pressFrame == p_frame) m_pressFrame = nullptr;
  if (m_penFrame == p_frame) {
    m_pen.reset();
    m_penFrame = nullptr;
  }
}

void SdlDesktop::openPen(SdlFrame* p_frame) {
  std::string display;
  unsigned long window = 0;
  if (!x11WindowOf(p_frame->window(), display, window)) return;
  auto pen = std::make_unique<XInputPen>();
  if (!pen->open(display.c_str(), window)) return;
  m_pen = std::move(pen);
  m_penFrame = p_frame;
}

SdlFrame* SdlDesktop::frameOfWindow(uint32_t p_windowId) const {
  if (p_windowId == 0) return nullptr;
  for (SdlFrame* f : m_frames)
    if (f->windowId() == p_windowId) return f;
  return nullptr;
}

double SdlDesktop::buttonEventTime(const SDL_Event& p_event) {
  const bool down = p_event.type == SDL_MOUSEBUTTONDOWN;
  const ServerButton server = m_serverButton;
  m_serverButton.pending = false;
  if (orvo::timeSourceInstalled()) return -1.0;
  const double now = orvo::applicationTime();
  if (server.pending && server.down == down && server.button == p_event.button.button) {
    if (!m_serverClockSet) {
      m_serverClockSet = true;
      m_serverLast = server.time;
      m_serverOffset = now;
    }
    // Signed steps of the 32-bit milliseconds, so that the count runs on across a wrap.
    m_serverSeconds += static_cast<int32_t>(server.time - m_serverLast) / 1000.0;
    m_serverLast = server.time;
    return m_serverOffset + m_serverSeconds;
  }
  const uint32_t age = SDL_GetTicks() - p_event.button.timestamp;
  return age < 60000u ? now - age / 1000.0 : now;
}

void SdlDesktop::dispatch(const SDL_Event& p_event) {
  if (p_event.type == SDL_SYSWMEVENT) {
    ServerButton server;
    if (x11ButtonTime(p_event.syswm.msg, server.down, server.button, server.time)) {
      server.pending = true;
      m_serverButton = server;
    }
    unsigned long destroyed = 0;
    if (x11DestroyedWindow(p_event.syswm.msg, destroyed))
      for (SdlFrame* f : m_frames) {
        std::string display;
        unsigned long window = 0;
        // A frame the program closes itself is off the list before its window's end is seen.
        if (x11WindowOf(f->window(), display, window) && window == destroyed) f->markWindowLost();
      }
    return;
  }
  SdlFrame* frame = frameOfWindow(windowOfEvent(p_event));
  if (p_event.type == SDL_MOUSEBUTTONDOWN || p_event.type == SDL_MOUSEBUTTONUP) {
    const double time = buttonEventTime(p_event);
    if (frame) frame->setEventTime(time);
  }
  if (frame) frame->handleEvent(p_event);
  if (frame) frame->setEventTime(-1.0);
  if (p_event.type == SDL_MOUSEBUTTONDOWN) m_pressFrame = frame;
  if (p_event.type == SDL_MOUSEBUTTONUP && !(SDL_GetMouseState(nullptr, nullptr) & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK)))
    m_pressFrame = nullptr;
  // The dropped file's name is the receiver's to free.
  if ((p_event.type == SDL_DROPFILE || p_event.type == SDL_DROPTEXT) && p_event.drop.file) SDL_free(p_event.drop.file);
}

void SdlDesktop::pumpMessages() {
  // 1. The frames' input begins its pass.
  const std::vector<orvo::UIFrame*> open = orvo::UIFrame::getOpenFrames();
  for (orvo::UIFrame* f : open) {
    f->getInput().beginFrame();
    if (f->hasFocusGained()) f->activate();
    f->setFocusGained(false);
    f->setRepaintRequested(false);
  }
  // A frame opened in the last pass (a menu shown by a press) joins the open frames only in this
  // pass's update; its input takes this pass's events all the same, so that the move right
  // after the press reaches it.
  const std::vector<orvo::UIFrame*> pending = orvo::UIFrame::getPendingFrames();
  for (orvo::UIFrame* f : pending) f->getInput().beginFrame();
  // 2. The waiting events, each to its window's frame.
  SDL_Event event;
  while (SDL_PollEvent(&event)) dispatch(event);
  // 3. The tablet.
  if (m_pen && m_penFrame) m_pen->poll(m_penFrame->getInput(), m_penFrame->getDpiScale(), m_penFrame->pixelHeight());
  // 4. A locked cursor goes back to its lock point, unless a pen or touch is at work (warping
  //    the pointer under a pen makes it jump).
  bool penClick = false;
  for (SdlFrame* f : m_frames) penClick = penClick || f->penClickSeen();
  int32_t mx = 0, my = 0;
  const bool warped = !penClick && orvo::takeLockedCursorMotion(mx, my) && (mx != 0 || my != 0);
  // 5. The frames' input ends its pass.
  const double step = orvo::guiFrameTime();
  for (orvo::UIFrame* f : orvo::UIFrame::getOpenFrames()) {
    SdlFrame* frame = static_cast<SdlFrame*>(f);
    frame->continueResize();
    orvo::Input& in = f->getInput();
    in.mouse.outside = !f->containsCursor();
    in.endFrame(step);
  }
  for (orvo::UIFrame* f : pending) {
    orvo::Input& in = f->getInput();
    in.mouse.outside = !f->containsCursor();
    in.endFrame(step);
  }
  if (warped) orvo::UIFrame::applyLockedCursorMotion(mx, my);
}

int SdlDesktop::messageBox(int p_buttons, const char* p_text, const char* p_caption) {
  // Answers: 1 OK or Yes, 0 No, -1 Cancel. Return takes the first button, Escape the cancel one.
  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  auto add = [&](int p_answer, const char* p_label, Uint32 p_flags) { buttons[count++] = {p_flags, p_answer, p_label}; };
  switch (p_buttons) {
    case 1:
      add(1, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(-1, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    case 2:
      add(1, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(0, "No", 0);
      break;
    case 3:
      add(1, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(0, "No", 0);
      add(-1, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    default:
      add(1, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
  }
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  // A hidden main frame (start-up asks before it shows the window) cannot carry the box: it
  // then stands alone.
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  data.window = main && !main->isHidden() ? static_cast<SdlFrame*>(main)->window() : nullptr;
  data.title = p_caption;
  data.message = p_text;
  data.numbuttons = count;
  data.buttons = buttons;
  int answer = -1;
  const FocusReturn focus;
  const ReleaseLostButtons lost(data.window);
  int shown = SDL_ShowMessageBox(&data, &answer);
  // A box over the window needs the X server's own fonts, which a desktop without them (a bare
  // X server) lacks; a stand-alone box is drawn by zenity and still asks.
  if (shown != 0 && data.window) {
    data.window = nullptr;
    answer = -1;
    shown = SDL_ShowMessageBox(&data, &answer);
  }
  if (shown != 0) {
    // Not shown: the message stays in the log.
    orvo::logError("%s: %s (the message box could not be shown: %s)", p_caption, p_text, SDL_GetError());
    return -1;
  }
  return answer;
}

bool SdlDesktop::showOpenFileDialog(const orvo::FileTypeSet& p_types, bool p_multiple,
                                    std::vector<std::string>& r_paths) {
  const FocusReturn focus;
  return ZenityDialog::showOpen(p_types, p_multiple, r_paths);
}

bool SdlDesktop::showSaveFileDialog(const orvo::FileTypeSet& p_types, const char* p_fileName,
                                    const char* p_startFolder, std::string& r_path) {
  const FocusReturn focus;
  return ZenityDialog::showSave(p_types, p_fileName, p_startFolder, r_path);
}

bool SdlDesktop::showFolderDialog(const char* p_title, const char* p_startFolder, std::string& r_folder) {
  const FocusReturn focus;
  return ZenityDialog::showFolder(p_title, p_startFolder, r_folder);
}

std::unique_ptr<orvo::ProgressWindow> SdlDesktop::createProgressWindow(const char* p_title, bool p_cancellable) {
  int x = 0, y = 0, width = 0, height = 0;
  std::string displayName;
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  if (SDL_Window* window = main ? static_cast<SdlFrame*>(main)->window() : nullptr) {
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    unsigned long id = 0;
    x11WindowOf(window, displayName, id);
  }
  return std::make_unique<BusyProgressWindow>(std::make_unique<ProgressWindowX11>(
      displayName.empty() ? nullptr : displayName.c_str(), p_title ? p_title : "", p_cancellable, x, y, width, height));
}

bool SdlDesktop::setSystemClipboardText(const std::string& p_text) {
  if (!m_open) return false;
  m_heldText.clear();
  m_heldMarker.clear();
  // SDL puts the whole text in one property, which the X server refuses past its request size
  // (16 MB on most servers): the copy was lost while it reported success, and an older copy
  // could be pasted in its place. Such a copy stays in the program, which pastes it; other
  // programs get a line that says so.
  const size_t largest = x11LargestProperty();
  if (largest > 0 && p_text.size() > largest) {
    const double megabytes = double(p_text.size()) / double(1 << 20);
    char marker[256];
    std::snprintf(marker, sizeof(marker),
                  "(a copy of %.1f MB in Pellivar Kelvane, too large for the clipboard of the window system: it "
                  "pastes only in the program that made it, process %d, copy %llu)",
                  megabytes, int(getpid()), static_cast<unsigned long long>(++m_heldCopies));
    if (SDL_SetClipboardText(marker) != 0) return false;
    m_heldText = p_text;
    m_heldMarker = marker;
    orvo::logWarning("WARNING: the copy (%.1f MB) is larger than the window system's clipboard takes (%.1f MB): it "
                     "pastes only in this program",
                     megabytes, double(largest) / double(1 << 20));
    return true;
  }
  return SDL_SetClipboardText(p_text.c_str()) == 0;
}

bool SdlDesktop::getSystemClipboardText(std::string& r_text) {
  if (!m_open) return false;
  // SDL answers an empty text, not null, when the clipboard holds no text.
  char* text = SDL_GetClipboardText();
  if (!text) return false;
  r_text = text;
  SDL_free(text);
  if (!m_heldMarker.empty() && r_text == m_heldMarker) r_text = m_heldText;
  return !r_text.empty();
}

bool SdlDesktop::getScreenshot(std::vector<uint8_t>& r_pixels, uint32_t& r_width, uint32_t& r_height,
                               uint32_t p_monitor) {
  if (p_monitor >= m_monitors.size()) {
    r_width = r_height = 0;
    r_pixels.clear();
    return true;
  }
  const orvo::MonitorInfo& area = m_monitors[p_monitor];
  if (!x11CaptureScreen(area.x, area.y, area.width, area.height, r_pixels)) {
    orvo::logWarning("WARNING: the screen cannot be captured: no X display");
    return false;
  }
  r_width = uint32_t(area.width);
  r_height = uint32_t(area.height);
  return true;
}

void SdlDesktop::setTaskbarProgress(int p_steps) {
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  SDL_Window* window = main ? static_cast<SdlFrame*>(main)->window() : nullptr;
  if (!window) return;
  if (p_steps < 0) {
    if (m_progressShown) SDL_SetWindowTitle(window, m_titleBeforeProgress.c_str());
    m_progressShown = false;
    return;
  }
  if (!m_progressShown) {
    m_titleBeforeProgress = SDL_GetWindowTitle(window);
    m_progressShown = true;
  }
  const std::string title = m_titleBeforeProgress + " - " + std::to_string(p_steps * 100 / 128) + "%";
  SDL_SetWindowTitle(window, title.c_str());
}

void SdlDesktop::errorBeep() { x11Bell(); }

void SdlDesktop::releasePressCapture() {
  if (!m_pressFrame || m_pressFrame->isResizing()) return;
  // The grab the press gave the frame's window ends; the frame forgets its held buttons.
  SDL_CaptureMouse(SDL_FALSE);
  for (orvo::KeyState& button : m_pressFrame->getInput().mouse.buttons) button.down = 0;
  m_pressFrame = nullptr;
}

void SdlDesktop::showCursorShape(int p_kind) {
  if (!m_open || p_kind < 0 || p_kind >= 16) return;
  if (!m_cursors[p_kind]) m_cursors[p_kind] = SDL_CreateSystemCursor(kSystemCursors[p_kind]);
  if (m_cursors[p_kind]) SDL_SetCursor(m_cursors[p_kind]);
}

void SdlDesktop::showCursor(bool p_shown) {
  if (m_open) SDL_ShowCursor(p_shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlDesktop::getCursorPos(int32_t& r_x, int32_t& r_y) {
  int x = 0, y = 0;
  bool left = false;
  if (m_open && !x11QueryPointer(x, y, left)) SDL_GetGlobalMouseState(&x, &y);
  r_x = x;
  r_y = y;
}

bool SdlDesktop::isLeftButtonDown() const {
  int x = 0, y = 0;
  bool left = false;
  if (x11QueryPointer(x, y, left)) return left;
  return m_open && (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK);
}

void SdlDesktop::setCursorPos(int32_t p_x, int32_t p_y) {
  if (m_open) SDL_WarpMouseGlobal(p_x, p_y);
}

}  // namespace platform
