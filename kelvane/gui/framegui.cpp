#include "gui/framegui.h"

#include "cpr/render.h"
#include "gui/control.h"
#include "gui/dragpayload.h"
#include "gui/dragstate.h"
#include "gui/editorservices.h"
#include "gui/frameguiservices.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/input.h"
#include "gui/tooltipdatabase.h"
#include "gui/uiframe.h"

namespace orvo {

namespace {

// Seconds of hovering one control before its tooltip shows.
constexpr double kTooltipDelay = 0.5;

struct Routing {
  SmartReference<Control> captured[Input::kButtonCount];
  SmartReference<Control> hovered;
  UIFrame* hoveredFrame = nullptr;
  SmartReference<Control> focus;
  SmartReference<Control> focusScope;
  bool tooltipsEnabled = true;
  bool suppressContextMenu = false;
  bool pressing = false;  // a press is being handed out
  double pressTime = 0.0;
};

Routing& routing() {
  static Routing s_routing;
  return s_routing;
}

bool tooltipIsShown() {
  const FrameGUIServices& services = frameGUIServices();
  return services.tooltipShown && services.tooltipShown();
}

Control* topmostAncestor(Control* p_control) {
  Control* top = p_control;
  while (top && top->parentControl()) top = top->parentControl();
  return top;
}

// The capture of p_button ends. A control still in the tree gets its release; one that left it
// gets none, so whatever it held through the press (a cursor lock) is let go here.
void endCapture(int p_button, float p_x, float p_y, const Input& p_input) {
  SmartReference<Control> captured = std::move(routing().captured[p_button]);
  if (!captured) return;
  if (captured->parentControl()) {
    captured->onMouseUp(static_cast<Control::MouseButton>(p_button), p_x, p_y, p_input);
  } else if (frameGUIServices().captureLost) {
    frameGUIServices().captureLost();
  }
}

}  // namespace

FrameGUIServices& frameGUIServices() {
  static FrameGUIServices s_services;
  return s_services;
}

FrameGUI::FrameGUI(UIFrame* p_frame, SmartReference<Control> p_root) : m_frame(p_frame), m_root(std::move(p_root)) {
  routing().hovered = nullptr;
  m_hoverSince = guiCurrentTime();
}

FrameGUI::~FrameGUI() {
  // A control of a frame that goes away stays neither hovered nor routed to.
  Routing& r = routing();
  if (r.hoveredFrame == m_frame) {
    r.hovered = nullptr;
    r.hoveredFrame = nullptr;
  }
}

void FrameGUI::setRoot(SmartReference<Control> p_root) { m_root = std::move(p_root); }

SmartReference<Control> FrameGUI::controlAt(float p_x, float p_y) const {
  if (!m_root) return nullptr;
  SmartReference<Control> popup = Control::findControlAt(m_root.get(), p_x, p_y, 1);
  return popup ? popup : Control::findControlAt(m_root.get(), p_x, p_y, 0);
}

void FrameGUI::draw() {
  if (m_frame && m_frame->isHidden()) return;
  cpr::Render::beginDebugEvent("GUI");
  if (m_root && GUIDraw::isInitialized()) {
    GUIDraw::begin(true);
    Control::drawTree(m_root.get());
    GUIDraw::end();
  }
  cpr::Render::endDebugEvent();
}

bool FrameGUI::isInThisTree(Control* p_control) const {
  return p_control && m_root && topmostAncestor(p_control) == m_root.get();
}

void FrameGUI::dispatchInput(const Input& p_input) {
  SmartReference<Control> keepRoot = m_root;
  const float x = static_cast<float>(p_input.mouse.x), y = static_cast<float>(p_input.mouse.y);
  // A drag-and-drop's release commits the edit it made as any other release does.
  if (getDragFrame()) commitHistoryFromInput(p_input);
  // A pass's move counts from its press: the press is handed out where the button went down,
  // the move after it as a drag.
  dispatchPresses(p_input, x - static_cast<float>(p_input.mouse.dx), y - static_cast<float>(p_input.mouse.dy));

  bool anyDown = false, anyReleased = false;
  for (const KeyState& button : p_input.mouse.buttons) {
    anyDown = anyDown || button.down;
    anyReleased = anyReleased || button.released;
  }
  const bool moved = p_input.mouse.dx != 0 || p_input.mouse.dy != 0;
  Routing& r = routing();
  // A pass takes the pointer's events together. A move that came with a release is handed out
  // first, the released buttons still held (a drag onto a menu row, let go there, chooses the
  // row); after the release the control under the pointer is hovered as after any move.
  const bool moveBeforeRelease = moved && anyReleased && !p_input.mouse.outside;
  if (moveBeforeRelease) {
    dispatchHover(p_input, x, y, true);
    dispatchDrags(p_input, x, y);
  }
  dispatchReleases(p_input, x, y);

  if (p_input.mouse.outside && r.hovered && r.hoveredFrame == m_frame) {
    SmartReference<Control> left = std::move(r.hovered);
    left->setHovered(false);
    r.hoveredFrame = nullptr;
    closeTooltip();
  } else if (moveBeforeRelease) {
    if (!anyDown && controlAt(x, y).get() != r.hovered.get()) dispatchHover(p_input, x, y, false);
  } else if (moved) {
    dispatchHover(p_input, x, y, anyDown);
    dispatchDrags(p_input, x, y);
  }

  // A control taken out of the tree under a still pointer, or whose frame was hidden (its
  // window closed by a key), is no longer hovered: its tooltip closes and the wheel no longer
  // reaches it. The next move hovers what lies there now. A hidden frame gets no input of its
  // own, so every frame's pass looks at the hovered one.
  const FrameGUI* hoveredGUI = r.hoveredFrame == m_frame ? this : r.hoveredFrame ? r.hoveredFrame->getGUI() : nullptr;
  const bool frameHidden = r.hoveredFrame && r.hoveredFrame->isHidden();
  if (r.hovered && hoveredGUI && (frameHidden || !hoveredGUI->isInThisTree(r.hovered.get()))) {
    SmartReference<Control> gone = std::move(r.hovered);
    gone->setHovered(false);
    r.hoveredFrame = nullptr;
    closeTooltip();
  }
  if (m_root && r.hoveredFrame == m_frame) updateTooltip(anyDown, y);
  if (p_input.mouse.wheel != 0) dispatchWheel(p_input, x, y);
  dispatchKeys(p_input);
  Control::animateTree(m_root.get());
}

void FrameGUI::dispatchPresses(const Input& p_input, float p_x, float p_y) {
  Routing& r = routing();
  for (int button = 0; button < Input::kButtonCount; ++button) {
    if (!p_input.mouse.buttons[button].pressed) continue;
    r.suppressContextMenu = false;
    r.captured[button] = controlAt(p_x, p_y);
    SmartReference<Control> target = r.captured[button];
    if (!target) continue;
    r.pressing = true;
    r.pressTime = p_input.pressTime(button);
    if (button == Control::LEFT) {
      setKeyboardFocus(SmartReference<Control>(target), nullptr);
      // The focus leaving a control may end its edit, and what the edit changes may rebuild
      // the controls under the pointer (a tab renamed in place rebuilds its strip): the press
      // goes to what lies there now, not to the control taken out of the tree.
      if (!isInThisTree(target.get())) {
        r.captured[button] = controlAt(p_x, p_y);
        target = r.captured[button];
        if (!target) {
          r.pressing = false;
          continue;
        }
        setKeyboardFocus(SmartReference<Control>(target), nullptr);
      }
      beginDragCandidate(target.get(), p_x, p_y);
    }
    target->onMouseDown(static_cast<Control::MouseButton>(button), p_x, p_y, p_input);
    r.pressing = false;
  }
}

void FrameGUI::dispatchReleases(const Input& p_input, float p_x, float p_y) {
  Routing& r = routing();
  if (p_input.mouse.buttons[Control::LEFT].released) {
    endCapture(Control::LEFT, p_x, p_y, p_input);
    // The drag window goes with the release; the armed candidate too when no drag started.
    endDragFrame();
  }
  if (p_input.mouse.buttons[Control::MIDDLE].released) {
    endCapture(Control::MIDDLE, p_x, p_y, p_input);
    if (getDragFrame()) endDragFrame();
  }
  if (!p_input.mouse.buttons[Control::RIGHT].released) return;

  SmartReference<Control> captured = r.captured[Control::RIGHT];
  const FrameGUIServices& services = frameGUIServices();
  if (captured && !p_input.key(Input::KEY_ALT).down && !r.suppressContextMenu) {
    // The pressed control or the nearest ancestor that offers a menu opens it at the pointer.
    for (SmartReference<Control> asked = captured; asked; asked = asked->getParent()) {
      ContextMenu* menu = asked->getContextMenu(p_x, p_y, p_input);
      if (!menu) continue;
      if (r.hovered) r.hovered->setHovered(false);
      float lx = p_x, ly = p_y;
      Control::toLocal(asked.get(), lx, ly);
      if (services.popupContextMenu) services.popupContextMenu(menu, lx, ly, asked.get());
      break;
    }
  }
  endCapture(Control::RIGHT, p_x, p_y, p_input);
  if (getDragFrame()) endDragFrame();
}

void FrameGUI::dispatchHover(const Input& p_input, float p_x, float p_y, bool p_anyDown) {
  Routing& r = routing();
  SmartReference<Control> target = controlAt(p_x, p_y);
  if (target.get() != r.hovered.get()) {
    SmartReference<Control> old = std::move(r.hovered);
    if (old) old->setHovered(false);
    r.hoveredFrame = nullptr;
  }
  if (p_anyDown && !(target && target->takesHeldButton())) return;
  if (target.get() != r.hovered.get()) {
    r.hovered = target;
    if (target) target->setHovered(true);
    m_hoverSince = guiCurrentTime();
    r.hoveredFrame = m_frame;
  }
  SmartReference<Control> hovered = r.hovered;
  if (hovered)
    hovered->onMouseMove(p_x, p_y, static_cast<float>(p_input.mouse.dx), static_cast<float>(p_input.mouse.dy),
                         p_input);
}

void FrameGUI::dispatchDrags(const Input& p_input, float p_x, float p_y) {
  Routing& r = routing();
  const float dx = static_cast<float>(p_input.mouse.dx), dy = static_cast<float>(p_input.mouse.dy);
  for (int button = 0; button < Input::kButtonCount; ++button) {
    SmartReference<Control> captured = r.captured[button];
    if (!captured) continue;
    const auto mouseButton = static_cast<Control::MouseButton>(button);
    SmartReference<Control> hovered = r.hovered;
    if (hovered && hovered.get() != captured.get() && hovered->takesHeldButton()) {
      // A control that takes held buttons (an open menu) takes the press over.
      captured->onMouseUp(mouseButton, p_x, p_y, p_input);
      r.captured[button] = hovered;
      captured = hovered;
    }
    // During a drag-and-drop the drag window (in a frame of its own) follows every move.
    if (getDragFrame() || isInThisTree(captured.get()))
      captured->onMouseDrag(mouseButton, p_x, p_y, dx, dy, p_input);
  }
  if (getDragFrame() || !p_input.mouse.buttons[Control::LEFT].down) return;
  if (UIFrame* frame = startDrag(p_x, p_y)) {
    setDragFrame(frame);
    if (SmartReference<Control> hovered = r.hovered) hovered->setHovered(false);
  }
}

void FrameGUI::updateTooltip(bool p_anyDown, float p_pointerY) {
  Routing& r = routing();
  const FrameGUIServices& services = frameGUIServices();
  const double now = guiCurrentTime();
  const bool menuShown = services.menuShown && services.menuShown();
  if (!r.hovered || p_anyDown) {
    closeTooltip();
    m_hoverSince = now;
    return;
  }
  if (now - m_hoverSince > kTooltipDelay && !menuShown) {
    SmartReference<TooltipString> text = r.hovered->getTooltip();
    if (r.tooltipsEnabled && text && !tooltipIsShown()) {
      SmartReference<Control> hovered = r.hovered;
      if (services.openTooltip) services.openTooltip(*this, hovered.get(), p_pointerY);
      // Opening a frame must not lose the hover.
      hovered->setHovered(true);
      r.hovered = hovered;
    } else if (tooltipIsShown() && !text) {
      closeTooltip();
    }
    return;
  }
  closeTooltip();
}

void FrameGUI::dispatchWheel(const Input& p_input, float p_x, float p_y) {
  Routing& r = routing();
  const FrameGUIServices& services = frameGUIServices();
  if (services.wheelTurned) services.wheelTurned(r.hovered.get());
  SmartReference<Control> hovered = r.hovered;
  if (!hovered) return;
  const float delta = static_cast<float>(p_input.mouse.wheel);
  for (SmartReference<Control> c = hovered; c; c = c->getParent())
    if (c->onMouseWheel(delta, p_input)) break;
  // The content under the pointer may have scrolled: another control under a still pointer is
  // hovered now (its highlight, its tooltip later; the old one's tooltip closes), as a move
  // would hover it; the same control updates its own hover.
  bool anyDown = false;
  for (const KeyState& button : p_input.mouse.buttons) anyDown = anyDown || button.down;
  if (!anyDown && r.hoveredFrame == m_frame && controlAt(p_x, p_y).get() != hovered.get()) {
    closeTooltip();
    dispatchHover(p_input, p_x, p_y, false);
    return;
  }
  hovered->onMouseMove(p_x, p_y, 0.0f, 0.0f, p_input);
}

namespace {

// Whether the control still hangs in a GUI tree: this dispatcher's or a frame's (its top-most
// ancestor is a root).
bool inGUITree(const Control* p_control, const Control* p_root) {
  const Control* top = p_control;
  while (top->parentControl()) top = top->parentControl();
  return top == p_root || dynamic_cast<const GUIRoot*>(top) != nullptr;
}

}  // namespace

void FrameGUI::dispatchKeys(const Input& p_input) {
  Routing& r = routing();
  // A field taken out of every frame while it held the keys (its panel rebuilt or removed) keeps
  // none once keys come: it would take what is typed out of sight and, as it captures shortcuts,
  // keep every window's shortcuts from firing until the next click.
  if (r.focus && !inGUITree(r.focus.get(), m_root.get())) {
    bool typing = p_input.text[0] != 0;
    for (int32_t k = 0; k < Input::kKeyCount && !typing; ++k) typing = p_input.keys[k].pressed != 0;
    if (typing) setKeyboardFocus(nullptr);
  }
  const FrameGUIServices& keyboardServices = frameGUIServices();
  if (!keyboardServices.isFrameActive || keyboardServices.isFrameActive(m_frame)) {
    SmartReference<Control> focus = r.focus;
    if (focus && isInThisTree(focus.get()) && focus->capturesKeyboard()) {
      Control::processKeyboardTree(focus.get(), p_input);
    } else {
      Control::processKeyboardTree(m_root.get(), p_input);
    }
  }
  bool handled = false;
  // One bubble per pass, however many keys went down; handlers read the keys themselves.
  bool keyWentDown = false;
  for (int32_t k = 0; k < Input::kKeyCount && !keyWentDown; ++k) keyWentDown = p_input.keys[k].pressed != 0;
  if (SmartReference<Control> focus = r.focus; focus && keyWentDown)
    for (SmartReference<Control> c = focus; c && !handled; c = c->getParent()) handled = c->onKeyDown(p_input);
  if (SmartReference<Control> focus = r.focus; focus && p_input.text[0]) focus->onTextInput(p_input.text);
  if (SmartReference<Control> focus = r.focus; focus && p_input.keys[Input::KEY_TAB].pressed) {
    if (SmartReference<Control> parent = focus->getParent()) {
      const int direction = p_input.keys[Input::KEY_SHIFT].down ? -1 : 1;
      const std::vector<SmartReference<Control>> siblings = parent->getChildren();
      const int count = static_cast<int>(siblings.size());
      int start = -1;
      for (int i = 0; i < count; ++i)
        if (siblings[i].get() == focus.get()) start = i;
      for (int step = 1; start >= 0 && step < count; ++step) {
        const SmartReference<Control>& next = siblings[((start + direction * step) % count + count) % count];
        // A greyed-out or hidden field is passed over: it would take the keys and do nothing.
        if (next && next->acceptsTabFocus() && next->isEnabled() && !next->isHidden()) {
          setKeyboardFocus(SmartReference<Control>(next), nullptr);
          break;
        }
      }
    }
  }
  const FrameGUIServices& services = frameGUIServices();
  // A key that went down and that no control took is a shortcut candidate for the windows.
  if (!keyWentDown || handled || !(services.isFrameActive && services.isFrameActive(m_frame))) return;
  Input shortcutInput = p_input;
  shortcutInput.mouse.x = shortcutInput.mouse.y = -1;
  shortcutInput.mouse.dx = shortcutInput.mouse.dy = 0;
  SmartReference<Control> focus = r.focus;
  if (focus && focus->capturesShortcuts()) {
    Control::broadcastShortcut(focus.get(), shortcutInput);
  } else if (services.broadcastShortcut) {
    services.broadcastShortcut(shortcutInput);
  }
}

double currentPressTime() {
  const Routing& r = routing();
  return r.pressing ? r.pressTime : guiCurrentTime();
}

void setKeyboardFocus(SmartReference<Control>&& p_control, SmartReference<Control>&& p_scope) {
  Routing& r = routing();
  SmartReference<Control> control = std::move(p_control);
  SmartReference<Control> previous = r.focus;
  if (previous && previous.get() != control.get()) previous->setFocused(false);
  r.focusScope = std::move(p_scope);
  r.focus = control;
  if (control) control->setFocused(true);
}

void restoreKeyboardFocus(SmartReference<Control>&& p_control, SmartReference<Control>&& p_scope) {
  Routing& r = routing();
  SmartReference<Control> control = std::move(p_control);
  SmartReference<Control> previous = r.focus;
  if (previous && previous.get() != control.get()) previous->setFocused(false);
  r.focusScope = control ? std::move(p_scope) : nullptr;
  r.focus = control;
  if (control) control->restoreFocus();
}

SmartReference<Control> getKeyboardFocus() { return routing().focus; }
SmartReference<Control> getFocusScope() { return routing().focusScope; }

bool focusTakesTypedKeys() {
  SmartReference<Control> focus = routing().focus;
  return focus && (focus->capturesShortcuts() || focus->capturesKeyboard());
}

void captureMouse(SmartReference<Control>&& p_control) {
  SmartReference<Control> control = std::move(p_control);
  routing().captured[Control::LEFT] = control;
  setKeyboardFocus(std::move(control), nullptr);
}

void releaseMouseCaptures() {
  for (SmartReference<Control>& captured : routing().captured) captured = nullptr;
}

void abandonMouseCapture(int p_button) {
  if (p_button < 0 || p_button >= Input::kButtonCount || !routing().captured[p_button]) return;
  SmartReference<Control> held = std::move(routing().captured[p_button]);
  // What the press started ends as when the control leaves the tree: a scroll button stops, a
  // knob lets go.
  Control::notifyLeaveTree(held.get());
  if (frameGUIServices().captureLost) frameGUIServices().captureLost();
}

SmartReference<Control> getCapturedControl(int p_button) {
  return p_button >= 0 && p_button < Input::kButtonCount ? routing().captured[p_button] : nullptr;
}

SmartReference<Control> getHoveredControl() { return routing().hovered; }
UIFrame* getHoveredFrame() { return routing().hoveredFrame; }

void clearHover() {
  SmartReference<Control> hovered = std::move(routing().hovered);
  if (hovered) hovered->setHovered(false);
}

void resetInput() {
  routing().hovered = nullptr;
  releaseMouseCaptures();
  setKeyboardFocus(nullptr, nullptr);
}

void suppressContextMenu() { routing().suppressContextMenu = true; }
void setTooltipsEnabled(bool p_enabled) { routing().tooltipsEnabled = p_enabled; }
bool tooltipsEnabled() { return routing().tooltipsEnabled; }

void closeTooltip() {
  const FrameGUIServices& services = frameGUIServices();
  if (tooltipIsShown() && services.closeTooltip) services.closeTooltip();
}

bool initGUI(float p_scale) {
  if (!GUIDraw::isInitialized()) GUIDraw::init(p_scale);
  installFrameGUIServices();
  return loadTooltipDatabase();
}

void resetGUIRouting() {
  // A run's drag ends with it; the next run's first drag starts its move as the first does.
  setDragFrame(nullptr);
  clearDragState();
  resetDragMoveFlag();
  Routing& r = routing();
  r.hovered = nullptr;
  r.hoveredFrame = nullptr;
  releaseMouseCaptures();
  r.focus = nullptr;
  r.focusScope = nullptr;
  r.tooltipsEnabled = true;
  r.suppressContextMenu = false;
}

}  // namespace orvo
