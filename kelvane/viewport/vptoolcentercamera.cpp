// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolcentercamera.h"

#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewportscene.h"
#include "viewport/vptoolfactory.h"

namespace orvo {

// Turns a left click in a scene viewport into a camera framing request at the cursor, and on
// release, when returnToSelect is set, queues the change to the selection-only tool.
VPToolCenterCamera::VPToolCenterCamera(CameraSceneObject* p_camera) : camera(p_camera) {
  icon = loadToolIcon("toolbarcenter.tga");
}

bool VPToolCenterCamera::mouseDown(const ToolInput& p_input) {
  const bool ctrl = ctrlHeld || (p_input.modifiers & 2u);
  // The type code test is what makes the static_cast below valid.
  if (p_input.button != 0 || ctrl || !p_input.viewport || p_input.viewport->typeCode() != ViewportScene::kTypeCode)
    return false;
  float x = p_input.cursorX, y = p_input.cursorY;
  Control::toRoot(p_input.viewport, x, y);
  static_cast<ViewportScene*>(p_input.viewport)->frameCameraAt(int32_t(x), int32_t(y));
  return true;
}

void VPToolCenterCamera::mouseUp(const ToolInput&) {
  if (!returnToSelect) return;
  // Cleared first, so one set flag gives one switch.
  returnToSelect = 0;
  setPendingToolType(VPTOOL_SELECTION_ONLY);
}

}  // namespace orvo
