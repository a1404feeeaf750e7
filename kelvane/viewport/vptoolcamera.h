// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolCamera (CAMR, "Camera"): the camera's limit-handle tool. STAND-IN until the camera's
// limit handles land: the tool answers its code and name and handles nothing, so the toolbar
// shows it where the camera offers it.
#pragma once

#include "scene/vptool.h"

namespace orvo {

class CameraSceneObject;

class VPToolCamera : public VPTool {
 public:
  explicit VPToolCamera(CameraSceneObject* p_camera) : camera(p_camera) {}

  uint32_t getTypeCode() const override { return fourCC("CAMR"); }
  const char* getName() const override { return "Camera"; }

  CameraSceneObject* camera;
};

}  // namespace orvo
