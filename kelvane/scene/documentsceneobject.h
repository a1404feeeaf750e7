// DocumentSceneObject (DOCO): the root of every scene, holding the document settings.
//
// STAND-IN: the least the scene tree needs until the document settings object is built: the
// kind, its type code and its not-copyable flag. Units, import settings, its panel and its
// "DocSO" block come with it.
#pragma once

#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

class DocumentSceneObject : public SceneObject {
 public:
  explicit DocumentSceneObject(Scene* p_scene) : SceneObject(p_scene) { flags |= SOF_NO_COPY; }
  uint32_t getTypeCode() const override { return fourCC("DOCO"); }
};

}  // namespace orvo
