// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolFocus (FOCU, "Focus"): a camera's focus tool. A left click (or drag) on the scene in a
// scene viewport focuses the camera's depth of field on the point under the cursor; a Ctrl+left
// drag steps the camera panel's aperture dial by one stop per drag event with horizontal
// movement. Right and middle buttons and Ctrl+clicks are left to the viewport. With
// returnToSelect set (the camera panel's focus button) the release after the click selects the
// Select tool again.
#pragma once

#include "scene/vptool.h"

namespace orvo {

class CameraSceneObject;
class Dial;

class VPToolFocus : public VPTool {
 public:
  explicit VPToolFocus(CameraSceneObject* p_camera);

  uint32_t getTypeCode() const override { return fourCC("FOCU"); }
  const char* getName() const override { return "Focus"; }
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput&) override {}
  int32_t getCursor(Viewport*, float, float) override { return 2; }
  void handleShortcuts(const Input& p_input) override;

  // The dial the aperture drag steps when the camera's own panel shows none (the camera's
  // fStopDial comes first); null: the drag changes nothing.
  static Dial* apertureDial;

  CameraSceneObject* camera;
  uint8_t returnToSelect = 0;
  uint8_t apertureDrag = 0;
};

// The camera panel's focus button: the tool bar's focus tool becomes current and its next click
// hands control back to the Select tool. False when the bar holds no focus tool.
class ToolBar;
bool selectFocusToolOnce(ToolBar& r_toolbar);

}  // namespace orvo
