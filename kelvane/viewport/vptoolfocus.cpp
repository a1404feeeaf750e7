// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolfocus.h"

#include "core/actionnames.h"
#include "gui/dial.h"
#include "gui/input.h"
#include "scene/camerasceneobject.h"
#include "viewport/toolbar.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewportscene.h"
#include "viewport/vptoolfactory.h"

namespace orvo {

Dial* VPToolFocus::apertureDial = nullptr;

VPToolFocus::VPToolFocus(CameraSceneObject* p_camera) : camera(p_camera) { icon = loadToolIcon("toolbarfocus.tga"); }

bool VPToolFocus::mouseDown(const ToolInput& p_input) {
  const bool ctrl = ctrlHeld || (p_input.modifiers & 2u);
  if (p_input.button != 0 || ctrl || !p_input.viewport || p_input.viewport->typeCode() != ViewportScene::kTypeCode)
    return false;
  float x = p_input.cursorX, y = p_input.cursorY;
  Control::toRoot(p_input.viewport, x, y);
  static_cast<ViewportScene*>(p_input.viewport)->setCameraFocusAt(x, y);
  return true;
}

void VPToolFocus::mouseDrag(const ToolInput& p_input) {
  mouseDown(p_input);
  // In the program's window the shortcut pass that sets the flag runs when keys go down or up,
  // not while the pointer moves: a left press made after Ctrl went down is read from the drag.
  const bool ctrl = ctrlHeld || (p_input.modifiers & 2u);
  if (!apertureDrag && !(ctrl && p_input.button == 0)) return;
  setPendingActionNameIfNone("Modify Aperture");
  // The dial of the panel showing this camera; else the one set from outside.
  Dial* dial = camera && camera->fStopDial ? static_cast<Dial*>(camera->fStopDial) : apertureDial;
  if (!dial || p_input.movementX == 0.0f) return;
  // The step starts from the camera's f-stop: a dial in a closed drawer does not follow the value
  // while it is changed by other means (a plugin, the command language).
  dial->refreshFromValue();
  const size_t index = dial->getSelectedIndex();
  const size_t count = dial->getStops().size();
  if (p_input.movementX > 0.0f && index + 1 < count) dial->selectIndex(index + 1);
  if (p_input.movementX < 0.0f && index > 0 && index < count) dial->selectIndex(index - 1);
}

void VPToolFocus::mouseUp(const ToolInput&) {
  if (apertureDrag || !returnToSelect) return;
  returnToSelect = 0;
  setPendingToolType(VPTOOL_SELECTION_ONLY);
}

void VPToolFocus::handleShortcuts(const Input& p_input) {
  VPTool::handleShortcuts(p_input);
  apertureDrag = ctrlHeld && p_input.mouse.buttons[0].down ? 1 : 0;
}

bool selectFocusToolOnce(ToolBar& r_toolbar) {
  if (!r_toolbar.selectTool(fourCC("FOCU"))) return false;
  SmartReference<VPTool> current = r_toolbar.currentTool();
  auto* focus = dynamic_cast<VPToolFocus*>(current.get());
  if (!focus) return false;
  focus->returnToSelect = 1;
  return true;
}

}  // namespace orvo
