// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/toolgesture.h"

#include "viewport/toolinput.h"

namespace orvo {

bool ToolGesture::press(ToolSlot& r_slot, const ToolInput& p_input) {
  SmartReference<VPTool> tool = r_slot.currentTool();
  // Another button pressed during a gesture that the tool owns leaves the gesture with it,
  // whether or not the tool takes that press too: the next release still ends the gesture.
  if (m_owner.get() != tool.get()) m_owner.release();
  const bool accepted = tool && tool->mouseDown(p_input);
  if (accepted) m_owner = tool;
  return accepted;
}

void ToolGesture::drag(ToolSlot& r_slot, const ToolInput& p_input) {
  SmartReference<VPTool> tool = r_slot.currentTool();
  if (tool) tool->mouseDrag(p_input);
}

void ToolGesture::release(ToolSlot& r_slot, const ToolInput& p_input, bool p_last) {
  SmartReference<VPTool> owner = m_owner;
  if (p_last) m_owner.release();
  if (owner && owner == r_slot.current) owner->mouseUp(p_input);
}

void ToolGesture::move(ToolSlot& r_slot, const ToolInput& p_input) {
  SmartReference<VPTool> tool = r_slot.currentTool();
  if (tool) tool->mouseMove(p_input);
}

bool ToolGesture::key(ToolSlot& r_slot, const Input& p_input) {
  SmartReference<VPTool> tool = r_slot.currentTool();
  return tool && tool->keyDown(p_input);
}

int32_t ToolGesture::cursor(ToolSlot& r_slot, Viewport* p_viewport, float p_x, float p_y) {
  SmartReference<VPTool> tool = r_slot.currentTool();
  return tool ? tool->getCursor(p_viewport, p_x, p_y) : 0;
}

}  // namespace orvo
