// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// USDScenePreviewer: a still image of a USD file, rendered in a scene of its own so that the
// editor's scene is never touched. The asset library makes its USD thumbnails with it: construct,
// load the file, render one image, release.
//
// The file's content comes in under the root object "QX_USD_ROOT_OBJECT" and is shown in a fixed
// presentation: a camera framing the meshes from a raised three-quarter view, one directional key
// light, a shadow-catching floor under the content, the preview sky ("data/sky/preview.qxsky"),
// 64 accumulated frames at twice the image size and Hejl tone mapping. The file's own lights and
// shadow catchers are hidden for the render; its materials come in under new names when a
// material of the same name is open, so the editor's materials stay as they are.
//
// What it does not do: it reuses no cached material of the file, keeps no state between files
// and never traces (its scene is made without a traceable scene).
//
// Releasing the previewer clears its scene and evicts every cached resource that nothing but the
// cache holds any more, logging "evicting resource: NAME" for each (textures, materials and skies
// that only the preview used among them).
//
// Main thread only: it renders through the GPU library and changes the shared resource cache.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "image/image.h"

namespace orvo {

class ExternalSceneObject;
class PostRender;
class Scene;
class SceneObject;
class SceneRender;

class USDScenePreviewer : public SmartReferenceObject {
 public:
  // The scene's document takes the editor scene's scene unit and import unit (the document's
  // defaults without one), so that a file is scaled as an import into the editor would be.
  explicit USDScenePreviewer(const Scene* p_editorScene = nullptr);
  ~USDScenePreviewer() override;
  USDScenePreviewer(const USDScenePreviewer&) = delete;
  USDScenePreviewer& operator=(const USDScenePreviewer&) = delete;

  // Imports the file under the root object; true when the importer returned a result (its own
  // messages say why not). The importer's material mode and the resource folder are what they
  // were afterwards, on every path.
  bool load(const char* p_path);
  // The image of p_width x p_height, pixel format BGRA8 (sRGB texels), one layer; null when the
  // target texture or its read-back cannot be made, or a size is 0 or above 32767. Each call adds
  // its own camera, light and floor to the scene (they stay until the previewer is released).
  ImageHandle render(uint32_t p_width, uint32_t p_height);

  // The number of frames one render accumulates (64); tools lower it for quick checks.
  uint32_t frameCount = 64;

  Scene* scene() const { return m_scene.get(); }
  SceneObject* root() const;

  static constexpr const char* kRootName = "QX_USD_ROOT_OBJECT";
  static constexpr const char* kCameraName = "QX_USD_CAMERA_OBJECT";
  static constexpr const char* kLightName = "QX_USD_LIGHT_OBJECT";
  static constexpr const char* kShadowName = "QX_USD_SHADOW_OBJECT";
  static constexpr const char* kSkyPath = "data/sky/preview.qxsky";

 private:
  SmartReference<Scene> m_scene;
  SmartReference<SceneRender> m_renderer;
  SmartReference<PostRender> m_post;
  SmartReference<ExternalSceneObject> m_root;
  int32_t m_sceneUnits = 1;
  int32_t m_importUnits = 1;
};

// Depth-first walks from p_start (the scene's root when null) that hide every light (LITO),
// respectively every shadow catcher (SCAO), in effect only: the objects' own hidden flags are
// left as they are, so a file read back still says what it says.
void hideLights(Scene& r_scene, SceneObject* p_start);
void hideShadowCatchers(Scene& r_scene, SceneObject* p_start);

// Removes every cache entry that only the cache holds, logging "evicting resource: NAME" as
// information, walk after walk until one removes nothing (dropping one resource can free the last
// outside reference of another). The number removed.
uint32_t evictUnreferencedResources();

}  // namespace orvo
