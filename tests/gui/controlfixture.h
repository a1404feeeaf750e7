// Helpers for driving value controls the way the dispatcher does: a parent at a known place,
// root-space points, and input snapshots with chosen keys down or just pressed.
#pragma once

#include <initializer_list>

#include "gui/control.h"
#include "gui/guiclock.h"
#include "gui/input.h"

namespace orvo::testing {

// A parent control at (100, 100)-(500, 300) holding the control at the local rectangle.
struct Placed {
  Placed(SmartReference<Control> p_control, float p_x0, float p_y0, float p_x1, float p_y1)
      : parent(new Control), control(std::move(p_control)) {
    GUIQuad q;
    q.setRect(100, 100, 500, 300);
    parent->setQuad(q);
    q.setRect(p_x0, p_y0, p_x1, p_y1);
    control->setQuad(q);
    parent->addChild(SmartReference<Control>(control.get()));
  }
  // Root-space point of a local point of the control.
  float rootX(float p_x) const { return 100.0f + control->getQuad().left() + p_x; }
  float rootY(float p_y) const { return 100.0f + control->getQuad().bottom() + p_y; }

  SmartReference<Control> parent;
  SmartReference<Control> control;
};

// A snapshot with the keys of p_down held since an earlier frame and those of p_pressed going
// down in this one.
inline Input keyInput(std::initializer_list<int32_t> p_down, std::initializer_list<int32_t> p_pressed = {}) {
  Input input;
  input.beginFrame();
  for (int32_t k : p_down) input.key(k).down = 1;
  input.endFrame(0.0);
  input.beginFrame();
  for (int32_t k : p_down) input.key(k).down = 1;
  for (int32_t k : p_pressed) input.key(k).down = 1;
  input.endFrame(0.0);
  return input;
}

// Two left presses p_gap seconds apart by their events' times, with a pass of p_passStep seconds
// (the GUI clock advanced, the control animated) after each, handed to the control at its origin.
inline void pressTwiceAtOrigin(Control& p_control, double p_gap, float p_passStep) {
  Input input;
  const double start = guiCurrentTime();
  for (double at : {start, start + p_gap}) {
    input.beginFrame();
    input.queueButton(Control::LEFT, true, 0, 0, at);
    input.endFrame(0.0);
    p_control.onMouseDown(Control::LEFT, 0.0f, 0.0f, input);
    advanceGUIClock(p_passStep);
    p_control.animateSelf();
  }
}

}  // namespace orvo::testing
