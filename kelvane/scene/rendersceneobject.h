// RenderSceneObject (RNDO): the render settings of a scene.
//
// STAND-IN: the least the scene needs until the final-render subsystem builds the real
// object: the kind with its not-copyable flag, the ray-tracing switch, the cameras it renders
// (by uid) with validateCameras, and the "RenSO" block with the fields that the document
// object's reading of old files fills. Passes, outputs and the panel come with that subsystem.
#pragma once

#include <vector>

#include "render/scenerenderoptions.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

class RenderSceneObject : public SceneObject {
 public:
  explicit RenderSceneObject(Scene* p_scene) : SceneObject(p_scene) { flags |= SOF_NO_COPY; }

  uint32_t getTypeCode() const override { return fourCC("RNDO"); }
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;
  // A changed mesh (EventMeshChange naming a sub-mesh object) drops its parent mesh object from
  // the scene's traceable scene, so that the next ray-tracing update builds it again.
  void handleEvent(Event& p_event) override;

  // Drops camera uids that no longer name a camera of the scene and adds the main camera when
  // none is left.
  void validateCameras();

  bool rayTracing = false;  // "rtEnable"
  std::vector<uint64_t> cameras;
  float backgroundColor[4] = {0, 0, 0, 1};  // "bgcolor"
  bool drawWire = false;
  float wireColor[4] = {0, 0, 0, 1};  // "wireCol"
  bool bigShadows = false;            // "bigshad"
  bool logo = false;
  bool hideLogo = false;
  bool logoDark = false;
  bool logoColor = false;  // "logoColr"
  float logoX = 0.0f;
  float logoY = 0.0f;
  float logoScale = 1.0f;  // "logoS"
  // STAND-IN until the render settings' own stored form lands: the settings the viewports read
  // (accumulated samples "acmCount", denoise mode "rtDnM", display mode, and the image output
  // size "imgW" x "imgH" that gives the render aspect), held in memory only.
  SceneRenderOptions settings;
  uint32_t outputWidth = 1920;
  uint32_t outputHeight = 1080;
};

}  // namespace orvo
