// The scene-level animation operations: playback, posing the tree, automatic keying and the
// keyed frame range.
#include <cmath>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "material/materialanimator.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneposing.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

// The returned pointers are plain ones that hold no reference, so callers use the list at once and
// don't store it.
std::vector<MaterialResource*> cachedMaterialResources() {
  std::vector<MaterialResource*> materials;
  SmartReference<ResourceCacheIterator> iterator;
  while (Resource* resource = nextResource(iterator))
    if (resource->typeCode() == RESOURCE_MATERIAL) materials.push_back(static_cast<MaterialResource*>(resource));
  return materials;
}

// Null for a null material as well as for one without an animator, so callers test only the
// result.
AnimatedPropertySet* materialProperties(MaterialResource* p_material) {
  MaterialAnimator* animator = p_material ? p_material->getAnimator() : nullptr;
  return animator ? animator->getPropertySet() : nullptr;
}

// Only ever widens the range, so the caller sets the start values. The first and last key stand
// for all of them, which relies on keys sorted by frame: with 100 and 0 passed in, keys at 10, 25
// and 40 give 10 and 40.
void widenKeyRange(const AnimatedPropertySet* p_set, uint32_t& r_first, uint32_t& r_last) {
  if (!p_set) return;
  for (uint32_t i = 0; i < p_set->getAnimatedPropertyCount(); ++i) {
    const AnimatedProperty* property = p_set->getAnimatedProperty(i);
    const uint32_t count = property ? property->keys.getKeyFrameCount() : 0;
    if (!count) continue;
    if (property->keys.keys()[0].frame < r_first) r_first = property->keys.keys()[0].frame;
    if (property->keys.keys()[count - 1].frame > r_last) r_last = property->keys.keys()[count - 1].frame;
  }
}

// The candidate that the keys of "SetCameraTarget" make the target at the current frame.
SceneObject* chooseCameraTarget(SceneObject* p_current, const std::vector<SceneObject*>& p_candidates,
                                uint32_t p_frame) {
  // Fallback when no key decides: the first candidate in walk order, or the current target when
  // there are no candidates.
  SceneObject* target = p_candidates.empty() ? p_current : p_candidates.front();
  for (SceneObject* candidate : p_candidates) {
    AnimatedPropertySet* set = candidate->getPropertySet();
    AnimatedProperty* property = set ? set->findAnimatedProperty("SetCameraTarget", nullptr, true) : nullptr;
    if (!property) continue;
    // Written as a negated test so that NaN is passed over too, like zero and negative values.
    if (!(property->get() > 0.0)) continue;
    for (uint32_t i = 0; i < property->keys.getKeyFrameCount(); ++i) {
      const KeyFrame& key = property->keys.keys()[i];
      if (key.frame > p_frame) break;
      // Keys at frame 0 never select a target, and a key of value 0 does not take back an earlier
      // choice.
      if (key.frame >= 1 && key.value != 0.0) target = candidate;
    }
  }
  return target;
}

}  // namespace

// Poses a parent before its children; a null start means the root.
void Scene::applyTimeToSubtree(float p_seconds, SceneObject* p_start) {
  SceneObject* start = p_start ? p_start : root.get();
  if (!start) return;
  SmartReference<SceneObject> keep(start);
  applyAtTime(*start, p_seconds, true);
  // The copy holds references, so the loop stays valid when posing changes the child list.
  const std::vector<SmartReference<SceneObject>> children = start->getChildren();  // posing may hide or show
  for (const SmartReference<SceneObject>& child : children) applyTimeToSubtree(p_seconds, child.get());
}

void Scene::animateToCurrentFrame() {
  if (!root) return;
  const float time = timeline.getCurrentTime();
  applyTimeToSubtree(time, root.get());
  if (currentSky) applyAtTime(*currentSky, time, true);
  for (MaterialResource* material : cachedMaterialResources())
    if (MaterialAnimator* animator = material->getAnimator()) animator->applyTimeline(timeline, true);
}

// Objects get keys only when selected, but cached materials get them whatever the selection is.
void Scene::setKeysAtCurrentFrame() {
  for (const SmartReference<SceneObject>& object : selection)
    if (AnimatedPropertySet* set = object ? object->getPropertySet() : nullptr)
      set->setKeysAtFrame(timeline.frame, false);
  for (MaterialResource* material : cachedMaterialResources())
    if (AnimatedPropertySet* set = materialProperties(material)) set->setKeysAtFrame(timeline.frame, false);
}

// False when no key lies before frameCount. With frameCount 100 and no keys the results are 100
// and 0; a single key at 120 gives 100 and 120, still false.
bool Scene::getKeyFrameRange(uint32_t& r_first, uint32_t& r_last) const {
  r_first = timeline.frameCount;
  r_last = 0;
  std::vector<SceneObject*> stack;
  if (root) stack.push_back(root.get());
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    widenKeyRange(object->getPropertySet(), r_first, r_last);
    for (const SmartReference<SceneObject>& child : object->getChildren()) stack.push_back(child.get());
  }
  for (MaterialResource* material : cachedMaterialResources()) widenKeyRange(materialProperties(material), r_first, r_last);
  return r_first < timeline.frameCount;
}

// The order matters: the timeline advances first, then keys are updated at the new frame, then
// materials and objects are posed, and cameras aim last. Returns what advance reported, or false
// without a root.
bool Scene::updateAnimation(float p_frameDelta, MaterialResource* p_selectedMaterial) {
  SmartReference<Scene> scene(this);  // held through the pass
  if (!scene->root) return false;
  Timeline& timeline = scene->timeline;
  const bool ended = timeline.advance(p_frameDelta);

  const float time = timeline.getCurrentTime();
  const SceneObjectAnimator* rootAnimator = scene->root->getAnimator();
  // The root's last posed time stands for the whole tree: when it equals the current time, the
  // walk is skipped. A root without an animator is walked in every pass.
  const bool changed = !rootAnimator || rootAnimator->lastTime != time;

  // Done before the walk, so that objects are posed from keys already updated for this frame.
  for (const SmartReference<SceneObject>& object : scene->selection)
    if (AnimatedPropertySet* set = object ? object->getPropertySet() : nullptr) set->updateKeysAtFrame(timeline.frame);
  if (AnimatedPropertySet* set = materialProperties(p_selectedMaterial)) set->updateKeysAtFrame(timeline.frame);
  for (MaterialResource* material : cachedMaterialResources())
    if (MaterialAnimator* animator = material->getAnimator()) animator->applyTimeline(timeline, false);

  std::vector<SmartReference<SceneObject>> cameras;
  if (changed) {
    std::vector<SmartReference<SceneObject>> stack{scene->root};
    std::vector<SceneObject*> candidates;
    std::vector<SmartReference<SceneObject>> walked;  // candidates stay alive through the walk
    while (!stack.empty()) {
      SmartReference<SceneObject> object = stack.back();
      stack.pop_back();
      if (object->getTypeCode() == fourCC("CAMO")) cameras.push_back(object);
      // Posed before setCameraTarget and the children are read, so both are seen as they are at
      // this time.
      applyAtTime(*object, time, false);
      if (object->setCameraTarget) {
        candidates.push_back(object.get());
        walked.push_back(object);
      }
      // The last child is popped first: a root with children A and B is visited as root, B, A.
      // This order decides the fallback in chooseCameraTarget.
      for (const SmartReference<SceneObject>& child : object->getChildren()) stack.push_back(child);
    }
    if (scene->currentSky) applyAtTime(*scene->currentSky, time, false);
    SceneObject* current = scene->mainCamera ? scene->mainCamera->lookAtTarget.get() : nullptr;
    if (SceneObject* target = chooseCameraTarget(current, candidates, timeline.frame))
      for (SmartReference<SceneObject>& camera : cameras) {
        // A new target is snapped to; the one already followed keeps its smoothed aim.
        auto& cameraObject = static_cast<CameraSceneObject&>(*camera);
        if (cameraObject.lookAtTarget.get() != target) cameraObject.setLookAtTarget(target, true);
      }
  } else {
    // Without a walk the cameras still have to be found, because their aim is updated even when
    // time stands still.
    scene->collectObjectsOfType(cameras, fourCC("CAMO"));
  }
  // Runs after all posing, so cameras aim at where their targets are now.
  for (SmartReference<SceneObject>& camera : cameras) static_cast<CameraSceneObject&>(*camera).updateLookAt();
  return ended;
}

}  // namespace orvo
