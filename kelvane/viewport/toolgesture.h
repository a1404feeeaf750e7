// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ToolGesture: how a scene viewport hands its pointer and key input to the current tool of the
// scene's slot, for the input that is not camera navigation (the viewport decides that):
//   press    mouseDown; a true answer makes the tool own the gesture, and the viewport does not
//            treat the press as a click of its own; a press the owner refuses (another button
//            during its drag) leaves the gesture with it
//   drag     mouseDrag (the pointer moved with a button held)
//   release  mouseUp, only for a gesture the tool owns, and only while that tool is still
//            current (a tool switched away mid-gesture was deactivated instead); a release
//            while another button is still held (not the last) keeps the gesture with the tool
//   move     mouseMove (no button held)
//   key      keyDown, asked before the viewport uses the key itself
//   cursor   the tool's getCursor, 0 (arrow) without a tool
// Every call takes its own reference on the tool for its duration, so a tool may end itself
// (pop the temporary tool) inside a handler; an empty slot calls nothing.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "scene/vptool.h"

namespace orvo {

class Input;
class Viewport;
struct ToolInput;

class ToolGesture {
 public:
  // True when the tool took the press.
  bool press(ToolSlot& r_slot, const ToolInput& p_input);
  void drag(ToolSlot& r_slot, const ToolInput& p_input);
  void release(ToolSlot& r_slot, const ToolInput& p_input, bool p_last = true);
  void move(ToolSlot& r_slot, const ToolInput& p_input);
  // True when the tool used the key.
  static bool key(ToolSlot& r_slot, const Input& p_input);
  static int32_t cursor(ToolSlot& r_slot, Viewport* p_viewport, float p_x, float p_y);

  // Whether the tool owns the gesture under way.
  bool owned() const { return bool(m_owner); }

 private:
  SmartReference<VPTool> m_owner;
};

}  // namespace orvo
