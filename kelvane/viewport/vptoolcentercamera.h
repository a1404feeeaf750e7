// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolCenterCamera (CENT, "Center"): a camera's centre tool. A left click on the scene in a
// scene viewport turns the camera to the surface point under the cursor, keeping its distance
// to it. Other buttons and Ctrl+clicks are left to the viewport.
#pragma once

#include "scene/vptool.h"

namespace orvo {

class CameraSceneObject;

class VPToolCenterCamera : public VPTool {
 public:
  explicit VPToolCenterCamera(CameraSceneObject* p_camera);

  uint32_t getTypeCode() const override { return fourCC("CENT"); }
  const char* getName() const override { return "Center"; }
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  int32_t getCursor(Viewport*, float, float) override { return 2; }

  CameraSceneObject* camera;
  uint8_t returnToSelect = 0;
};

}  // namespace orvo
