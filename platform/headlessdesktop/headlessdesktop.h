// The headless desktop: a virtual desktop of monitors (screen pixels, y down) with work areas
// and scales, the headless frames on it in stacking order (keep-on-top frames above the rest),
// the active frame, the cursor, and a queue of input events that pumpMessages writes into the
// frames' input as a platform frame's window procedure would:
//  - mouse moves go to the frame holding the mouse capture, else the topmost shown frame under
//    the cursor: x = client x / scale, y = (client height - client y) / scale, as integers;
//  - a button press goes to that frame, captures the mouse until every button is up, sets the
//    previous position to the current one and activates the frame (as a window manager's
//    click does; a click on the main frame while another frame is in front, or any right
//    click on it, puts the main frame in front);
//  - a pop-up opened by the press may end that capture (releasePressCapture): the pressed
//    frame's buttons are let go and the release goes to the frame under the cursor;
//  - keys and text go to the active frame, through its input's queue (gui/input.h: a pass shows
//    each press down with the modifiers of its time), the wheel to the frame under the cursor;
//  - when the active frame goes away, the frame active before it (else the main frame) gets
//    the focus back, as a window manager gives it, without being raised;
//  - a frame losing the focus loses its held keys and buttons;
//  - files dropped from the desktop go to the frame under the drop point (none while a frame is
//    modal), as the platform frame's file-drop handler does.
//  - the shell's open is recorded, not run, and open-file dialogs take the answers the script
//    queued (cancel when none is queued);
//  - a left press on a frame's border zones (borderX, borderY units wide) starts an edge resize
//    of the window instead; the new rectangle is applied at the end of the pump.
// Then every open frame's input ends (outside = the cursor is off its window), and a locked
// cursor is put back to its lock point with the motion reported as movement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/desktop.h"
#include "gui/input.h"

namespace platform {

class HeadlessFrame;

class HeadlessDesktop : public orvo::Desktop {
 public:
  HeadlessDesktop();
  ~HeadlessDesktop() override;

  orvo::UIFrame* createFrame(const orvo::FrameDesc& p_desc) override;
  void getCursorPos(int32_t& r_x, int32_t& r_y) override;
  void setCursorPos(int32_t p_x, int32_t p_y) override;
  uint32_t monitorCount() const override { return static_cast<uint32_t>(m_monitors.size()); }
  orvo::MonitorInfo monitor(uint32_t p_index) const override;
  uint32_t monitorAt(int32_t p_x, int32_t p_y) const override;
  void showCursorShape(int p_kind) override { m_cursorShape = p_kind; }
  void showCursor(bool p_shown) override { m_cursorShown = p_shown; }
  void pumpMessages() override;
  // Recorded in order; nothing is started.
  void openWithShell(const std::string& p_path) override;
  // The script's word (setShellApplications); every path has an application unless it says not.
  bool hasShellApplication(const std::string&) override { return m_shellApplications; }
  // Takes the oldest queued answer; cancel when none is queued. The types offered are kept.
  bool showOpenFileDialog(const orvo::FileTypeSet& p_types, bool p_multiple, std::vector<std::string>& r_paths) override;
  // The folder chooser takes from the same queue; a chosen folder ends in "/" as the desktop's do.
  // Answered from the same queue as the open dialog (the types are recorded alike).
  bool showSaveFileDialog(const orvo::FileTypeSet& p_types, const char* p_fileName, const char* p_startFolder,
                          std::string& r_path) override;
  bool showFolderDialog(const char* p_title, const char* p_startFolder, std::string& r_folder) override;
  void releasePressCapture() override;
  // Each monitor's rectangle of the scripted screen image, in the capture layout of the
  // desktop (bottom row first, blue, green, red, rows padded to 4 bytes); pixels past the image
  // are black. Without a screen image there is nothing to capture: false, as without a display.
  bool getScreenshot(std::vector<uint8_t>& r_pixels, uint32_t& r_width, uint32_t& r_height,
                     uint32_t p_monitor) override;
  // The screen's content: p_width × p_height pixels of red, green, blue bytes, top row first,
  // covering screen pixels from (0, 0).
  void setScreenImage(int32_t p_width, int32_t p_height, std::vector<uint8_t> p_rgb);

  // The monitor list; the first call replaces the default monitor (0 0 1920 1080, scale 1).
  void addMonitor(const orvo::MonitorInfo& p_monitor);
  int cursorShape() const { return m_cursorShape; }
  bool isCursorShown() const { return m_cursorShown; }

  // Input for the next pump, in order.
  void queueMouseMove(int32_t p_x, int32_t p_y);
  void queueButton(int p_button, bool p_down);
  void queueKey(int32_t p_key, bool p_down);
  void queueText(const std::string& p_utf8);
  void queueWheel(int32_t p_units);
  // The pen sample the tablet reports from the next pump on, into every open frame's input
  // (the previous pass's sample becomes the previous one as the input begins its frame).
  void setPenSample(const orvo::PenSample& p_sample) { m_pen = p_sample; m_penSet = true; }
  // The platform reports that the frame got the keyboard focus.
  void queueFocus(orvo::UIFrame* p_frame);
  // Files dropped from the desktop at a screen point: the topmost frame there gets them as a
  // files payload through its drop operation; ignored while a frame is modal.
  void queueFileDrop(int32_t p_x, int32_t p_y, const std::vector<std::string>& p_files);

  // The answer of the next open-file dialog: a path, or an empty text for cancel.
  void queueDialogAnswer(const std::string& p_path) { m_dialogAnswers.push_back(p_path); }
  // Paths handed to the shell since the last call.
  std::vector<std::string> takeShellOpened();
  void setShellApplications(bool p_present) { m_shellApplications = p_present; }
  // The extensions the last dialog offered (main extensions, table order) and how many
  // dialogs were shown.
  const std::vector<std::string>& lastDialogTypes() const { return m_dialogTypes; }
  uint32_t dialogCount() const { return m_dialogCount; }

  // The topmost frame that is shown and not minimised and whose window holds the point.
  HeadlessFrame* frameAt(int32_t p_x, int32_t p_y) const;
  HeadlessFrame* activeFrame() const { return m_active; }
  // Back to front.
  const std::vector<HeadlessFrame*>& stackingOrder() const { return m_stacking; }

  // Used by the frames.
  void activate(HeadlessFrame* p_frame);
  void raise(HeadlessFrame* p_frame);
  void captureMouse(HeadlessFrame* p_frame) { m_explicitCapture = p_frame; }
  void releaseMouse(HeadlessFrame* p_frame);
  void forget(HeadlessFrame* p_frame);
  // A frame's window moved: when it holds the mouse its pointer position is reported again
  // relative to the new place, as the window system reports a move of a window under the cursor.
  void windowMoved(HeadlessFrame* p_frame);

 private:
  orvo::PenSample m_pen;
  bool m_penSet = false;
  struct Event {
    enum Kind { MOVE, BUTTON, KEY, TEXT, WHEEL, FOCUS, DROP } kind;
    int32_t a = 0, b = 0;
    std::string text;
    orvo::UIFrame* frame = nullptr;
    std::vector<std::string> files;
  };
  void dropFiles(int32_t p_x, int32_t p_y, const std::vector<std::string>& p_files);
  void apply(const Event& p_event);
  HeadlessFrame* mouseTarget() const;
  void moveTo(HeadlessFrame* p_frame);
  // The cursor's position in the frame's GUI units (y up from its bottom edge).
  void guiPosition(HeadlessFrame* p_frame, int32_t& r_x, int32_t& r_y) const;
  // Queues the modifiers held on the keyboard into the frame's input.
  void handOverModifiers(HeadlessFrame* p_frame);

  std::vector<std::string> m_dialogAnswers;
  std::vector<std::string> m_dialogTypes;
  uint32_t m_dialogCount = 0;
  std::vector<std::string> m_shellOpened;
  bool m_shellApplications = true;
  std::vector<orvo::MonitorInfo> m_monitors;
  std::vector<uint8_t> m_screen;  // red, green, blue, top row first
  int32_t m_screenWidth = 0, m_screenHeight = 0;
  bool m_defaultMonitor = true;
  std::vector<HeadlessFrame*> m_stacking;
  std::vector<Event> m_queue;
  HeadlessFrame* m_active = nullptr;
  std::vector<HeadlessFrame*> m_activations;  // frames in the order they were last activated
  HeadlessFrame* m_implicitCapture = nullptr;
  HeadlessFrame* m_explicitCapture = nullptr;
  HeadlessFrame* m_edgeResize = nullptr;
  int32_t m_cursorX = 0, m_cursorY = 0;
  bool m_keysHeld[orvo::Input::kKeyCount] = {};  // the keyboard's keys held down
  bool m_buttonsHeld[orvo::Input::kButtonCount] = {};  // the mouse's buttons held down
  int m_cursorShape = 0;
  bool m_cursorShown = true;
};

}  // namespace platform
