// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Viewport guides: overlays the scene renderer draws for the scene viewports on top of, or
// into, the rendered scene (selection outline, map previews, icons, paths ...). Guides are not
// controls: each is a small counted object with fixed drawing hooks, kept in the scene's one
// ordered list (Scene::viewportGuides) that every scene viewport shares. A guide owns its GPU
// objects and decides from the scene and the view whether it has anything to draw; when not, a
// hook returns at once. Every call holds a reference on the guide for its duration.
//
// Order within one frame (the renderer's passes):
//   "Viewport Guides" step   drawInScene of every guide (record: no viewport, pixel scale 1)
//   "Scene UI" pass          needsDepthPass of the guides (first yes stops), then the
//                            viewport's own preview guide, then the current tool; drawUI of the
//                            viewport's guide, of every guide, then the tool's drawSceneUI
//   "Scene UI Overlay" pass  drawUIOverlay of every guide, then the tool's drawSceneOverlay
//   texture canvas           the tool's drawCanvasOverlay, then drawToolOverlay of every guide
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "render/cameraview.h"

namespace orvo {

class Scene;
class SceneRender;
class Viewport;
struct CanvasOverlayContext;

// The view a guide draws for: what a scene viewport builds for each frame (and the renderer for
// its "Viewport Guides" step, with no viewport).
struct VPDrawRecord {
  CameraView camera;               // the view's camera block: output size, position, fov ...
  Viewport* viewport = nullptr;    // the scene viewport drawn; null in the renderer's record
  uint32_t viewportType = 0;       // the viewport's control type code ("VPSC" a scene viewport)
  SceneRender* renderer = nullptr; // the viewport's scene renderer; null in the renderer's record
  Scene* scene = nullptr;
  float pixelScale = 1.0f;         // render pixels per GUI unit of the viewport
  bool finalRender = false;        // an offline render rather than an interactive view
  bool perspectiveView = false;    // one of the full scene view modes (below 4)
  float frameScaleX = 1.0f;        // share of the view covered by the render's output frame
  float frameScaleY = 1.0f;
  bool showGuides = true;          // the viewport's "Show Guides" option
  bool suppressOverlays = false;   // the view draws no tool overlay
  bool prepass = false;            // drawInScene from the renderer's prepass
};

class VPGuide : public SmartReferenceObject {
 public:
  // The four-character code of the guide's class, most significant byte first.
  virtual uint32_t getTypeCode() const = 0;
  // True when this guide's drawUI needs the scene depth of this frame.
  virtual bool needsDepthPass(const VPDrawRecord&) { return false; }
  // Into the lit main buffer, in the renderer's "Viewport Guides" step.
  virtual void drawInScene(const VPDrawRecord&) {}
  // In the "Scene UI" pass.
  virtual void drawUI(const VPDrawRecord&) {}
  // In the "Scene UI Overlay" pass.
  virtual void drawUIOverlay(const VPDrawRecord&) {}
  // Over the texture canvas, after the current tool's canvas overlay.
  virtual void drawToolOverlay(const CanvasOverlayContext&) {}
};

}  // namespace orvo
