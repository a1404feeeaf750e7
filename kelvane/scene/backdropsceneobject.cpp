/*
 * Saves and loads a backdrop's settings and collects the backdrops to draw for a camera. The
 * scene's list holds plain pointers to records inside the objects, so the destructor removes its
 * own, and the list must be rebuilt after the camera, hierarchy or visibility changes. Writing and
 * reading both handle the base class's data first, and that order must stay the same in both.
 */
#include "scene/backdropsceneobject.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/serializer.h"
#include "resource/texturereference.h"
#include "scene/finitefields.h"
#include "scene/scene.h"

namespace orvo {

BackdropSceneObject::BackdropSceneObject(Scene* p_scene) : SceneObject(p_scene) {}

BackdropSceneObject::~BackdropSceneObject() {
  if (!scene) return;
  std::vector<BackdropRecord*>& list = scene->backdrops;
  list.erase(std::remove(list.begin(), list.end(), &backdrop), list.end());
}

bool BackdropSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  Serializer::WriteBlock block("BDropSO", p_serializer);
  block.addI32("mode", backdrop.mode);
  block.addFloat("alpha", backdrop.alpha);
  block.addBool("alphaEn", backdrop.alphaEnabled);
  if (backdrop.image)
    block.addString("image", backdrop.image->writeReference(true));
  else if (backdrop.missingImage.named())
    block.addString("image", formatTextureFileReference(backdrop.missingImage, true));
  // finish() stands first so that it runs even when the base write failed.
  return block.finish() && ok;
}

void BackdropSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  Serializer::ReadBlock block("BDropSO", p_serializer);
  if (!block.found()) return;
  block.readBlockI32("mode", &backdrop.mode);
  readFiniteFloats(block, "alpha", &backdrop.alpha);
  block.readBlockBool("alphaEn", &backdrop.alphaEnabled);
  std::string reference;
  if (block.readBlockString("image", &reference)) {
    cpr::TextureDesc desc{};
    uint32_t flags = 0;
    TextureFileReference named;
    backdrop.image = loadTextureReferenceNow(reference, desc, flags, nullptr, &named);
    // A failed load keeps the parsed file name, which write() puts back; a successful one clears
    // it.
    backdrop.missingImage = backdrop.image ? TextureFileReference() : named;
  }
}

void rebuildBackdropList(Scene& r_scene, SceneObject* p_camera) {
  r_scene.backdrops.clear();
  if (!p_camera) return;
  std::vector<SceneObject*> stack{p_camera};
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    if (object->getTypeCode() == fourCC("BDRO") && !object->isEffectivelyHidden())
      r_scene.backdrops.insert(r_scene.backdrops.begin(), &static_cast<BackdropSceneObject*>(object)->backdrop);
    const auto& children = object->getChildren();
    // Children are pushed last to first so that the first is popped first: for visible backdrops A
    // and B under the camera, A is listed, then B goes in front, giving B, A. A hidden backdrop's
    // children are still visited.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
  }
}

}  // namespace orvo
