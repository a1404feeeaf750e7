// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-IN for what the scene renderer needs of the viewport, until the viewport lands:
//   - VPGuide: an editing aid drawn into the viewport (outlines, icons, handles, previews),
//     kept in the scene's viewportGuides list; its four operations are empty here;
//   - VPDrawRecord: the viewport draw record handed to the UI passes of guides and tools;
//   - GuideDrawRecord: what guides get when they draw into the scene (prepass and the
//     frame's guide pass).
// The active tool's operations are on VPTool (scene/standins.h).
//
// Main thread only.
#pragma once

#include "core/smartreference.h"
#include "render/cameraview.h"

namespace orvo {

class Scene;

// The scene shown and the viewport's tool-overlay switches.
struct VPDrawRecord {
  Scene* scene = nullptr;
  bool toolOverlay = true;           // the viewport draws the active tool's overlay
  bool suppressToolOverlay = false;  // ... unless this is set
};

// A guide's view of the frame it draws into.
struct GuideDrawRecord {
  CameraView camera;               // a copy of the frame's camera block
  Scene* scene = nullptr;
  bool visibilityGuides = false;   // the options' switch
  bool offlineRender = false;
  bool shadedView = false;         // the view mode is below 4
  float depthScale = 1.0f;
  bool prepass = false;            // drawn in the prepass (else in the frame's guide pass)
};

class VPGuide : public SmartReferenceObject {
 public:
  // Whether the UI pass must lay down an unjittered depth buffer before drawUI.
  virtual bool wantsDepthPass(const VPDrawRecord&) { return false; }
  virtual void drawScene(const GuideDrawRecord&) {}
  virtual void drawUI(const VPDrawRecord&) {}
  virtual void drawOverlay(const VPDrawRecord&) {}
};

}  // namespace orvo
