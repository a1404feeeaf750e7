// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolCamera (CAMR, "Camera"): the camera's limit-handle tool. While exactly one camera is
// selected it draws, in the scene viewports' overlay pass, the camera's view frustum, the limit
// sphere (the band of allowed pitch and the sector of allowed yaw at the orbit radius), the
// near and far orbit-distance spheres when those limits are on, and the five handles (1 centre,
// 2/3 minimum/maximum pitch, 4/5 minimum/maximum yaw) that the user drags to change the pitch
// and yaw limits. The tool only draws and forwards input: hit-testing the handles, dragging
// them and storing the limits are the camera's (CameraSceneObject's limit handles). The camera
// adds the tool, with the focus and centre-camera tools, to the viewport tool list when it is
// selected.
//
// Every input operation and the drawing first find the subject camera: the scene's selection
// must hold exactly one object, a camera; otherwise they do nothing (a press is not handled).
// The lines' widths follow the handle scale (from the view's field of view and the distance to
// the orbit centre); highlighted lines are drawn twice as wide. Main thread only.
#pragma once

#include <memory>

#include "render/linerender.h"
#include "scene/vptool.h"

namespace orvo {

class CameraSceneObject;

class VPToolCamera : public VPTool {
 public:
  explicit VPToolCamera(CameraSceneObject* p_camera);
  ~VPToolCamera() override;

  uint32_t getTypeCode() const override { return fourCC("CAMR"); }
  const char* getName() const override { return "Camera"; }
  // Left button: Ctrl or Cmd pairs the handles; a handle under the cursor becomes the
  // camera's active handle (handled), else the press is not handled.
  bool mouseDown(const ToolInput& p_input) override;
  // Clears the camera's active handle.
  void mouseUp(const ToolInput& p_input) override;
  // Drags the active handle between the previous and the current cursor ray.
  void mouseDrag(const ToolInput& p_input) override;
  // The handle under the cursor becomes the hovered one.
  void mouseMove(const ToolInput& p_input) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;

  // The selection's one camera, or null.
  static CameraSceneObject* subjectCamera(const ToolInput* p_input);

  CameraSceneObject* camera;

 private:
  // The line renderer and its two meshes, made on the first draw (a GPU is needed).
  bool prepare();

  std::unique_ptr<LineRender> m_lines;
  SmartReference<LineRender::Mesh> m_segment;
  SmartReference<LineRender::Mesh> m_frustum;
  bool m_prepared = false;
};

}  // namespace orvo
