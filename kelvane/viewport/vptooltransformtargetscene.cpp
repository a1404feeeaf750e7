// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptooltransformtargetscene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/actionnames.h"
#include "core/log.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/cameraviewops.h"
#include "viewport/viewportlink.h"
#include "viewport/vptooltransformmath.h"

namespace orvo {

using namespace xfmath;

namespace {

bool hasSelectedAncestor(const SceneObject& p_object, const std::vector<SmartReference<SceneObject>>& p_selection) {
  for (const SceneObject* up = p_object.getParent(); up; up = up->getParent())
    for (const SmartReference<SceneObject>& other : p_selection)
      if (other.get() == up) return true;
  return false;
}

// The pivot frames of the objects, hashed (FNV-1) over their floats.
uint64_t placementOf(const std::vector<SmartReference<SceneObject>>& p_objects) {
  uint64_t hash = kFnv1OffsetBasis;
  for (const SmartReference<SceneObject>& object : p_objects) {
    const matrix frame = object->getPivotWorldTransform();
    hash = fnv1Continue(hash, frame.m, sizeof(frame.m));
  }
  return hash;
}

void normalizeAxes(matrix& r_frame) {
  for (int i = 0; i < 3; ++i) setRow(r_frame, i, normalized(row(r_frame, i)));
}

// A delta expressed in p_frame as the same change in world space: frame^-1, delta, frame. The
// axes and the origin o are taken apart (linear part L, then o - o L + the delta's move in the
// frame), so that a frame far from the origin does not overflow on the way: at 3e38 the chain
// frame^-1, delta, frame would pass through -6e38 for a move back to 0.
bool frameDeltaToWorld(const matrix& p_delta, const matrix& p_frame, matrix& r_world) {
  matrix axes = p_frame;
  setRow(axes, 3, {0, 0, 0});
  matrix inverse = axes;
  if (!invertAffineMatrix(inverse)) return false;
  matrix linear = p_delta;
  setRow(linear, 3, {0, 0, 0});
  r_world = applyThen(applyThen(inverse, linear), axes);
  const Vector3 o = row(p_frame, 3), t = row(p_delta, 3);
  const Vector3 oLinear = row(r_world, 0) * o.x + row(r_world, 1) * o.y + row(r_world, 2) * o.z;
  const Vector3 move = row(axes, 0) * t.x + row(axes, 1) * t.y + row(axes, 2) * t.z;
  setRow(r_world, 3, (o - oLinear) + move);
  return finite(r_world);
}

bool isIdentity(const matrix& p_m) {
  const matrix one = matrix::identity();
  for (int i = 0; i < 16; ++i)
    if (p_m.m[i] != one.m[i]) return false;
  return true;
}

}  // namespace

Scene* VPToolTransform::TargetScene::scene() const { return m_scene ? m_scene : viewportScene(); }

std::vector<SmartReference<SceneObject>> VPToolTransform::TargetScene::editedObjects() const {
  std::vector<SmartReference<SceneObject>> edited;
  Scene* s = scene();
  if (!s) return edited;
  for (const SmartReference<SceneObject>& object : s->selection)
    if (object && (object->flags & SOF_TRANSFORMABLE) && !hasSelectedAncestor(*object, s->selection))
      edited.push_back(object);
  return edited;
}

bool VPToolTransform::TargetScene::isEmpty() {
  Scene* s = scene();
  return !s || s->selection.empty();
}

bool VPToolTransform::TargetScene::isLocked() {
  Scene* s = scene();
  if (!s) return false;
  for (const SmartReference<SceneObject>& object : s->selection)
    if (object && (object->flags & SOF_TRANSFORMABLE) && (object->flags & SOF_LOCKED)) return true;
  return false;
}

void VPToolTransform::TargetScene::getTransform(matrix& r_frame, bool p_worldSpace) {
  Scene* s = scene();
  const size_t count = s ? s->selection.size() : 0;
  if (count == 0) {
    r_frame = lastFrame = matrix::identity();
    return;
  }
  if (count >= 2 || p_worldSpace) {
    uint64_t key = kFnv1OffsetBasis;
    for (const SmartReference<SceneObject>& object : s->selection) {
      const uint64_t uid = object ? object->uid : 0;
      key = fnv1Continue(key, &uid, 8);
    }
    const uint32_t frame = s->timeline.frame;
    key = fnv1Continue(key, &frame, 4);
    SmartReference<VPTool> tool = s->toolSlot.currentTool();
    const int32_t activations = tool ? tool->activationCount : 0;
    key = fnv1Continue(key, &activations, 4);
    const std::vector<SmartReference<SceneObject>> edited = editedObjects();
    const uint64_t placement = placementOf(edited);
    if (key != cachedKey || placement != cachedPlacement) {
      cachedKey = key;
      cachedPlacement = placement;
      cachedFrame = matrix::identity();
      Vector3 low{0, 0, 0}, high{0, 0, 0};
      bool any = false;
      for (const SmartReference<SceneObject>& object : edited) {
        const Vector3 p = row(object->getPivotWorldTransform(), 3);
        if (!any) {
          low = high = p;
          any = true;
          continue;
        }
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      }
      setRow(cachedFrame, 3, (low + high) * 0.5f);
    }
    r_frame = cachedFrame;
    normalizeAxes(r_frame);
    lastFrame = r_frame;
    return;
  }
  r_frame = s->selection[0] ? s->selection[0]->getPivotWorldTransform() : matrix::identity();
  // A scale of 0 collapses an axis: it is rebuilt from the others, so that the gizmo keeps three
  // handles and a frame that can be inverted, and a flattened object can still be moved.
  orthonormalizeFrame(r_frame);
  lastFrame = r_frame;
}

bool VPToolTransform::TargetScene::setTransform(const matrix& p_delta, bool p_relative, bool p_pivotOnly,
                                                bool p_scaleOnly, std::string p_undoLabel) {
  Scene* s = scene();
  if (!s) return false;
  const std::vector<SmartReference<SceneObject>> edited = editedObjects();
  // A relative edit other than a pure scale (the typed transform) is expressed in the gizmo
  // frame, whose axes are unit length and whose origin is the pivot: in world space it is that
  // frame's inverse, the delta, the frame. (Applied to the object's own matrix it would be scaled
  // by the object's scale and turn about the object's origin instead of the pivot.)
  matrix worldDelta = p_delta;
  const bool inFrame = p_relative && !(p_scaleOnly && !p_pivotOnly);
  if (inFrame && !frameDeltaToWorld(p_delta, lastFrame, worldDelta)) {
    logWarning("VPToolTransform::TargetScene::setTransform - the gizmo frame cannot be inverted");
    return false;
  }
  // An edit that every object refuses (not finite, or under a parent space that cannot be
  // inverted) changes nothing: the shared frame stays with the objects and the tool is told.
  bool taken = edited.empty() || isIdentity(worldDelta);
  if (p_pivotOnly) {
    for (const SmartReference<SceneObject>& object : edited) {
      const matrix frame = object->getPivotWorldTransform();
      const matrix moved = applyThen(frame, worldDelta);
      if (!finite(moved)) continue;
      object->movePivotTo(moved);
      taken = true;
    }
  } else if (p_relative && p_scaleOnly) {
    // Each object scales about its own pivot, keeping its position and rotation.
    const float factors[3] = {length(row(p_delta, 0)), length(row(p_delta, 1)), length(row(p_delta, 2))};
    for (const SmartReference<SceneObject>& object : edited) {
      const Vector3 pivot{object->transform.pivot[0], object->transform.pivot[1], object->transform.pivot[2]};
      matrix local = applyThen(translation(pivot), object->getLocalTransform());
      for (int i = 0; i < 3; ++i) {
        Vector3 axis = row(local, i);
        const float size = std::min(1e9f, std::max(-1e9f, length(axis) * factors[i]));
        axis.setLength(size);
        setRow(local, i, axis);
      }
      const matrix scaled = applyThen(translation(pivot * -1.0f), local);
      if (!finite(scaled)) continue;
      object->setLocalTransform(scaled);
      taken = true;
    }
  } else {
    for (const SmartReference<SceneObject>& object : edited) {
      const matrix world = object->getWorldTransform();
      const matrix moved = applyThen(world, worldDelta);
      if (!finite(moved)) {
        logWarning("VPToolTransform::TargetScene::setTransform - the edit of \"%s\" is not finite", object->name.c_str());
        continue;
      }
      // Under a parent space that cannot be inverted the object keeps its place (logged).
      const matrix before = object->getLocalTransform();
      object->setWorldTransform(moved);
      const matrix after = object->getLocalTransform();
      if (std::memcmp(before.m, after.m, sizeof(before.m)) != 0) taken = true;
    }
  }
  if (!taken) return false;
  cachedFrame = p_relative ? applyThen(p_delta, cachedFrame) : applyThen(cachedFrame, p_delta);
  // The objects stand where this edit put them: the moved frame stays theirs.
  cachedPlacement = placementOf(edited);
  if (s->selection.size() == 1 && s->selection[0])
    setPendingActionNameIfNone(p_undoLabel + " " + s->selection[0]->name);
  else
    setPendingActionNameIfNone(p_undoLabel + " Objects");
  return true;
}

}  // namespace orvo
