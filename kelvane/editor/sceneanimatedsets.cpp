/*
 * Collects animated property sets from a scene's objects and from the cached materials into flat
 * lists. Holders without a set are skipped, so callers can use the entries without a null check.
 */
#include "editor/sceneanimatedsets.h"

#include "anim/animatedpropertyset.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

std::vector<AnimatedPropertySet*> objectAnimatedSets(const Scene& p_scene) {
  std::vector<AnimatedPropertySet*> sets;
  p_scene.visitSceneObjects([&sets](SceneObject& r_object) {
    if (AnimatedPropertySet* set = r_object.getPropertySet()) sets.push_back(set);
  });
  return sets;
}

std::vector<AnimatedPropertySet*> materialAnimatedSets() {
  std::vector<AnimatedPropertySet*> sets;
  SmartReference<ResourceCacheIterator> iterator;
  while (Resource* resource = nextResource(iterator)) {
    // The cache walk yields resources of other types too, so this test is what makes the cast to
    // MaterialResource below valid. A material may have no animator, which counts as having no
    // set.
    if (resource->typeCode() != RESOURCE_MATERIAL) continue;
    MaterialAnimator* animator = static_cast<MaterialResource*>(resource)->getAnimator();
    if (AnimatedPropertySet* set = animator ? animator->getPropertySet() : nullptr) sets.push_back(set);
  }
  return sets;
}

std::vector<AnimatedPropertySet*> allAnimatedSets(const Scene& p_scene) {
  std::vector<AnimatedPropertySet*> sets = objectAnimatedSets(p_scene);
  for (AnimatedPropertySet* set : materialAnimatedSets()) sets.push_back(set);
  return sets;
}

}  // namespace orvo
