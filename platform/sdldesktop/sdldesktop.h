// The desktop of a windowing system, through SDL2 (stand-in for the Win32 desktop of the
// application shell): monitors and their usable bounds, the frames as borderless SDL windows
// with Vulkan swap chains (sdlframe.h), the message pump over SDL_PollEvent, SDL's system
// cursors, the cursor lock by warping the pointer back, message boxes, file dialogs (zenity), and pen input through
// XInput2 where a tablet is present.
//
// Scale (pixels per GUI unit): $KELVANE_UI_SCALE when it holds a number from 0.5 to 4, else the
// X server's "Xft.dpi" resource divided by 96, else 1; the same for every monitor.
//
// The message pump, once per main-loop pass:
//   1. every open frame's input begins its pass; a frame that gained the focus is activated;
//      the focus and repaint flags are cleared;
//   2. every waiting SDL event goes to the frame of its window (SdlFrame::handleEvent): keys by
//      scancode, typed text, mouse buttons and wheel turns into its input's queue (gui/input.h:
//      each press is seen down, with the modifiers of its time, a release within the same pass
//      waits for the next, and so does a second click), the pointer's moves, focus, size,
//      close, files dropped;
//   3. the tablet's pen events go to the main frame;
//   4. a locked cursor is put back to its lock point (unless a pen or touch click was seen);
//   5. with the cursor's screen position, every frame continues a border resize, notes whether
//      the cursor is outside it and ends its input pass; a put-back cursor's motion becomes the
//      frames' movement.
//
// The device the frames present with is the GPU library's, made once before the first frame
// (setVulkanDevice). Its instance needs the window system's surface extensions, which SDL names
// once started (open); a device begun before that, with expectedInstanceExtensions, is kept only
// when SDL names the same ones.
//
// Main thread only. One SdlDesktop per process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/desktop.h"

struct SDL_Cursor;
union SDL_Event;

namespace platform {

class SdlFrame;
class XInputPen;
struct VulkanDevice;

class SdlDesktop : public orvo::Desktop {
 public:
  SdlDesktop();
  ~SdlDesktop() override;

  // Starts SDL's video subsystem and loads the Vulkan library; false (with the reason in
  // lastError) when there is no display or no Vulkan.
  bool open();
  bool isOpen() const { return m_open; }
  const std::string& lastError() const { return m_lastError; }
  // The instance extensions a Vulkan instance needs to present to this desktop's windows.
  std::vector<const char*> instanceExtensions() const;
  // The ones instanceExtensions() names on an X display, known before SDL starts, for a device
  // begun meanwhile; once open, instanceExtensions() is what counts.
  static std::vector<const char*> expectedInstanceExtensions();
  // The device frames present with; not owned, must outlive the frames.
  void setVulkanDevice(const VulkanDevice* p_device) { m_device = p_device; }
  const VulkanDevice* vulkanDevice() const { return m_device; }

  // orvo::Desktop
  orvo::UIFrame* createFrame(const orvo::FrameDesc& p_desc) override;
  uint32_t monitorCount() const override { return static_cast<uint32_t>(m_monitors.size()); }
  orvo::MonitorInfo monitor(uint32_t p_index) const override;
  uint32_t monitorAt(int32_t p_x, int32_t p_y) const override;
  void pumpMessages() override;
  int messageBox(int p_buttons, const char* p_text, const char* p_caption) override;
  bool asksUser() const override { return true; }
  // The file dialogs are zenity's (zenity/zenitydialog.h).
  bool showOpenFileDialog(const orvo::FileTypeSet& p_types, bool p_multiple, std::vector<std::string>& r_paths) override;
  bool showSaveFileDialog(const orvo::FileTypeSet& p_types, const char* p_fileName, const char* p_startFolder,
                          std::string& r_path) override;
  bool showFolderDialog(const char* p_title, const char* p_startFolder, std::string& r_folder) override;
  // An X11 window on its own connection and thread (x11progress/progresswindowx11.h), centred
  // on the main frame.
  std::unique_ptr<orvo::ProgressWindow> createProgressWindow(const char* p_title, bool p_cancellable) override;
  // The main frame's title gets " - N%" while a progress is shown.
  void setTaskbarProgress(int p_steps) override;
  // SDL's text clipboard (the X selection, served while messages are pumped).
  bool hasSystemClipboard() const override { return m_open; }
  bool setSystemClipboardText(const std::string& p_text) override;
  bool getSystemClipboardText(std::string& r_text) override;
  // XGetImage of the root window of the X display SDL opened.
  bool getScreenshot(std::vector<uint8_t>& r_pixels, uint32_t& r_width, uint32_t& r_height,
                     uint32_t p_monitor) override;
  void releasePressCapture() override;
  // The X server's bell.
  void errorBeep() override;
  // orvo::CursorDevice
  void showCursorShape(int p_kind) override;
  void showCursor(bool p_shown) override;
  void getCursorPos(int32_t& r_x, int32_t& r_y) override;
  void setCursorPos(int32_t p_x, int32_t p_y) override;

  float scale() const { return m_scale; }
  // The left mouse button is held, wherever the pointer is.
  bool isLeftButtonDown() const;
  // Reads the monitors and the scale again (start-up does it once).
  void refreshMonitors();
  // The scale a KELVANE_UI_SCALE text or an Xft.dpi value gives; 0 for none.
  static float scaleFromText(const char* p_text);
  static float scaleFromResources(const char* p_resources);

  // Used by the frames.
  void forget(SdlFrame* p_frame);
  // The first frame, the main one, opens pen input on its window.
  void openPen(SdlFrame* p_frame);

 private:
  SdlFrame* frameOfWindow(uint32_t p_windowId) const;
  void dispatch(const SDL_Event& p_event);
  // When a mouse button event happened, in seconds of the GUI clock: the X server's time of it
  // when SDL passed its message on just before, else SDL's stamp (the time SDL read it, which
  // for events that waited through a slow pass is the time of the next pass); negative (now)
  // while a clock of the program's own drives time.
  double buttonEventTime(const SDL_Event& p_event);

  bool m_open = false;
  std::string m_lastError;
  const VulkanDevice* m_device = nullptr;
  std::vector<orvo::MonitorInfo> m_monitors;
  float m_scale = 1.0f;
  std::vector<SdlFrame*> m_frames;
  SDL_Cursor* m_cursors[16] = {};
  std::unique_ptr<XInputPen> m_pen;
  SdlFrame* m_penFrame = nullptr;
  // The frame a mouse press went to, while a button is held (the window system sends it the
  // pointer's events until the release).
  SdlFrame* m_pressFrame = nullptr;
  // The X server's time of the last button press or release message, until its SDL event
  // comes; and the server's milliseconds counted on (unwrapped) with the GUI clock's time of
  // the first one, which maps them onto the GUI clock.
  struct ServerButton {
    bool pending = false;
    bool down = false;
    int button = 0;
    uint32_t time = 0;
  } m_serverButton;
  bool m_serverClockSet = false;
  uint32_t m_serverLast = 0;
  double m_serverSeconds = 0.0;
  double m_serverOffset = 0.0;
  // The main frame's title before the progress percentage was added; empty when none is shown.
  // A copy larger than the X server takes in one request stays here, and the clipboard holds
  // a line naming it (m_heldMarker) that the next paste in this process swaps for it.
  std::string m_heldText;
  std::string m_heldMarker;
  uint64_t m_heldCopies = 0;
  std::string m_titleBeforeProgress;
  bool m_progressShown = false;
};

}  // namespace platform
