// The desktop the frames live on: the platform services the frame module and the GUI ask for.
// Creating a native frame, the cursor's screen position, the monitors with their work areas
// and scales, the cursor's shape and visibility, and the per-pass message pump. One desktop
// per process: the headless desktop (platform/headlessdesktop) for scripted runs and tests, a
// windowing system's desktop for the program.
//
// The desktop is the cursor service's device (core/cursor.h): installing a desktop installs it
// there too. Message boxes are shown through it (messageBox in gui/shell.h). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cursor.h"

namespace orvo {

class ProgressWindow;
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

// The index of the monitor holding the point, else of the nearest one (0 for an empty list).
uint32_t nearestMonitor(const std::vector<MonitorInfo>& p_monitors, int32_t p_x, int32_t p_y);

class Desktop : public CursorDevice {
 public:
  ~Desktop() override = default;

  // A platform frame with the description's fields copied in, its native window made and its
  // monitor's scale measured. It has no GUI yet and is not registered (UIFrame::create does both).
  virtual UIFrame* createFrame(const FrameDesc& p_desc) = 0;
  virtual uint32_t monitorCount() const = 0;
  // An index outside the list gives the first monitor.
  virtual MonitorInfo monitor(uint32_t p_index) const = 0;
  // The monitor holding the point, else the nearest one's index.
  virtual uint32_t monitorAt(int32_t p_x, int32_t p_y) const = 0;
  // One main-loop pass of window messages: every open frame's input begins, flags of the last
  // pass are handled and cleared, the waiting messages are read into the frames' input and each
  // frame's input ends (pumpMessages of the application shell).
  virtual void pumpMessages() = 0;
  // A modal message box (buttons 0 OK, 1 OK/Cancel, 2 Yes/No, 3 Yes/No/Cancel): 1 for OK or
  // Yes, 0 for No, -1 otherwise. The base shows nothing and answers 1, as a run without a
  // user does.
  virtual int messageBox(int p_buttons, const char* p_text, const char* p_caption);
  // True when message boxes reach a user (the base, like a run without one, answers them itself).
  virtual bool asksUser() const { return false; }
  // Opens an existing file or folder with the desktop's associated application. The caller
  // (openWithShell in gui/shell.h) has checked the path. The base starts "xdg-open" with the
  // path as its one argument, never through a shell, and does not wait for it; without
  // xdg-open it logs one warning.
  virtual void openWithShell(const std::string& p_path);
  // Whether the desktop has an application for the existing file or folder, so that
  // openWithShell shows it rather than starting nothing. The base asks "xdg-mime" for the
  // path's type and that type's default application (each answer waited for at most 2 s); no
  // xdg-mime, no type, an unrecognised type (application/octet-stream) or no application: false.
  virtual bool hasShellApplication(const std::string& p_path);
  // The open-file dialog offering the types (single or multiple selection): true with the
  // chosen paths, false when the user cancelled. The base has no dialog and answers cancel.
  virtual bool showOpenFileDialog(const FileTypeSet& p_types, bool p_multiple, std::vector<std::string>& r_paths);
  // The save dialog (file name and start folder may be null or empty) and the folder chooser
  // (the answer ends in "/"): true with the choice, false when cancelled. The base answers
  // cancel.
  virtual bool showSaveFileDialog(const FileTypeSet& p_types, const char* p_fileName, const char* p_startFolder,
                                  std::string& r_path);
  virtual bool showFolderDialog(const char* p_title, const char* p_startFolder, std::string& r_folder);
  // A progress window on its own thread (gui/progresswindow.h); the base has none (null).
  virtual std::unique_ptr<ProgressWindow> createProgressWindow(const char* p_title, bool p_cancellable);
  // The progress shown for the main frame (its title carries the percentage): p_steps of 128;
  // a negative value switches it off. The base shows nothing.
  virtual void setTaskbarProgress(int) {}
  // The picture of the whole monitor of that index (an index outside the list gives an empty
  // area: 0 × 0 and true): r_width × r_height pixels as a 24-bit bottom-up bitmap, rows of
  // blue, green and red bytes padded to a multiple of 4, the bottom row first. The base has no
  // screen: false, with the refusal logged.
  // The window system's text clipboard, shared with other programs. The base has none: the
  // clipboard stays within the process (gui/clipboard.h).
  virtual bool hasSystemClipboard() const { return false; }
  virtual bool setSystemClipboardText(const std::string&) { return false; }
  virtual bool getSystemClipboardText(std::string&) { return false; }
  virtual bool getScreenshot(std::vector<uint8_t>& r_pixels, uint32_t& r_width, uint32_t& r_height,
                             uint32_t p_monitor);
  // A pop-up opened by a press takes the held button over: the mouse capture the press gave
  // its frame ends, so that later moves and the release reach whichever frame is under the
  // pointer (the pop-up among them), and that frame forgets its held buttons, as a frame does
  // that loses the pointer. Nothing happens without such a capture; the base has none.
  virtual void releasePressCapture() {}
  // The window system's alert sound of a refused action (errorBeep in gui/shell.h). The base
  // has no sound.
  virtual void errorBeep() {}
};

// Installs the desktop (null removes it), also as the cursor service's device. Frames can only
// be created while one is installed.
void setDesktop(Desktop* p_desktop);
Desktop* getDesktop();

// Whether presents wait for the vertical blank: switched on at the start of every main-loop
// pass; the performance window switches it off while it measures. Frames read it as they
// present.
void setPresentWithVsync(bool p_vsync);
bool presentWithVsync();

// Passes the main loop runs in full although no frame is active: raised by the platform (2
// after files were dropped on a frame, 1 after a power or display change), counted down once
// per drawing pass.
void forceRedraws(int32_t p_passes);
int32_t forcedRedraws();
void countForcedRedraw();

// The GPU keep-alive hook: long GPU loops (baking, rendering) call keepGpuAlive every few steps,
// which hands the frame to the hook the program installed (it submits the recorded work
// without waiting). Nothing happens without a hook.
void setGpuKeepAlive(void (*p_hook)(UIFrame*), UIFrame* p_frame);
void keepGpuAlive();

}  // namespace orvo
