// BackdropSceneObject (BDRO): a picture drawn behind the scene in the view of the camera it is
// placed under, filling the frame in one of four ways with an opacity. The object holds one
// BackdropRecord; before a view is drawn the scene's backdrop list is rebuilt from the
// backdrops under the viewing camera (rebuildBackdropList) and the backdrop renderer draws the
// listed records. Stored as the "BDropSO" block. The "Backdrop" panel comes with the GUI.
#pragma once

#include <cstdint>

#include "resource/texturereference.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

enum BackdropMode : int32_t { BACKDROP_STRETCH = 0, BACKDROP_FILL = 1, BACKDROP_FIT = 2, BACKDROP_CENTER = 3 };

// What the renderer draws of one backdrop; the scene's backdrop list points at these.
struct BackdropRecord {
  int32_t mode = BACKDROP_STRETCH;          // BackdropMode
  SmartReference<TextureResource> image;    // the picture, or null (nothing drawn)
  float alpha = 1.0f;                       // opacity
  bool alphaEnabled = true;                 // use the picture's own alpha channel
  // The picture file a read scene names but that was not found (then image is null): saved
  // back as it was. Any picture put in, or a cleared one, ends it.
  TextureFileReference missingImage;
};

class BackdropSceneObject : public SceneObject {
 public:
  explicit BackdropSceneObject(Scene* p_scene);
  // Takes the record out of the scene's backdrop list so that no renderer sees it afterwards.
  ~BackdropSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("BDRO"); }
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;

  BackdropRecord backdrop;
};

// Empties the scene's backdrop list and refills it from p_camera's subtree, each object before
// its children: every backdrop not effectively hidden goes to the front, so the first one found
// is drawn last (on top). Nothing is listed without a camera.
void rebuildBackdropList(Scene& r_scene, SceneObject* p_camera);

}  // namespace orvo
