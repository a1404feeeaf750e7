// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MaterialPreviewer: renders a material on a small preview object into an output (palette
// swatches, drag images, thumbnails). It owns a private scene with the preview sky, one preview
// object (a group holding a mesh object with one sub-mesh) and one spot light, and renders it
// off screen with a scene renderer at twice the output size, four samples, then post-processes
// down into the output ("Hejl" tone curve, or "Linear" with toneMapped clear).
//
// The preview meshes are built in code: kind 0 a ball (made once per process and reused),
// kind 1 a flat square seen close up, kind 2 the smart-material model (a ball resting on a
// plinth), framed from its bounds.
//
// Main thread only; the render is synchronous GPU work.
#pragma once

#include <cstdint>

#include "core/smartreference.h"

namespace cpr {
class Output;
}

namespace orvo {

class Light;
class MaterialResource;
class PostRender;
class Scene;
class SceneObject;
class SceneRender;
class SubMeshSceneObject;

class MaterialPreviewer : public SmartReferenceObject {
 public:
  MaterialPreviewer();
  ~MaterialPreviewer() override;
  MaterialPreviewer(const MaterialPreviewer&) = delete;
  MaterialPreviewer& operator=(const MaterialPreviewer&) = delete;

  // 0 ball, 1 flat square, 2 smart-material model; other values give the ball. Replaces the
  // preview object and the light and sets the camera values for the kind.
  void setPreviewMesh(int32_t p_kind);
  // Renders the material into the output; nothing without a material or an output. p_shifted
  // moves the preview object by (-0.1, -0.45, 1). The material is taken off again afterwards.
  // The scene renders at twice the output's size, or at its size where twice would pass the
  // device's largest texture. False when nothing was rendered (no material, output or frame
  // storage), the output then left as it was.
  bool render(SmartReference<MaterialResource> p_material, cpr::Output* p_output, bool p_shifted);

  // The vertical field of view (degrees) a render into an output of that size uses.
  float verticalFieldOfView(uint32_t p_width, uint32_t p_height) const;

  bool toneMapped = true;
  SmartReference<Scene> scene;
  SceneObject* previewObject = nullptr;
  SubMeshSceneObject* previewSubMesh = nullptr;
  SmartReference<SceneRender> sceneRender;
  SmartReference<PostRender> postRender;
  float fieldOfView = 45.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float distance = 50.51f;
  float targetOffset[4] = {0, 0, 0, 0};

 private:
  SmartReference<Light> m_light;
  SmartReference<SceneObject> m_object;
};

}  // namespace orvo
