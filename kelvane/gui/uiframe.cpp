// The frame module's lists, creation, scheduling, the per-pass update, liveness and layout
// capture. Window management by name is in uiframewindows.cpp.
#include "gui/uiframe.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "core/cursor.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorsamplerservice.h"
#include "gui/desktop.h"
#include "gui/dragpayload.h"
#include "gui/dragstate.h"
#include "gui/windowregistry.h"
#include "gui/fontsheets.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/window.h"
#include "gui/windowdock.h"

namespace orvo {

std::vector<UIFrame*> UIFrame::s_openFrames;
std::vector<UIFrame*> UIFrame::s_pendingFrames;
std::vector<UIFrame*> UIFrame::s_framesToDelete;
UIFrame* UIFrame::s_mainFrame = nullptr;
UIFrame* UIFrame::s_modalFrame = nullptr;
bool UIFrame::s_mainFrameInFront = false;
bool UIFrame::s_skipNextDeletion = false;
float UIFrame::s_maxMonitorScale = 1.0f;
bool UIFrame::s_anyFrameResizing = false;
uint32_t UIFrame::s_objectCount = 0;

namespace {

bool contains(const std::vector<UIFrame*>& p_list, const UIFrame* p_frame) {
  return std::find(p_list.begin(), p_list.end(), p_frame) != p_list.end();
}

}  // namespace

UIFrame::UIFrame() { ++s_objectCount; }

UIFrame::~UIFrame() {
  // A drag window's frame deleted by other means is no longer the drag's.
  if (getDragFrame() == this) setDragFrame(nullptr);
  delete gui;
  gui = nullptr;
  onClose = nullptr;
  if (client) {
    client = nullptr;
    clientChanged();
  }
  --s_objectCount;
}

void UIFrame::applyDesc(const FrameDesc& p_desc) {
  x = p_desc.x;
  y = p_desc.y;
  width = p_desc.width;
  height = p_desc.height;
  for (int i = 0; i < 4; ++i) flags[i] = p_desc.flags[i];
  hasCaption = p_desc.hasCaption != 0;
  borderX = static_cast<int32_t>(p_desc.borderX);
  borderY = static_cast<int32_t>(p_desc.borderY);
  renders = p_desc.renders != 0;
  platformFlag = p_desc.platformFlag;
  nativeOnly = p_desc.nativeOnly != 0;
  passesPointer = p_desc.passesPointer != 0;
}

GUIRoot* UIFrame::getRoot() const { return gui ? dynamic_cast<GUIRoot*>(gui->getRoot().get()) : nullptr; }

WindowDock* UIFrame::dock() const {
  GUIRoot* root = getRoot();
  return root ? root->getDock() : nullptr;
}

void UIFrame::setClient(FrameClient* p_client) {
  client = p_client;
  clientChanged();
}

void UIFrame::layoutRootToClient(int32_t p_edgeFlags) {
  GUIRoot* root = getRoot();
  if (!root) return;
  GUIQuad q;
  q.setRect(0.0f, 0.0f, static_cast<float>(getClientWidth()), static_cast<float>(getClientHeight()));
  root->layoutFrame(q, true, static_cast<unsigned>(p_edgeFlags));
}

void UIFrame::update() {
  if (client) client->tick();
  if (gui) gui->dispatchInput(input);
}

namespace {

// Under a modal frame only the windows of the frames still active (the modal one and those kept
// active under it) take shortcuts: a main-menu key pressed in a modal dialog must not undo or
// replace the scene behind it.
bool takesShortcutsNow(Control* p_window) {
  const UIFrame* modal = UIFrame::getModalFrame();
  if (!modal || !p_window) return true;
  SmartReference<Control> top(p_window);
  while (SmartReference<Control> parent = top->getParent()) top = parent;
  for (const UIFrame* frame : UIFrame::getOpenFrames())
    if (frame && static_cast<Control*>(frame->getRoot()) == top.get())
      return frame == modal || frame->isKeepActiveUnderModal();
  return false;
}

// Whether a button or check box on screen in the window's tree has the pressed shortcut (a
// check box only while enabled, as it only then acts on it); hidden subtrees are skipped.
bool claimsShortcut(Control* p_control, const Input& p_input) {
  if (!p_control || p_control->isHidden() || !p_control->acceptsShortcuts()) return false;
  if (const Button* button = dynamic_cast<const Button*>(p_control))
    if (button->shortcut.isPressed(p_input)) return true;
  if (const CheckBox* box = dynamic_cast<const CheckBox*>(p_control))
    if (box->isEnabled() && box->shortcut.isPressed(p_input)) return true;
  for (const SmartReference<Control>& child : p_control->getChildren())
    if (claimsShortcut(child.get(), p_input)) return true;
  return false;
}

// Control::broadcastShortcut, except that a button or check box off screen (its window in no
// open frame, or inside a hidden control) does not act on its shortcut.
void broadcastShortcutOnScreen(Control* p_control, const Input& p_input, bool p_onScreen) {
  if (!p_control) return;
  SmartReference<Control> keep(p_control);
  if (!p_control->acceptsShortcuts()) return;
  const bool onScreen = p_onScreen && !p_control->isHidden();
  const bool keyed = dynamic_cast<Button*>(p_control) || dynamic_cast<CheckBox*>(p_control);
  if (onScreen || !keyed) p_control->handleShortcut(p_input);
  const std::vector<SmartReference<Control>> children = p_control->getChildren();
  for (const SmartReference<Control>& child : children) broadcastShortcutOnScreen(child.get(), p_input, onScreen);
}

// The window lies in an open frame's tree (a window of the registry that no dock holds is off
// screen).
bool inOpenFrame(Control* p_window) {
  if (!p_window) return false;
  SmartReference<Control> top(p_window);
  while (SmartReference<Control> parent = top->getParent()) top = parent;
  for (const UIFrame* frame : UIFrame::getOpenFrames())
    if (frame && !frame->isHidden() && static_cast<Control*>(frame->getRoot()) == top.get()) return true;
  return false;
}

// What the input dispatcher asks of the frame layer. Entries the menus and the tooltip frame
// own are left as they are.
void installDispatchServices() {
  FrameGUIServices& services = frameGUIServices();
  services.isFrameActive = [](UIFrame* p_frame) { return p_frame && p_frame->isActive(); };
  services.menuShown = [] {
    UIFrame* top = UIFrame::topFrame();
    return top && top->getRoot() && top->getRoot()->isWindowShown("menu", true);
  };
  services.wheelTurned = [](Control* p_hovered) {
    const std::vector<UIFrame*>& open = UIFrame::getOpenFrames();
    UIFrame* last = open.empty() ? nullptr : open.back();
    if (!last || !last->getRoot() || !last->getRoot()->isWindowShown("menu", true)) return;
    if (p_hovered && p_hovered->typeCode() == controlCode("MENU")) return;
    UIFrame::handleClose(last);
  };
  services.broadcastShortcut = [](const Input& p_input) {
    // The registry may change while shortcuts run: walk a copy.
    const std::map<std::string, SmartReference<Window>> windows = WindowRegistry::windows();
    // A key that a panel on screen binds to one of its own buttons or check boxes (the baker's
    // Ctrl+H) acts there alone: the main menu's item of the same key does not run as well.
    bool panelClaims = false;
    for (const auto& entry : windows)
      if (entry.first != "mainmenu" && !panelClaims && takesShortcutsNow(entry.second.get()) &&
          inOpenFrame(entry.second.get()))
        panelClaims = claimsShortcut(entry.second.get(), p_input);
    for (const auto& entry : windows)
      if (takesShortcutsNow(entry.second.get()) && !(panelClaims && entry.first == "mainmenu"))
        broadcastShortcutOnScreen(entry.second.get(), p_input, inOpenFrame(entry.second.get()));
    // Then the colour sampler's own shortcut.
    if (ColorSamplerService* sampler = colorSamplerService()) sampler->handleShortcut(p_input);
  };
  // A control that lost its capture without the release cannot end its cursor lock itself.
  services.captureLost = [] {
    setCursorLocked(false);
    setCursorHidden(false);
  };
}

}  // namespace

UIFrame* UIFrame::create(const FrameDesc& p_desc) {
  Desktop* desktop = getDesktop();
  if (!desktop) return nullptr;
  UIFrame* frame = desktop->createFrame(p_desc);
  if (!frame) return nullptr;
  if (s_mainFrame == nullptr && s_openFrames.empty()) {
    // The largest scale of all monitors: the scale controls ask their fonts at.
    float largest = 0.0f;
    for (uint32_t i = 0; i < desktop->monitorCount(); ++i) largest = std::max(largest, desktop->monitor(i).scale);
    s_maxMonitorScale = largest > 0.0f ? largest : 1.0f;
    setGuiFontScale(s_maxMonitorScale);
    installDispatchServices();
    s_openFrames.push_back(frame);
    s_mainFrame = frame;
  } else {
    s_pendingFrames.push_back(frame);
  }
  frame->gui = new FrameGUI(frame, SmartReference<Control>(new GUIRoot(frame)));
  return frame;
}

bool UIFrame::isQueuedForDeletion(const UIFrame* p_frame) { return contains(s_framesToDelete, p_frame); }

void UIFrame::enableAllRoots() {
  for (UIFrame* f : s_openFrames)
    if (f->getRoot()) f->getRoot()->setEnabled(true);
}

void UIFrame::scheduleDestroy(UIFrame* p_frame) {
  if (!p_frame) return;
  if (p_frame == s_modalFrame) {
    s_modalFrame = nullptr;
    enableAllRoots();
    s_skipNextDeletion = true;
  }
  // A pending frame stays in the pending list while queued: the update pass deletes it from
  // there, and showing one of its windows again before that takes it off the queue in place.
  if (!contains(s_framesToDelete, p_frame)) s_framesToDelete.push_back(p_frame);
}

void UIFrame::destroyFrameOfWindow(const std::string& p_name) {
  UIFrame* frame = findFrameOfWindow(p_name);
  if (frame) scheduleDestroy(frame);
}

void UIFrame::raiseFrame(UIFrame* p_frame) {
  if (!p_frame || p_frame == s_mainFrame) return;
  auto it = std::find(s_openFrames.begin(), s_openFrames.end(), p_frame);
  if (it == s_openFrames.end()) return;
  s_openFrames.erase(it);
  s_openFrames.push_back(p_frame);
  p_frame->focusGained = false;
  s_mainFrameInFront = false;
}

void UIFrame::updateFrames() {
  for (UIFrame* f : s_pendingFrames) s_openFrames.push_back(f);
  s_pendingFrames.clear();
  if (s_skipNextDeletion) {
    s_skipNextDeletion = false;
  } else {
    // Every queued frame is in the open list now, those queued while still pending included.
    std::vector<UIFrame*> queue;
    queue.swap(s_framesToDelete);
    for (UIFrame* f : queue) {
      dropKeyboardFocusIn(f, false);
      f->setHidden(true);
      f->release();
      std::erase(s_openFrames, f);
      if (f == s_mainFrame) s_mainFrame = nullptr;
      if (f == s_modalFrame) s_modalFrame = nullptr;
      delete f;
    }
  }
  refreshFloatingTitles();
  for (UIFrame* f : s_openFrames) {
    if (!f->focusGained) continue;
    if (f != s_mainFrame) raiseFrame(f);
    break;
  }
  // The update may open or queue frames; walk a copy.
  const std::vector<UIFrame*> frames = s_openFrames;
  if (!s_modalFrame) {
    for (UIFrame* f : frames)
      if (f->live) f->update();
    return;
  }
  UIFrame* modal = s_modalFrame;
  modal->update();
  bool kept = false;
  for (UIFrame* f : frames) {
    if (f == modal || !f->keepActiveUnderModal) continue;
    kept = true;
    f->update();
    f->activate();
  }
  if (!kept) modal->activate();
}

void UIFrame::closeSecondaryFrames() {
  for (UIFrame* f : s_pendingFrames) {
    if (f->getRoot()) f->getRoot()->removeAllChildren();
    if (f != s_mainFrame && !contains(s_framesToDelete, f)) s_framesToDelete.push_back(f);
  }
  const std::vector<UIFrame*> open = s_openFrames;
  for (UIFrame* f : open) {
    if (f->getRoot()) f->getRoot()->removeAllChildren();
    if (f != s_mainFrame) scheduleDestroy(f);
  }
}

void UIFrame::destroyAllFrames() {
  std::vector<UIFrame*> all = s_openFrames;
  for (UIFrame* f : s_pendingFrames) all.push_back(f);
  for (UIFrame* f : s_framesToDelete)
    if (std::find(all.begin(), all.end(), f) == all.end()) all.push_back(f);
  s_openFrames.clear();
  s_pendingFrames.clear();
  s_framesToDelete.clear();
  s_modalFrame = nullptr;
  s_mainFrame = nullptr;
  s_mainFrameInFront = false;
  s_skipNextDeletion = false;
  for (UIFrame* f : all) {
    f->release();
    delete f;
  }
}

void UIFrame::captureLayout(UIFrame* p_frame, FrameState& r_record) {
  if (!p_frame) return;
  int32_t w = 0, h = 0;
  bool maximized = false;
  p_frame->getPlacement(r_record.x, r_record.y, w, h, maximized);
  r_record.width = p_frame->getClientWidth();
  r_record.height = p_frame->getClientHeight();
  r_record.visible = !p_frame->hidden;
  r_record.columns.clear();
  if (WindowDock* d = p_frame->dock()) d->captureLayout(r_record.columns);
}

void UIFrame::setLive(UIFrame* p_frame, bool p_live) {
  if (!p_frame) return;
  GUIRoot* root = p_frame->getRoot();
  if (root) root->setEnabled(p_live);
  if (!p_live && !p_frame->hidden && GUIDraw::isInitialized()) {
    // One more frame so that the disabled look stays on screen (the frame's own draw step:
    // begin, projection over the client, the GUI, present).
    p_frame->render();
  }
  p_frame->live = p_live;
}

namespace {

// The control under a point given in GUI units from the frame's top-left corner; the point in
// root space (handlers take root-space points). Row p from the top is root row height - 1 - p.
SmartReference<Control> controlUnder(UIFrame* p_frame, int32_t p_x, int32_t p_y, float& r_x, float& r_y) {
  GUIRoot* root = p_frame ? p_frame->getRoot() : nullptr;
  if (!root || !p_frame->getGUI()) return nullptr;
  r_x = static_cast<float>(p_x);
  r_y = root->getQuad().height() - 1.0f - static_cast<float>(p_y);
  return p_frame->getGUI()->controlAt(r_x, r_y);
}

}  // namespace

void UIFrame::screenToFrameTopLeft(UIFrame* p_frame, int32_t p_x, int32_t p_y, int32_t& r_x, int32_t& r_y) {
  const float t = p_frame->dpiScale;
  r_x = static_cast<int32_t>(static_cast<float>(p_x - p_frame->getWindowX()) / t);
  r_y = static_cast<int32_t>(static_cast<float>(p_y - p_frame->getWindowY()) / t);
}

bool UIFrame::offerDragAt(UIFrame* p_frame, int32_t p_x, int32_t p_y) {
  SmartReference<DragPayload> payload = getDragPayload();
  float x = 0.0f, y = 0.0f;
  SmartReference<Control> accepting;
  for (SmartReference<Control> c = controlUnder(p_frame, p_x, p_y, x, y); c; c = c->getParent()) {
    if (payload && c->acceptsDrop(x, y, payload)) {
      accepting = c;
      break;
    }
  }
  SmartReference<Control> previous = getDropTarget();
  if (accepting != previous) {
    if (previous) previous->onDragLeave(x, y, payload);
    setDropTarget(accepting);
    if (accepting) accepting->onDragOver(x, y, payload);
  }
  setLastDragPoint(static_cast<float>(p_x), static_cast<float>(p_y));
  return accepting.get() != nullptr;
}

bool UIFrame::dropAtPoint(UIFrame* p_frame, int32_t p_x, int32_t p_y) {
  SmartReference<DragPayload> payload = getDragPayload();
  float x = 0.0f, y = 0.0f;
  for (SmartReference<Control> c = controlUnder(p_frame, p_x, p_y, x, y); c; c = c->getParent()) {
    if (c->drop(x, y, payload)) return true;
  }
  return false;
}

void UIFrame::reportDropOutcome(bool p_taken) {
  SmartReference<DragPayload> payload = getDragPayload();
  if (!payload) return;
  if (p_taken) {
    if (payload->droppedCallback) payload->droppedCallback();
  } else if (payload->refusedCallback) {
    payload->refusedCallback();
  }
}

void UIFrame::toggleMaximized() {
  if (isMaximized()) {
    restore();
  } else {
    maximize();
  }
}

void UIFrame::beginMove() {
  int32_t cx = 0, cy = 0;
  getCursorPosition(cx, cy);
  moving = true;
  moveOffsetX = cx - getWindowX();
  moveOffsetY = cy - getWindowY();
}

void UIFrame::updateMove() {
  if (!moving) return;
  if (isMaximized()) restore();
  int32_t cx = 0, cy = 0;
  getCursorPosition(cx, cy);
  moveWindowTo(cx - moveOffsetX, cy - moveOffsetY);
  if (isDragging()) {
    dragMoveAt(cx, cy);
  } else {
    hoverFrameAt(this, cx, cy);
  }
}

void UIFrame::endMove() {
  int32_t cx = 0, cy = 0;
  getCursorPosition(cx, cy);
  if (isDragging()) {
    endDragAt(cx, cy, false);
  } else {
    dropFrameAt(this, cx, cy);
  }
  moving = false;
  moveOffsetX = moveOffsetY = 0;
}

void UIFrame::applyLockedCursorMotion(int32_t p_dx, int32_t p_dy) {
  for (UIFrame* f : getOpenFrames()) {
    Input& in = f->getInput();
    const float s = f->getDpiScale();
    const int32_t gx = static_cast<int32_t>(static_cast<float>(p_dx) / s);
    const int32_t gy = static_cast<int32_t>(static_cast<float>(-p_dy) / s);
    in.mouse.x -= gx;
    in.mouse.y -= gy;
    in.mouse.dx = gx;
    in.mouse.dy = gy;
  }
}

void UIFrame::dragOverFramesAt(UIFrame* p_self, int32_t p_x, int32_t p_y, WindowHoldsPoint p_holds) {
  const std::vector<UIFrame*>& frames = getOpenFrames();
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    UIFrame* f = *it;
    if (f == p_self || f->isHidden() || !p_holds(f, p_x, p_y)) continue;
    int32_t lx = 0, ly = 0;
    screenToFrameTopLeft(f, p_x, p_y, lx, ly);
    f->dragOver(f, lx, ly);
    return;
  }
}

void UIFrame::dropOnFramesAt(UIFrame* p_self, int32_t p_x, int32_t p_y, bool p_includeSelf, WindowHoldsPoint p_holds) {
  const std::vector<UIFrame*> frames = getOpenFrames();
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    UIFrame* f = *it;
    if ((f == p_self && !p_includeSelf) || f->isHidden() || !p_holds(f, p_x, p_y)) continue;
    int32_t lx = 0, ly = 0;
    screenToFrameTopLeft(f, p_x, p_y, lx, ly);
    const bool taken = f->dropOn(f, lx, ly);
    if (taken) f->getInput().mouse.buttons[Control::LEFT].released = 0;
    reportDropOutcome(taken);
    return;
  }
}

void UIFrame::requestMainFrameClose() {
  if (s_mainFrame) s_mainFrame->closeRequested = true;
}

}  // namespace orvo
