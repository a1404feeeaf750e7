// UIFrame: one top-level native window of the program with its own GUI (a FrameGUI holding the
// frame's GUIRoot) and its own input snapshot. The first frame created is the main frame;
// every other one is a floating frame showing a dock of windows or a pop-up (tooltip, menu,
// the picture following a drag).
//
// The class is abstract: the platform frame (the headless frame of platform/headlessdesktop, a
// windowing system's frame) implements the native operations. The frame module, static here,
// keeps the open frames (the main frame first, then back to front in the order they were last
// raised), the frames created since the last update (pending: found by window lookups but not
// updated or drawn), the frames queued for deletion, and the modal frame; it shows, hides and
// toggles windows by name, opening a floating frame for a window no frame docks, and runs the
// per-pass bookkeeping. Frames are never deleted at once: they are queued and deleted by the
// next UIFrame::updateFrames, so a frame may close itself from its own input handling.
//
// Positions of windows are screen pixels (y down); sizes and everything inside a frame are GUI
// units (pixels / dpiScale), with y up from the bottom of the client area. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/smartreference.h"
#include "core/docklayout.h"
#include "gui/input.h"

namespace orvo {

class Control;
class DragPayload;
class FrameGUI;
class GUIRoot;
class Window;
class WindowDock;
class WindowStack;

// What a frame is created from (UIFrame::create).
struct FrameDesc {
  int32_t x = 0, y = 0;           // window position, screen pixels
  int32_t width = 0, height = 0;  // GUI units
  uint8_t flags[4] = {1, 0, 1, 1};
  uint8_t hasCaption = 1;
  uint32_t borderX = 3, borderY = 3;
  uint8_t renders = 1;
  uint8_t platformFlag = 1;
  uint8_t nativeOnly = 0;
  // The pointer's presses and moves reach what lies beneath the frame (a tooltip shown over
  // another control takes no click meant for it).
  uint8_t passesPointer = 0;
};

// An optional object ticked and drawn with a frame (no part of the program attaches one).
class FrameClient {
 public:
  virtual ~FrameClient() = default;
  virtual void tick() = 0;
  virtual void draw() = 0;
};

class UIFrame {
 public:
  UIFrame(const UIFrame&) = delete;
  UIFrame& operator=(const UIFrame&) = delete;

  // ---- The native operations (the platform frame's) ----
  // Releases the GUI, the close callable and the client.
  virtual ~UIFrame();
  virtual int32_t getWindowX() = 0;
  virtual int32_t getWindowY() = 0;
  // Client size in GUI units, rounded up.
  virtual int32_t getClientWidth() = 0;
  virtual int32_t getClientHeight() = 0;
  // Position in work-area coordinates (screen position minus the work area's offset inside its
  // monitor), size in GUI units rounded to nearest.
  virtual void getPlacement(int32_t& r_x, int32_t& r_y, int32_t& r_width, int32_t& r_height, bool& r_maximized) = 0;
  virtual void setPlacement(int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height, bool p_maximized) = 0;
  virtual void getRestoreRect(int32_t& r_x, int32_t& r_y, int32_t& r_w, int32_t& r_h) = 0;
  virtual void setRestoreRect(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h) = 0;
  virtual void setTitle(const char* p_text) = 0;
  virtual void setHidden(bool p_hide) = 0;
  // 0 opaque .. 100 invisible.
  virtual void setTransparency(int p_percent) = 0;
  virtual void minimize() = 0;
  // Fills the monitor's work area and lays the GUI root out again.
  virtual void maximize() = 0;
  virtual bool isMaximized() = 0;
  virtual void restore() = 0;
  // restore when maximised, else maximize.
  virtual void toggleMaximized();
  virtual void toggleFullscreen() = 0;
  virtual void activate() = 0;
  // The active window and not minimised.
  virtual bool isActive() = 0;
  // The move with the mouse, the same on every platform (a platform frame places its window
  // with moveWindowTo and may add to endMove what its window system needs).
  // Starts a move: remembers the cursor's offset from the window's top-left corner.
  virtual void beginMove();
  // Ends the move at the cursor: a drag payload is dropped on the frames there, else the frame
  // may dock.
  virtual void endMove();
  virtual bool isMoving() { return moving; }
  // While moving: a maximised frame is restored first; the window goes to the cursor minus the
  // offset, and what is dragged, else the frame itself, is offered to the frames under the
  // cursor.
  virtual void updateMove();
  virtual void getPosition(int32_t& r_x, int32_t& r_y) = 0;
  // Captures the mouse, puts the cursor 20 right of and 24 below the corner, begins a move.
  virtual void startMoveAtCursor() = 0;
  virtual void beginFrame() = 0;
  virtual void present() = 0;
  virtual bool containsCursor() = 0;
  virtual void setFocus() = 0;
  virtual void guiToScreen(float& r_x, float& r_y) = 0;
  virtual bool isBelowWorkArea(float p_screenY) = 0;
  // Each coordinate becomes -1 when it lies outside the client area.
  virtual void screenToGui(float& r_x, float& r_y) = 0;
  virtual void getWorkAreaExtent(int32_t& r_right, int32_t& r_bottom) = 0;
  // Screen y of the work area's top edge (the monitor the frame is on).
  virtual int32_t getWorkAreaTop() { return 0; }
  // Per pass: ticks the client, then runs the frame's GUI input dispatch on its input.
  virtual void update();
  virtual void applyPendingResize() {}
  // Begin, projection over the client size, clear, the GUI, present.
  virtual void render() = 0;
  // The dragged payload offered to the controls under a point of this frame (GUI units from the
  // frame's top-left corner); true when a control accepts it.
  virtual bool dragOver(UIFrame* p_frame, int32_t p_x, int32_t p_y) = 0;
  virtual void dragMoveAt(int32_t p_x, int32_t p_y) = 0;
  virtual bool dropOn(UIFrame* p_frame, int32_t p_x, int32_t p_y) = 0;
  virtual void endDragAt(int32_t p_x, int32_t p_y, bool p_includeSelf) = 0;
  // Just before the frame is deleted.
  virtual void release() = 0;
  virtual int32_t adjustNewFrameY(int32_t p_y, int32_t p_height) = 0;
  virtual void clientChanged() {}

  // ---- Frame data ----
  GUIRoot* getRoot() const;
  FrameGUI* getGUI() const { return gui; }
  Input& getInput() { return input; }
  bool isHidden() const { return hidden; }
  bool isFullscreen() const { return fullscreen; }
  bool isResizing() const { return resizing; }
  bool hasFocusGained() const { return focusGained; }
  void setFocusGained(bool p_gained) { focusGained = p_gained; }
  bool isRepaintRequested() const { return repaintRequested; }
  void setRepaintRequested(bool p_requested) { repaintRequested = p_requested; }
  bool isCloseRequested() const { return closeRequested; }
  // The window system destroyed the frame's window behind the program's back (another client
  // did): the frame draws nothing any more and cannot be shown again.
  bool isWindowLost() const { return windowLost; }
  void clearCloseRequested() { closeRequested = false; }
  bool isKeepActiveUnderModal() const { return keepActiveUnderModal; }
  void setKeepActiveUnderModal(bool p_keep) { keepActiveUnderModal = p_keep; }
  bool isLive() const { return live; }
  float getDpiScale() const { return dpiScale; }
  int32_t getBorderX() const { return borderX; }
  int32_t getBorderY() const { return borderY; }
  bool getHasCaption() const { return hasCaption; }
  bool isNativeOnly() const { return nativeOnly; }
  bool passesPointerThrough() const { return passesPointer; }
  bool getRenders() const { return renders; }
  // The placement last set (position in pixels, size in GUI units).
  int32_t placedX() const { return x; }
  int32_t placedY() const { return y; }
  int32_t placedWidth() const { return width; }
  int32_t placedHeight() const { return height; }
  FrameClient* getClient() const { return client; }
  void setClient(FrameClient* p_client);

  // Called first by UIFrame::handleClose; may be empty.
  Function<void(UIFrame*)> onClose;

  // ---- The frame module ----
  // Creates the platform frame on the installed desktop, its FrameGUI and GUIRoot, and
  // registers it: the first frame becomes the main frame (open at once; the largest monitor
  // scale is measured then and becomes the GUI font scale), later ones are pending. Null only
  // without a desktop.
  static UIFrame* create(const FrameDesc& p_desc);
  static UIFrame* getMainFrame() { return s_mainFrame; }
  static const std::vector<UIFrame*>& getOpenFrames() { return s_openFrames; }
  static const std::vector<UIFrame*>& getPendingFrames() { return s_pendingFrames; }
  static bool isQueuedForDeletion(const UIFrame* p_frame);
  static UIFrame* getModalFrame() { return s_modalFrame; }
  static bool isMainFrameInFront() { return s_mainFrameInFront; }
  static void setMainFrameInFront(bool p_inFront) { s_mainFrameInFront = p_inFront; }
  static float getMaxMonitorScale() { return s_maxMonitorScale; }
  static bool isAnyFrameResizing() { return s_anyFrameResizing; }
  static void setAnyFrameResizing(bool p_resizing) { s_anyFrameResizing = p_resizing; }
  // UIFrame objects that exist (created and not yet deleted).
  static uint32_t liveObjectCount() { return s_objectCount; }

  // The first open, then pending, frame whose dock holds a window of that name.
  static UIFrame* findFrameOfWindow(const std::string& p_name);
  static bool isWindowVisible(const std::string& p_name);
  static UIFrame* findActiveFrame();
  // The frame in front that menus and pop-ups consult; never a tooltip frame or a queued one.
  static UIFrame* topFrame();
  static void showWindow(SmartReference<Window> p_window);
  static void hideWindow(const std::string& p_name);
  static void toggleWindow(SmartReference<Window> p_window);
  static void showWindowModal(SmartReference<Window> p_window);
  static UIFrame* openStackFrame(WindowStack* p_stack, bool p_usePreferredSize, bool p_atCursor, bool p_rightOfCursor,
                                 bool p_caption, bool p_border);
  static UIFrame* openStackFrameAtCursor(WindowStack* p_stack);
  static void fitToContent(UIFrame* p_frame, float& r_width, float p_height);
  static void handleClose(UIFrame* p_frame);
  static void scheduleDestroy(UIFrame* p_frame);
  static void destroyFrameOfWindow(const std::string& p_name);
  static void raiseFrame(UIFrame* p_frame);
  static void updateFrames();
  static void closeSecondaryFrames();
  static void destroyAllFrames();
  static void hoverFrameAt(UIFrame* p_frame, int32_t p_x, int32_t p_y);
  static void dropFrameAt(UIFrame* p_frame, int32_t p_x, int32_t p_y);
  static void captureLayout(UIFrame* p_frame, FrameState& r_record);
  // Every floating frame's native title follows what it shows: its caption's text, else the
  // titles of the windows its stacks show, in dock order (a window system's task bar and
  // window list name the frame by it). The main frame's title is the editor's.
  static void refreshFloatingTitles();
  static void setLive(UIFrame* p_frame, bool p_live);
  static void requestMainFrameClose();

  // The promises of dragOver and dropOn for any platform, on the drag state's payload
  // (gui/dragstate.h): the payload offered to the controls under a point of p_frame (GUI units
  // from its top-left corner), innermost first.
  static bool offerDragAt(UIFrame* p_frame, int32_t p_x, int32_t p_y);
  static bool dropAtPoint(UIFrame* p_frame, int32_t p_x, int32_t p_y);
  // The payload's dropped callback when a frame's controls took it, else its refused one.
  static void reportDropOutcome(bool p_taken);
  // Whether a platform frame's window holds a screen point (the platform's own test).
  using WindowHoldsPoint = bool (*)(UIFrame* p_frame, int32_t p_x, int32_t p_y);
  // dragMoveAt and endDragAt for any platform: the open frames from the most recently opened
  // one back, skipping hidden ones (and p_self, unless p_includeSelf); only the first whose
  // window holds the point is offered the payload (dragOver) or gets it (dropOn, then the
  // payload's outcome callback; the release that ended the drag is not seen again by the frame
  // that took it). A point outside every frame does nothing.
  static void dragOverFramesAt(UIFrame* p_self, int32_t p_x, int32_t p_y, WindowHoldsPoint p_holds);
  static void dropOnFramesAt(UIFrame* p_self, int32_t p_x, int32_t p_y, bool p_includeSelf, WindowHoldsPoint p_holds);
  // The screen point in p_frame's GUI units from its top-left corner (truncated).
  static void screenToFrameTopLeft(UIFrame* p_frame, int32_t p_x, int32_t p_y, int32_t& r_x, int32_t& r_y);
  // A locked cursor was put back to its lock point after moving by (p_dx, p_dy) screen pixels
  // (y down): every open frame's input, its pass ended, reports that motion as its movement and
  // keeps its position where the lock holds it.
  static void applyLockedCursorMotion(int32_t p_dx, int32_t p_dy);

 protected:
  UIFrame();
  // Copies the description's fields into the frame (platform frames call it when created).
  void applyDesc(const FrameDesc& p_desc);
  // The GUI root laid out over the frame's current client size.
  void layoutRootToClient(int32_t p_edgeFlags);
  // The dock of the frame's root, or null.
  WindowDock* dock() const;
  // Puts the window's top-left corner at a screen point, its size kept (a move with the mouse).
  virtual void moveWindowTo(int32_t p_x, int32_t p_y) = 0;

  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  uint8_t flags[4] = {1, 0, 1, 0};
  bool hasCaption = true;
  int32_t borderX = 3, borderY = 3;
  bool renders = true;
  uint8_t platformFlag = 1;
  bool nativeOnly = false;
  bool passesPointer = false;
  bool closeRequested = false;
  bool windowLost = false;
  bool focusGained = false;
  bool repaintRequested = false;
  bool hidden = false;
  float dpiScale = 1.0f;
  bool fullscreen = false;
  bool moving = false;
  int32_t moveOffsetX = 0, moveOffsetY = 0;  // the cursor from the window's corner, screen pixels
  bool resizing = false;
  bool keepActiveUnderModal = false;
  bool live = true;
  FrameGUI* gui = nullptr;
  FrameClient* client = nullptr;
  Input input;
  // The native title last given to a floating frame (refreshFloatingTitles).
  std::string floatingTitle;

 private:
  static bool holdsWindow(UIFrame* p_frame, const std::string& p_name, bool p_visibleOnly);
  static bool hoverCandidate(UIFrame* p_moved, UIFrame* p_frame);
  static bool containsScreenPoint(UIFrame* p_frame, int32_t p_x, int32_t p_y);
  static void enableAllRoots();
  static void dropKeyboardFocusIn(UIFrame* p_frame, bool p_onlyWhenHidden);

  static std::vector<UIFrame*> s_openFrames;
  static std::vector<UIFrame*> s_pendingFrames;
  static std::vector<UIFrame*> s_framesToDelete;
  static UIFrame* s_mainFrame;
  static UIFrame* s_modalFrame;
  static bool s_mainFrameInFront;
  static bool s_skipNextDeletion;
  static float s_maxMonitorScale;
  static bool s_anyFrameResizing;
  static uint32_t s_objectCount;
};

}  // namespace orvo
