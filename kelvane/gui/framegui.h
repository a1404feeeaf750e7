// FrameGUI: a frame's GUI tree and the routing of its input snapshot through the tree.
//
// Once per pass the frame's update step hands its Input to dispatchInput, which in this order:
// gives presses to the control under the pointer and captures that button for it (a left press
// also moves the keyboard focus there), delivers releases to the captured controls, asks for a
// context menu on a right release, tracks the hovered control, sends drags to the captured
// controls (handing a held button over to a control that takes held buttons, as menus do),
// times the tooltip, sends the wheel to the innermost control that handles it, bubbles one key
// press from the focus up its parents, delivers typed text, moves the focus with Tab and
// Shift+Tab, broadcasts shortcuts, and finally runs the tree's animation tick.
//
// The routing state (captures, hover, focus, the shown tooltip, the tooltip switch) is shared by
// all frames: only one frame is under the pointer at a time. Every handler call holds a
// reference on its control, so handlers may remove controls (themselves too) from the tree.
//
// What the dispatcher needs of the frame layer, the tooltip frame, the menus and the cursor goes
// through FrameGUIServices, which those install; an empty entry makes its step do nothing.
// Drag-and-drop (drag sources, the drag frame) is not routed here.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "core/smartreference.h"

namespace orvo {

class Control;
class ContextMenu;
class Input;
class TooltipWindow;
class UIFrame;

class FrameGUI {
 public:
  // p_root is the frame's GUI root; the hovered control is dropped without being told.
  FrameGUI(UIFrame* p_frame, SmartReference<Control> p_root);
  ~FrameGUI();
  FrameGUI(const FrameGUI&) = delete;
  FrameGUI& operator=(const FrameGUI&) = delete;

  void dispatchInput(const Input& p_input);
  // Draws the tree of a shown frame between GUIDraw::begin and end, inside the debug group "GUI".
  void draw();
  // The control at a root-space point: pop-up controls anywhere first, else the nested
  // rectangles; null without a root.
  SmartReference<Control> controlAt(float p_x, float p_y) const;

  UIFrame* getFrame() const { return m_frame; }
  const SmartReference<Control>& getRoot() const { return m_root; }
  void setRoot(SmartReference<Control> p_root);
  // GUI-clock seconds when the hovered control last changed or the tooltip timer restarted.
  double getHoverSince() const { return m_hoverSince; }

 private:
  void dispatchPresses(const Input& p_input, float p_x, float p_y);
  void dispatchReleases(const Input& p_input, float p_x, float p_y);
  void dispatchHover(const Input& p_input, float p_x, float p_y, bool p_anyDown);
  void dispatchDrags(const Input& p_input, float p_x, float p_y);
  void updateTooltip(bool p_anyDown, float p_pointerY);
  void dispatchWheel(const Input& p_input, float p_x, float p_y);
  void dispatchKeys(const Input& p_input);
  bool isInThisTree(Control* p_control) const;

  UIFrame* m_frame = nullptr;
  SmartReference<Control> m_root;
  double m_hoverSince = 0.0;
};

// What the dispatcher asks of the frame layer, the menus and the platform. Installed once by
// the frame module; tests install their own.
struct FrameGUIServices {
  // Shortcuts reach the windows only while the frame whose input is routed is the active one.
  std::function<bool(UIFrame*)> isFrameActive;
  // The front-most frame shows a window named "menu": tooltips stay closed.
  std::function<bool()> menuShown;
  // The wheel turned: an open menu frame closes unless the hovered control is a menu.
  std::function<void(Control* p_hovered)> wheelTurned;
  // Calls Control::broadcastShortcut on every window registered with the editor, in its order.
  std::function<void(const Input& p_shortcutInput)> broadcastShortcut;
  // Opens p_menu at a point in p_owner's local space; the context menu is the menus' own.
  std::function<void(ContextMenu* p_menu, float p_x, float p_y, Control* p_owner)> popupContextMenu;
  // Shows the tooltip of p_hovered, hovered in p_gui's frame with the pointer at root-space y.
  std::function<void(FrameGUI& p_gui, Control* p_hovered, float p_pointerY)> openTooltip;
  // Closes the shown tooltip (its frame is scheduled for destruction).
  std::function<void()> closeTooltip;
  // Whether a tooltip is shown.
  std::function<bool()> tooltipShown;
  // A capture ended without its release reaching the control (the control left the tree): a
  // cursor lock the control held ends and the cursor shows again.
  std::function<void()> captureLost;
};

FrameGUIServices& frameGUIServices();

// Keyboard focus: the previous holder is told it lost the focus, the new one that it has it
// (also when it already had it). Null clears the focus.
void setKeyboardFocus(SmartReference<Control>&& p_control, SmartReference<Control>&& p_scope = nullptr);
// Hands the focus back to a control that held it before a pop-up took it (Control::restoreFocus
// instead of setFocused). Null clears the focus.
void restoreKeyboardFocus(SmartReference<Control>&& p_control, SmartReference<Control>&& p_scope);
SmartReference<Control> getKeyboardFocus();
SmartReference<Control> getFocusScope();
// When the press being handed out (the focus it gives, its onMouseDown) happened, from its
// event (Input::pressTime); outside a press, the GUI clock's current time.
double currentPressTime();
// The keyboard focus takes the keys typed into it: a text box (it captures the shortcuts) or a
// control that captures the keyboard. Controls that read keys every pass by themselves (delete,
// invert, brush keys) leave those keys to it.
bool focusTakesTypedKeys();
// The left button's capture goes to p_control, which also takes the focus.
void captureMouse(SmartReference<Control>&& p_control);
void releaseMouseCaptures();
// The capture of p_button is dropped without a release, as for a control that left the tree:
// the control gets no release (no click or drop happens that was not made) but its gesture
// ends (Control::onLeaveTree on it and its descendants), and a cursor lock is let go.
void abandonMouseCapture(int p_button);
SmartReference<Control> getCapturedControl(int p_button);
SmartReference<Control> getHoveredControl();
UIFrame* getHoveredFrame();
// The hovered control is told and dropped.
void clearHover();
// Drops the hovered control (untold) and the captures, and clears the focus.
void resetInput();
// A control pressed by the right button keeps the context menu from opening.
void suppressContextMenu();
void setTooltipsEnabled(bool p_enabled);
bool tooltipsEnabled();
// Closes the shown tooltip, if any.
void closeTooltip();
// Once per process the GUI drawing state at p_scale; every call installs the frame layer's
// services and (re)loads the UI text database, returning whether it could be read.
bool initGUI(float p_scale);
// Forgets every routed control and restores the tooltip switch (end of a run, tests).
void resetGUIRouting();

}  // namespace orvo
