// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelect3D: the base of the paint-selection tools whose shape is drawn over a view:
// the marquee and ellipse, the polygon and lasso. It holds the render shaders of the 3D
// viewport and of the texture canvas, the gesture's points and viewport, and "Viewport
// Shadowing". renderSelection draws every sub-mesh of the project at its texture coordinates
// into a new working selection; the fragment stage of the chosen shader finds where the
// surface point lies in the view and writes how much of it the shape covers:
//
//   scene viewport   the point projected by uViewProjectionMatrix; with shadowing only where
//                    it is not behind the nearest surface the view sees (tDepth, a depth pass
//                    of the scene's meshes from the viewport's camera)
//   texture canvas   the point's own texture coordinate
#pragma once

#include <cstdint>
#include <functional>

#include "cpr/depthstencilstate.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "tools/vptoolpaintselect.h"

namespace orvo {

class VPToolPaintSelect3D : public VPToolPaintSelect {
 public:
  VPToolPaintSelect3D();
  ~VPToolPaintSelect3D() override;

  int32_t getCursor(Viewport*, float, float) override { return 2; }
  void setActive(bool p_on) override;
  void viewportDestroyed(Viewport* p_viewport) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  void drawCanvasOverlay(const CanvasOverlayContext& p_context) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;
  void addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) override;
  bool isFeatheredByShader() const override { return false; }
  bool hasFeatherOption() const override { return true; }

  // The shape's raw selection in texture space for the viewport (nothing without one).
  virtual void renderSelection(Viewport* p_viewport) { (void)p_viewport; }
  // The tool's outline over the viewport being drawn (a scene viewport or a canvas).
  virtual void drawOutline(Viewport* p_viewport) { (void)p_viewport; }

  PaintSelect3DSettings& settings3D();
  static bool isCanvas(const Viewport* p_viewport);

  SmartReference<ShaderResource> sceneShader, canvasShader;
  float startPoint[4] = {0, 0, 0, 0};    // viewport coordinates (x, y), then two zeros
  float currentPoint[4] = {0, 0, 0, 0};
  float startUV[2] = {0, 0};             // the canvas's texture coordinates of the two points
  float currentUV[2] = {0, 0};
  bool dragging = false;
  Viewport* gestureViewport = nullptr;   // not owned
  // The camera's world Z axis (towards the viewer) at the last scene event; the culling's
  // reference direction.
  float cameraZ[4] = {0, 0, 0, 0};

 protected:
  SettingsMaker settingsMaker() const override;
  // Makes the working selection: a cleared target of the mask descriptor, the shader of the
  // viewport's kind made current with the view's uniforms (uVPSize, and in a scene viewport
  // tDepth, uViewProjectionMatrix, uViewMatrix, uShadowing), then p_setUniforms, then every
  // sub-mesh of the project drawn at its texture coordinates with the maximum blend.
  void renderTextureSpace(Viewport* p_viewport, const std::function<void(bool p_canvas)>& p_setUniforms);
  // The view's depth (linear, along the camera's -Z) of the scene's shown meshes, at the
  // viewport's size.
  bool renderViewDepth(Viewport* p_viewport, const float* p_viewProjection, const float* p_view);

  SmartReference<ShaderResource> m_depthShader;
  cpr::Texture m_depth;
  cpr::RenderBuffer m_depthBuffer;
  cpr::DepthStencilState m_depthState;
};

}  // namespace orvo
