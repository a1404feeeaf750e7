#include "scene/sceneobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "core/log.h"
#include "core/serializer.h"
#include "scene/objectpanelbuilders.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"

namespace orvo {

SceneObject::SceneObject(Scene* p_scene) : scene(p_scene) {
  uid = scene ? scene->newUid() : 0;
  animator = new SceneObjectAnimator(this);
  if (AnimatedPropertySet* set = animator->getPropertySet()) {
    if (set->registerAnimatedProperty("SetCameraTarget", &setCameraTarget, nullptr, "Set Camera Target")) {
      if (AnimatedProperty* property = set->findAnimatedProperty("SetCameraTarget", nullptr, false))
        property->defaultKeyMode = KEYFRAME_STEP;
    }
  }
}

SceneObject::~SceneObject() {
  for (SmartReference<SceneObject>& child : children)
    if (child) {
      child->parent = nullptr;
      child->dropWorldMatrices();
    }
  children.clear();
  if (animator) animator->owner = nullptr;
  animator.release();
}

// ---- Virtual defaults ----

void SceneObject::applyScale(float p_factor, bool) {
  for (float& t : transform.translation) t *= p_factor;
  propagateTransformChanged();
  if (AnimatedPropertySet* set = getPropertySet()) {
    for (const char* axis : {"Translation X", "Translation Y", "Translation Z"})
      if (AnimatedProperty* property = set->findAnimatedProperty(axis, nullptr, true)) property->scaleKeyValues(p_factor);
  }
  if (animator) applyAtTime(*this, currentPoseTime(*this), true);
}

bool SceneObject::getBounds(Bounds&) { return false; }

bool SceneObject::intersectRay(const Vector3&, const Vector3&, float&, bool, float, bool) { return false; }

SmartReference<SceneObject> SceneObject::getShadowCatcher() { return nullptr; }

void SceneObject::placeGUIDrawer(AutoWindow& r_panel) {
  if (const ObjectPanelBuilder* builder = findObjectPanelBuilder(getTypeCode())) (*builder)(*this, r_panel);
}

void SceneObject::handleEvent(Event&) {}

void SceneObject::addViewportTools(std::vector<SmartReference<VPTool>>&) {}

void SceneObject::collectMaterials(std::vector<SmartReference<MaterialResource>>& r_materials) {
  for (SmartReference<SceneObject>& child : children) child->collectMaterials(r_materials);
}

// ---- Tree ----

bool SceneObject::isAncestorOf(const SceneObject* p_object) const {
  for (const SceneObject* at = p_object ? p_object->parent : nullptr; at; at = at->parent)
    if (at == this) return true;
  return false;
}

void SceneObject::notifyParentChanged() {
  parentChanged();
  for (SmartReference<SceneObject>& child : children) child->notifyParentChanged();
}

void SceneObject::reparent(SceneObject* p_child, bool p_keepWorld) {
  if (p_keepWorld) {
    const matrix world = p_child->parent ? p_child->getWorldTransform() : matrix::identity();
    if (p_child->parent) p_child->parent->removeChild(p_child);
    p_child->parent = this;
    p_child->dropWorldMatrices();
    matrix space = p_child->getAnimatedWorldTransform();
    if (invertMatrix(space)) {
      p_child->setLocalTransform(applyThen(world, space));
    } else {
      logWarning("WARNING: SceneObject::addChild - the new parent's space cannot be inverted; \"%s\" keeps its local "
                 "matrix\n",
                 p_child->name.c_str());
    }
  } else {
    if (p_child->parent) p_child->parent->removeChild(p_child);
    p_child->parent = this;
    p_child->propagateTransformChanged();
  }
}

void SceneObject::attachVisibility(SceneObject* p_child) {
  if (effectivelyHidden) {
    p_child->setEffectivelyHidden(true);
    for (SmartReference<SceneObject>& grandChild : p_child->children) grandChild->setHidden(true, false);
  } else if (!(p_child->flags & SOF_HIDDEN)) {
    if (p_child->hasHiddenAncestor()) {
      p_child->setEffectivelyHidden(true);
    } else {
      if (p_child->flags & SOF_EXCLUSIVE_VISIBLE) p_child->hideOthersOfSameType();
      p_child->setEffectivelyHidden(false);
      for (SmartReference<SceneObject>& grandChild : p_child->children) grandChild->setHidden(false, false);
    }
  }
  p_child->refreshAnimationHiding();
  p_child->notifyParentChanged();
}

void SceneObject::addChild(SmartReference<SceneObject> p_child, bool p_keepWorld) {
  SceneObject* child = p_child.get();
  // An object is in a list of children exactly when its parent is that list's owner: a check of
  // the parent, not a search of the list, keeps adding the parts of a large model linear.
  if (!child || child->parent == this) return;
  if (child == this || child->isAncestorOf(this)) {
    logWarning("WARNING: SceneObject::addChild - \"%s\" cannot become a child of itself or of its own descendant\n",
               child->name.c_str());
    return;
  }
  reparent(child, p_keepWorld);
  children.push_back(p_child);
  attachVisibility(child);
}

void SceneObject::insertChild(SmartReference<SceneObject> p_child, uint32_t p_index) {
  SceneObject* child = p_child.get();
  if (!child) return;
  if (child == this || child->isAncestorOf(this)) {
    logWarning("WARNING: SceneObject::insertChild - \"%s\" cannot become a child of itself or of its own descendant\n",
               child->name.c_str());
    return;
  }
  if (child->parent == this) {
    // Out of the list first; the handle keeps it alive, and the re-parenting below then finds
    // nothing to remove and sends no notification.
    children.erase(std::find(children.begin(), children.end(), p_child));
  }
  reparent(child, true);
  const size_t at = std::min<size_t>(p_index, children.size());
  children.insert(children.begin() + ptrdiff_t(at), p_child);
  attachVisibility(child);
}

bool SceneObject::removeChild(SceneObject* p_child) {
  if (!p_child || p_child->parent != this) return false;
  auto it = std::find_if(children.begin(), children.end(),
                         [p_child](const SmartReference<SceneObject>& c) { return c.get() == p_child; });
  if (it == children.end()) return false;
  SmartReference<SceneObject> keep = *it;
  children.erase(it);
  keep->parent = nullptr;
  keep->dropWorldMatrices();
  keep->refreshAnimationHiding();
  keep->notifyParentChanged();
  return true;
}

void SceneObject::removeAllChildren() {
  std::vector<SmartReference<SceneObject>> taken;
  taken.swap(children);
  for (SmartReference<SceneObject>& child : taken) {
    child->parent = nullptr;
    child->dropWorldMatrices();
    child->refreshAnimationHiding();
    child->notifyParentChanged();
  }
}

SmartReference<SceneObject> SceneObject::getChild(uint32_t p_index) const {
  return p_index < children.size() ? children[p_index] : SmartReference<SceneObject>();
}

SmartReference<SceneObject> SceneObject::findChild(const std::string& p_name) const {
  for (const SmartReference<SceneObject>& child : children)
    if (child->name == p_name) return child;
  return nullptr;
}

// ---- Visibility ----

bool SceneObject::hasHiddenAncestor() const {
  for (const SceneObject* at = parent; at; at = at->parent)
    if (at->flags & SOF_HIDDEN) return true;
  return false;
}

void SceneObject::setEffectivelyHidden(bool p_hidden) {
  if (p_hidden == effectivelyHidden) return;
  effectivelyHidden = p_hidden;
  // Under the animation's hiding the object stays hidden: nothing shown changed.
  if (!hiddenByAnimation) visibilityChanged();
  if (animator) animator->onHiddenChanged(p_hidden);
}

void SceneObject::setAnimationHidden(bool p_hidden) {
  if (p_hidden == animationHidden) return;
  animationHidden = p_hidden;
  refreshAnimationHiding();
}

void SceneObject::refreshAnimationHiding() {
  const bool hidden = animationHidden || (parent && parent->hiddenByAnimation);
  // The subtree below agrees with this object's state already when that state holds.
  if (hidden == hiddenByAnimation) return;
  hiddenByAnimation = hidden;
  if (!effectivelyHidden) visibilityChanged();
  for (SmartReference<SceneObject>& child : children) child->refreshAnimationHiding();
}

void SceneObject::hideOthersOfSameType() {
  if (!scene || !scene->root) return;
  std::vector<SmartReference<SceneObject>> same;
  scene->collectObjectsOfType(same, getTypeCode());
  for (SmartReference<SceneObject>& other : same)
    if (other.get() != this) other->setHidden(true, true);
}

void SceneObject::setHidden(bool p_hidden, bool p_explicitly) {
  const bool ancestorHidden = hasHiddenAncestor();
  bool newHidden = true;
  bool visitChildren = true;
  if (p_explicitly) {
    if (p_hidden) flags |= SOF_HIDDEN;
    else flags &= ~uint32_t(SOF_HIDDEN);
    if (!p_hidden && !ancestorHidden) {
      if (flags & SOF_EXCLUSIVE_VISIBLE) hideOthersOfSameType();
      newHidden = false;
    }
  } else if (!p_hidden) {
    if (ancestorHidden || (flags & SOF_HIDDEN)) {
      visitChildren = false;
    } else {
      if (flags & SOF_EXCLUSIVE_VISIBLE) hideOthersOfSameType();
      newHidden = false;
    }
  }
  if (visitChildren) {
    // The children hear the argument received, not the new state.
    std::vector<SmartReference<SceneObject>> list = children;
    for (SmartReference<SceneObject>& child : list) child->setHidden(p_hidden, false);
  }
  if (newHidden != effectivelyHidden) {
    effectivelyHidden = newHidden;
    if (!hiddenByAnimation) visibilityChanged();
    if (animator) animator->onHiddenChanged(newHidden);
  }
}

// ---- Transform ----

void SceneObject::setLocalTransform(const matrix& p_m) {
  const matrix& current = transform.getMatrix();
  bool same = true;
  for (int i = 0; i < 16 && same; ++i) same = std::fabs(p_m.m[i] - current.m[i]) < 1.1920929e-7f;
  if (same) return;
  transform.setFromMatrix(p_m);
  transform.updateMatrix();
  propagateTransformChanged();
}

bool SceneObject::worldMatrixHolds() const {
  const WorldMatrix& w = m_world;
  if (!w.kept || w.parent != parent) return false;
  if (std::memcmp(w.values, transform.translation, 12) != 0 || std::memcmp(w.values + 3, transform.rotation, 12) != 0 ||
      std::memcmp(w.values + 6, transform.scale, 12) != 0 || std::memcmp(w.values + 9, transform.pivot, 12) != 0)
    return false;
  const bool driven = isAnimationDriven();
  if (driven != w.driven) return false;
  if (!driven) return true;
  if (std::memcmp(w.animation.m, animator->animationTransform.m, sizeof(w.animation.m)) != 0) return false;
  const bool parentDriven = parent && parent->isAnimationDriven();
  if (parentDriven != w.parentDriven) return false;
  return !parentDriven ||
         std::memcmp(w.parentAnimation.m, parent->animator->animationTransform.m, sizeof(w.parentAnimation.m)) == 0;
}

void SceneObject::keepWorldMatrix(const matrix& p_world) {
  WorldMatrix& w = m_world;
  w.world = p_world;
  std::memcpy(w.values, transform.translation, 12);
  std::memcpy(w.values + 3, transform.rotation, 12);
  std::memcpy(w.values + 6, transform.scale, 12);
  std::memcpy(w.values + 9, transform.pivot, 12);
  w.parent = parent;
  w.driven = isAnimationDriven();
  w.parentDriven = w.driven && parent && parent->isAnimationDriven();
  if (w.driven) w.animation = animator->animationTransform;
  if (w.parentDriven) w.parentAnimation = parent->animator->animationTransform;
  w.kept = true;
}

void SceneObject::dropWorldMatrices() {
  if (!m_world.kept) return;
  m_world.kept = false;
  for (SmartReference<SceneObject>& child : children)
    if (child) child->dropWorldMatrices();
}

matrix SceneObject::getWorldTransform() {
  if (worldMatrixHolds()) return m_world.world;
  // Up to the nearest ancestor whose matrix holds, then down again, each matrix kept.
  std::vector<SceneObject*> chain;
  SceneObject* at = this;
  for (; at && !at->worldMatrixHolds(); at = at->parent) chain.push_back(at);
  matrix world = at ? at->m_world.world : matrix::identity();
  for (size_t i = chain.size(); i-- > 0;) {
    SceneObject* object = chain[i];
    matrix own = object->transform.getMatrix();
    if (object->isAnimationDriven()) own = applyThen(own, object->getAnimatedLocalTransform());
    if (object->parent) own = applyThen(own, world);
    object->keepWorldMatrix(own);
    world = own;
  }
  return world;
}

void SceneObject::setWorldTransform(const matrix& p_m) {
  if (!isAnimationDriven() && !parent) {
    setLocalTransform(p_m);
    return;
  }
  matrix space = isAnimationDriven() ? getAnimatedWorldTransform() : parent->getWorldTransform();
  if (!invertMatrix(space)) {
    logWarning("WARNING: SceneObject::setWorldTransform - the parent space of \"%s\" cannot be inverted; the local "
               "matrix is kept\n",
               name.c_str());
    return;
  }
  setLocalTransform(applyThen(p_m, space));
}

matrix SceneObject::getAnimatedLocalTransform() {
  if (!isAnimationDriven()) {
    logWarning("WARNING: SceneObject::getAnimatedLocalTransform !animationControl()->hasModelAnimation()");
    return matrix::identity();
  }
  const matrix animated = animator->animationTransform;
  if (parent && parent->isAnimationDriven()) {
    matrix parentAnimated = parent->animator->animationTransform;
    if (invertMatrix(parentAnimated)) return applyThen(animated, parentAnimated);
  }
  return animated;
}

matrix SceneObject::getAnimatedWorldTransform() {
  if (isAnimationDriven()) {
    if (parent) return applyThen(getAnimatedLocalTransform(), parent->getWorldTransform());
    logWarning("INTERNAL ERROR SceneObject::getAnimatedWorldTransform should not get here - used animxform but no parent");
    return matrix::identity();
  }
  return parent ? parent->getWorldTransform() : matrix::identity();
}

void SceneObject::setPivot(float p_x, float p_y, float p_z) {
  transform.pivot[0] = p_x;
  transform.pivot[1] = p_y;
  transform.pivot[2] = p_z;
}

void SceneObject::centerPivotOnBounds() {
  const matrix local = transform.getMatrix();
  const float kept[3] = {transform.pivot[0], transform.pivot[1], transform.pivot[2]};
  Bounds box;
  if (getBounds(box)) {
    matrix inverse = getWorldTransform();
    // The centre in double: the float sum of two corners near the float range is infinite.
    const auto centre = [](float p_min, float p_max, float p_origin) {
      return float((double(p_min) + double(p_max)) * 0.5 - double(p_origin));
    };
    const Vector3 d{centre(box.minimum.x, box.maximum.x, inverse.m[12]),
                    centre(box.minimum.y, box.maximum.y, inverse.m[13]),
                    centre(box.minimum.z, box.maximum.z, inverse.m[14])};
    if (invertMatrix(inverse)) {
      const Vector3 p = transformDirection(inverse, d);
      setPivot(p.x, p.y, p.z);
    } else {
      logWarning("WARNING: SceneObject::centerPivotOnBounds - the world matrix of \"%s\" cannot be inverted\n",
                 name.c_str());
    }
  } else {
    setPivot(0.0f, 0.0f, 0.0f);
  }
  setLocalTransform(local);
  // A pivot, or the translation that keeps the object in place about it, past the float range
  // would leave the object at NaN: it keeps the pivot it had.
  bool finite = true;
  for (int k = 0; k < 3; ++k)
    finite = finite && std::isfinite(transform.pivot[k]) && std::isfinite(transform.translation[k]);
  if (!finite) {
    logWarning("the pivot of \"%s\" stays: the centre of its bounds is out of reach", name.c_str());
    setPivot(kept[0], kept[1], kept[2]);
    setLocalTransform(local);
  }
}

void SceneObject::movePivotTo(const matrix& p_target) {
  const matrix local = transform.getMatrix();
  matrix inverse = getWorldTransform();
  const Vector3 p = transformPoint(inverse, {transform.pivot[0], transform.pivot[1], transform.pivot[2]});
  const Vector3 d{p.x - p_target.m[12], p.y - p_target.m[13], p.z - p_target.m[14]};
  if (!invertMatrix(inverse)) {
    logWarning("WARNING: SceneObject::movePivotTo - the world matrix of \"%s\" cannot be inverted\n", name.c_str());
    return;
  }
  const Vector3 shift = transformDirection(inverse, d);
  setPivot(transform.pivot[0] - shift.x, transform.pivot[1] - shift.y, transform.pivot[2] - shift.z);
  setLocalTransform(local);
  if (AnimatedPropertySet* set = getPropertySet())
    set->setKeysAtFrame(scene ? scene->timeline.frame : 0, false);
  const float time = currentPoseTime(*this);
  setLocalTransform(getLocalTransformAtTime(*this, transform.getMatrix(), time));
}

matrix SceneObject::getPivotWorldTransform() {
  matrix world = getWorldTransform();
  const Vector3 p = transformPoint(world, {transform.pivot[0], transform.pivot[1], transform.pivot[2]});
  world.m[12] = p.x;
  world.m[13] = p.y;
  world.m[14] = p.z;
  return world;
}

void SceneObject::propagateTransformChanged() {
  dropWorldMatrices();
  transformChanged();
  for (SmartReference<SceneObject>& child : children) child->propagateTransformChanged();
}

// ---- Picking and bounds ----

void SceneObject::pick(SmartReference<SceneObject>& r_result, const Vector3& p_origin, const Vector3& p_direction,
                       float& p_distance, bool p_skipGizmos, float p_viewScale, bool p_perspective) {
  r_result = nullptr;
  for (SmartReference<SceneObject>& child : children) {
    float d = p_distance;
    SmartReference<SceneObject> hit;
    child->pick(hit, p_origin, p_direction, d, p_skipGizmos, p_viewScale, p_perspective);
    if (hit && d < p_distance) {
      r_result = hit;
      p_distance = d;
    }
  }
  if (isEffectivelyHidden()) return;
  const matrix world = getWorldTransform();
  matrix inverse = world;
  // An object whose space collapses (zero scale) cannot be hit.
  if (!invertAffineMatrix(inverse)) return;
  const Vector3 origin = transformPoint(inverse, p_origin);
  Vector3 direction = transformDirection(inverse, p_direction);
  direction.setLength(1.0f);
  float t = p_distance;
  if (!intersectRay(origin, direction, t, p_skipGizmos, p_viewScale, p_perspective)) return;
  const Vector3 local{origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t};
  const Vector3 hit = transformPoint(world, local);
  const float s = (hit.x - p_origin.x) * p_direction.x + (hit.y - p_origin.y) * p_direction.y +
                  (hit.z - p_origin.z) * p_direction.z;
  if (s < p_distance) {
    r_result = this;
    p_distance = s;
  }
}

void SceneObject::accumulateBounds(Bounds& r_box, bool p_usePositions, bool p_includeHidden) {
  if (!p_includeHidden && isEffectivelyHidden()) return;
  Bounds own;
  if (getBounds(own)) {
    r_box.minimum = {std::min(r_box.minimum.x, own.minimum.x), std::min(r_box.minimum.y, own.minimum.y),
                     std::min(r_box.minimum.z, own.minimum.z)};
    r_box.maximum = {std::max(r_box.maximum.x, own.maximum.x), std::max(r_box.maximum.y, own.maximum.y),
                     std::max(r_box.maximum.z, own.maximum.z)};
  } else if (p_usePositions) {
    const matrix world = getWorldTransform();
    r_box.minimum = {std::min(r_box.minimum.x, world.m[12]), std::min(r_box.minimum.y, world.m[13]),
                     std::min(r_box.minimum.z, world.m[14])};
    r_box.maximum = {std::max(r_box.maximum.x, world.m[12]), std::max(r_box.maximum.y, world.m[13]),
                     std::max(r_box.maximum.z, world.m[14])};
  }
  for (SmartReference<SceneObject>& child : children) child->accumulateBounds(r_box, p_usePositions, p_includeHidden);
}

// ---- AnimatorOwner ----

uint32_t SceneObject::animatorTypeCode() const {
  const uint32_t code = getTypeCode();
  // The animation library packs the first letter in the lowest byte.
  return (code >> 24) | ((code >> 8) & 0xFF00u) | ((code << 8) & 0xFF0000u) | (code << 24);
}

SceneObjectAnimator* SceneObject::parentAnimator() const { return parent ? parent->animator.get() : nullptr; }

float SceneObject::animationFrameRate() const { return sceneFrameRate(scene); }

void SceneObject::selectedFrameRange(uint32_t& r_first, uint32_t& r_last) const {
  r_first = scene ? scene->timeline.selectedStart : 0;
  r_last = scene ? scene->timeline.selectedEnd : 299;
}

}  // namespace orvo
