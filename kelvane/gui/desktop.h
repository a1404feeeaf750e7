// The desktop the frames live on: the platform services the frame module and the GUI ask for.
// Creating a native frame, the cursor's screen position, the monitors with their work areas
// and scales, the cursor's shape and visibility, and the per-pass message pump. One desktop
// per process: the headless desktop (platform/headlessdesktop) for scripted runs and tests, a
// windowing system's desktop for the program.
//
// The cursor stack lives here too: the kinds pushed by controls (0 arrow, 1 text beam, 2 cross,
// 3 hand, 4 horizontal resize, 5 vertical resize ...), whether the cursor is hidden and whether
// it is locked for relative motion. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

class UIFrame;
struct FileTypeSet;
struct FrameDesc;

// Screen pixels, y down from the top of the primary monitor.
struct MonitorInfo {
  int32_t x = 0, y = 0, width = 1920, height = 1080;
  int32_t workX = 0, workY = 0, workWidth = 1920, workHeight = 1080;
  float scale = 1.0f;  // pixels per GUI unit (DPI / 96)

  bool contains(int32_t p_x, int32_t p_y) const {
    return p_x >= x && p_y >= y && p_x < x + width && p_y < y + height;
  }
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // A platform frame with the description's fields copied in, its native window made and its
  // monitor's scale measured. It has no GUI yet and is not registered (UIFrame::create does both).
  virtual UIFrame* createFrame(const FrameDesc& p_desc) = 0;
  virtual void getCursorPos(int32_t& r_x, int32_t& r_y) = 0;
  virtual void setCursorPos(int32_t p_x, int32_t p_y) = 0;
  virtual uint32_t monitorCount() const = 0;
  // An index outside the list gives the first monitor.
  virtual MonitorInfo monitor(uint32_t p_index) const = 0;
  // The monitor holding the point, else the nearest one's index.
  virtual uint32_t monitorAt(int32_t p_x, int32_t p_y) const = 0;
  virtual void showCursorShape(int p_kind) = 0;
  virtual void showCursor(bool p_shown) = 0;
  // One main-loop pass of window messages: every open frame's input begins, flags of the last
  // pass are handled and cleared, the waiting messages are read into the frames' input and each
  // frame's input ends (pumpMessages of the application shell).
  virtual void pumpMessages() = 0;
  // Opens an existing file or folder with the desktop's associated application. The caller
  // (openWithShell in gui/shell.h) has checked the path. The base starts "xdg-open" with the
  // path as its one argument, never through a shell, and does not wait for it.
  virtual void openWithShell(const std::string& p_path);
  // The open-file dialog offering the types (single or multiple selection): true with the
  // chosen paths, false when the user cancelled. The base has no dialog and answers cancel.
  virtual bool showOpenFileDialog(const FileTypeSet& p_types, bool p_multiple, std::vector<std::string>& r_paths);
  // A pop-up opened by a press takes the held button over: the mouse capture the press gave
  // its frame ends, so that later moves and the release reach whichever frame is under the
  // pointer (the pop-up among them), and that frame forgets its held buttons, as a frame does
  // that loses the pointer. Nothing happens without such a capture; the base has none.
  virtual void releasePressCapture() {}
};

// Installs the desktop (null removes it). Frames can only be created while one is installed.
void setDesktop(Desktop* p_desktop);
Desktop* getDesktop();

// The cursor stack: at most 31 entries over a base arrow entry. False when full or the kind is
// above 15. Each change shows the kind on top.
bool pushCursor(int p_kind);
// Drops the top entry; nothing when only the base entry is left.
void popCursor();
// Replaces the shape on top of the stack.
void setCursor(int p_kind);
int cursorKind();
// Entries above the base entry.
int cursorDepth();
void setCursorHidden(bool p_hidden);
bool isCursorHidden();
// Locks the cursor for relative motion at its current position; the pump puts it back there
// every pass and reports the motion as movement.
void setCursorLocked(bool p_locked);
bool isCursorLocked();
void getCursorLockPoint(int32_t& r_x, int32_t& r_y);
// Back to one arrow entry, shown and unlocked (a fresh desktop).
void resetCursorState();

}  // namespace orvo
