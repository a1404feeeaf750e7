// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scene/addobjectcommands.h"

#include "core/actionnames.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/shadowcatchersceneobject.h"

namespace orvo {

std::string makeUniqueObjectName(const Scene& p_scene, const std::string& p_pattern) {
  const size_t at = p_pattern.find("%i");
  // Without "%i" the pattern comes back unchanged, even when an object already has that name; the
  // loop below needs a valid position to replace at.
  if (at == std::string::npos) return p_pattern;
  // Counting restarts at 1 on each call, so gaps are filled: with "Shadow Catcher 1" and "Shadow
  // Catcher 3" in the scene, the result is "Shadow Catcher 2".
  for (uint32_t number = 1;; ++number) {
    std::string name = p_pattern;
    name.replace(at, 2, std::to_string(number));
    if (!p_scene.findObjectByName(name)) return name;
  }
}

SmartReference<SceneObject> addShadowCatcherObject(Scene& r_scene, SceneOutline* p_outline) {
  setPendingActionNameIfNone("Add Shadow Catcher");
  SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(&r_scene));
  catcher->addShadowPlane();
  catcher->name = makeUniqueObjectName(r_scene, "Shadow Catcher %i");
  r_scene.addObject(catcher);
  if (p_outline) p_outline->selectObject(catcher.get(), false, false);
  return catcher;
}

}  // namespace orvo
