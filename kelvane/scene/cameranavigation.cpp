// The camera's navigation: orbit and free look, pan, dolly and zoom, framing a box, the move
// and pan speeds from the scene size, focus bookkeeping, the follow target and the navigation
// limits with their draggable handles.
//
// Row k of a matrix below is axis column k of the shared layout (elements 4k .. 4k + 2), row 3
// the translation. The view-axis point at distance d is position - d * Z.
#include <cmath>
#include <limits>

#include "anim/animatedpropertyset.h"
#include "anim/animatedtransform.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr float kDegreesToRadiansF = 0.017453292f;
constexpr float kRadiansToDegreesF = 57.295776f;
// Limit ends closer than this (degrees) count as one spot for the handle drag.
constexpr float kCoincidentLimitDegrees = 1e-3f;

float clampf(float p_value, float p_min, float p_max) { return std::fmin(std::fmax(p_value, p_min), p_max); }

// An orthographic height after a zoom step, held to the range [0.001, p_top]. A height already
// outside it (a huge or tiny object framed) only moves back toward it: clamping it outright
// would turn one step inward into a jump outward, or the other way round.
float zoomedOrthoHeight(float p_height, float p_factor, float p_top) {
  // A height of 0 or below (typed into the Scale box, or set by a plugin) draws as the smallest
  // one and would stay where it is under every zoom: zooming starts from the height drawn.
  const float height = p_height > 0.0f && std::isfinite(p_height) ? p_height : CameraView::heldOrthoHeight(p_height);
  return clampf(p_factor * height, std::fmin(0.001f, height), std::fmax(p_top, height));
}

float dot3f(const float* p_a, const float* p_b) { return p_a[0] * p_b[0] + p_a[1] * p_b[1] + p_a[2] * p_b[2]; }

float length3f(const float* p_a) { return std::sqrt(dot3f(p_a, p_a)); }

// The scene's mesh box when it is valid (max >= min on every axis).
bool sceneBox(Scene* p_scene, float r_min[3], float r_max[3]) {
  if (!p_scene) return false;
  const Bounds box = p_scene->computeMeshBounds();
  r_min[0] = box.minimum.x, r_min[1] = box.minimum.y, r_min[2] = box.minimum.z;
  r_max[0] = box.maximum.x, r_max[1] = box.maximum.y, r_max[2] = box.maximum.z;
  return r_max[0] >= r_min[0] && r_max[1] >= r_min[1] && r_max[2] >= r_min[2];
}

float largestExtent(const float p_min[3], const float p_max[3]) {
  const float l = std::fmax(std::fmax(p_max[0] - p_min[0], p_max[1] - p_min[1]), p_max[2] - p_min[2]);
  return l <= 0.0f ? 1.0f : l;
}

// Where a ray meets a sphere: the near and far points; false when the ray's line passes
// farther than the radius from the centre.
bool intersectRaySphere(const float p_center[3], float p_radius, const float p_origin[3], const float p_direction[3],
                        float r_near[3], float r_far[3]) {
  float v[3] = {p_direction[0], p_direction[1], p_direction[2]};
  const float length = length3f(v);
  if (length > 0.0f)
    for (float& c : v) c /= length;
  const float co[3] = {p_center[0] - p_origin[0], p_center[1] - p_origin[1], p_center[2] - p_origin[2]};
  const float along = dot3f(co, v);
  const float d2 = std::fmax(dot3f(co, co) - along * along, 0.0f);
  if (d2 > p_radius * p_radius) return false;
  const float half = std::sqrt(p_radius * p_radius - d2);
  for (int k = 0; k < 3; ++k) {
    r_near[k] = p_origin[k] + (along - half) * v[k];
    r_far[k] = p_origin[k] + (along + half) * v[k];
  }
  return true;
}

}  // namespace

// ---- Helpers ----

void CameraSceneObject::viewAxisPoint(float p_distance, float r_point[4]) const {
  const float* m = view.cameraMatrix;
  for (int k = 0; k < 3; ++k) r_point[k] = m[12 + k] - p_distance * m[8 + k];
  r_point[3] = m[15] - p_distance * m[11];
}

float CameraSceneObject::distanceAlongView(const float p_point[4]) const {
  const float* m = view.cameraMatrix;
  const float d[3] = {p_point[0] - m[12], p_point[1] - m[13], p_point[2] - m[14]};
  return -dot3f(d, m + 8);
}

// ---- Orbit and free look ----

void CameraSceneObject::orbitPitch(float p_amount) {
  const float factor = orbitStyle ? 1.0f : view.fieldOfView / 55.0f;
  float step[4] = {factor * p_amount, 0.0f, 0.0f, 0.0f};
  if (editingLimits) dragLimits(step);
  clampAngleStep(step);
  orbitAngles[0] += step[0];
  rebuildOrbitTransform();
}

void CameraSceneObject::orbitYaw(float p_amount) {
  const float factor = orbitStyle ? 1.0f : view.fieldOfView / 55.0f;
  float step[4] = {0.0f, factor * p_amount, 0.0f, 0.0f};
  if (editingLimits) {
    wrapYawOffset();
    dragLimits(step);
  }
  clampAngleStep(step);
  orbitAngles[1] += step[1];
  rebuildOrbitTransform();
}

void CameraSceneObject::orbitRoll(float p_amount) {
  const float factor = orbitStyle ? 1.0f : view.fieldOfView / 55.0f;
  orbitAngles[2] += factor * p_amount;
  rebuildOrbitTransform();
}

void CameraSceneObject::rebuildOrbitTransform() {
  const matrix local = transform.getMatrix();
  float pivot[3];
  for (int k = 0; k < 3; ++k) pivot[k] = local.m[12 + k] - (orbitStyle ? orbitDistance * local.m[8 + k] : 0.0f);
  matrix yaw = matrix::identity(), pitch = matrix::identity(), roll = matrix::identity();
  setRotationAboutAxis(yaw, orbitAngles[1], 1);
  setRotationAboutAxis(pitch, orbitAngles[0], 0);
  setRotationAboutAxis(roll, orbitAngles[2], 2);
  // Roll applies first, yaw last.
  matrix m = multiplyMatrix(yaw, multiplyMatrix(pitch, roll));
  for (int k = 0; k < 3; ++k) m.m[12 + k] = pivot[k] + (orbitStyle ? orbitDistance * m.m[8 + k] : 0.0f);
  setLocalTransform(m);
}

void CameraSceneObject::getOrbitCenter(float r_center[4]) {
  const matrix& local = transform.getMatrix();
  for (int k = 0; k < 4; ++k) r_center[k] = local.m[12 + k] - (orbitStyle ? orbitDistance * local.m[8 + k] : 0.0f);
}

// ---- Moving ----

void CameraSceneObject::restrictMove(float r_step[3]) {
  if (!useLimits || !(limits.panAxisLock[0] || limits.panAxisLock[1] || limits.panAxisLock[2])) return;
  const float* m = view.cameraMatrix;
  float world[3];
  for (int k = 0; k < 3; ++k) world[k] = r_step[0] * m[k] + r_step[1] * m[4 + k] + r_step[2] * m[8 + k];
  for (int k = 0; k < 3; ++k)
    if (limits.panAxisLock[k]) world[k] = 0.0f;
  for (int k = 0; k < 3; ++k) r_step[k] = dot3f(world, m + 4 * k);
}

void CameraSceneObject::panHorizontal(float p_amount) {
  float step[3] = {panSpeed * p_amount, 0.0f, 0.0f};
  restrictMove(step);
  matrix m = transform.getMatrix();
  translateMatrix(m, step[0], step[1], step[2]);
  setLocalTransform(m);
}

void CameraSceneObject::panVertical(float p_amount) {
  float step[3] = {0.0f, panSpeed * p_amount, 0.0f};
  restrictMove(step);
  matrix m = transform.getMatrix();
  translateMatrix(m, step[0], step[1], step[2]);
  setLocalTransform(m);
}

void CameraSceneObject::moveLocal(const float p_vector[3]) {
  const float speed = updateMoveSpeed();
  matrix m = transform.getMatrix();
  translateMatrix(m, speed * p_vector[0], speed * p_vector[1], speed * p_vector[2]);
  setLocalTransform(m);
}

void CameraSceneObject::dolly(float p_amount) {
  if (view.projection == PROJECTION_PERSPECTIVE) {
    matrix m = transform.getMatrix();
    if (orbitStyle) {
      const float r = orbitDistance;
      float center[3];
      for (int k = 0; k < 3; ++k) center[k] = m.m[12 + k] - r * m.m[8 + k];
      orbitDistance = limitedOrbitDistance(
          std::fmax((1.0f + 0.05f * p_amount) * r, (p_amount > 0.0f ? 0.001f * p_amount : 0.0f) + 1e-8f));
      for (int k = 0; k < 3; ++k) m.m[12 + k] = center[k] + orbitDistance * m.m[8 + k];
    } else {
      float step[3] = {0.0f, 0.0f, computePanVelocity(true) * p_amount};
      restrictMove(step);
      translateMatrix(m, step[0], step[1], step[2]);
    }
    setLocalTransform(m);
  }
  if (view.projection == PROJECTION_ORTHOGRAPHIC) {
    view.orthoHeight = zoomedOrthoHeight(view.orthoHeight, 1.0f + 0.05f * p_amount, 10000.0f);
    focalLength = 24.0f / (2.0f * std::tan(view.fieldOfView * 0.5f * kDegreesToRadiansF));
  }
}

float CameraSceneObject::zoomLens(float p_amount) {
  float t = 0.0f;
  if (view.projection != PROJECTION_PERSPECTIVE) {
    view.orthoHeight = zoomedOrthoHeight(view.orthoHeight, 1.0f + 0.05f * p_amount, 100000.0f);
    t = std::tan(view.fieldOfView * 0.5f * kDegreesToRadiansF);
  } else {
    view.fieldOfView = clampf((1.0f - p_amount) * view.fieldOfView, 0.1f, 150.0f);
    t = std::tan(view.fieldOfView * 0.5f * kDegreesToRadiansF);
  }
  focalLength = 24.0f / (2.0f * t);
  return 2.0f * t;
}

float CameraSceneObject::updateMoveSpeed() {
  float lo[3], hi[3];
  if (autoMoveSpeed && sceneBox(scene, lo, hi)) moveSpeed = 0.2f * largestExtent(lo, hi);
  return moveSpeed;
}

float CameraSceneObject::computePanVelocity(bool p_useScene) {
  float lo[3], hi[3];
  if (!p_useScene || !sceneBox(scene, lo, hi)) return panSpeed;
  if (view.projection == PROJECTION_ORTHOGRAPHIC) return 0.004f * panSpeed * 2.0f * view.orthoHeight;
  const float l = largestExtent(lo, hi);
  const float* m = view.cameraMatrix;
  const float d[3] = {m[12] - (lo[0] + hi[0]) * 0.5f, m[13] - (lo[1] + hi[1]) * 0.5f, m[14] - (lo[2] + hi[2]) * 0.5f};
  const float distance = std::fabs(dot3f(d, m + 8));
  return 0.004f * panSpeed * (view.fieldOfView / 45.0f) * (distance + l);
}

// ---- Framing ----

bool CameraSceneObject::frameBounds(const float p_box[6], float p_aspect) {
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(p_box[k])) return false;
  matrix w = getWorldTransform();
  // The diagonal and the centre in double: a box of finite corners near the float range (a mesh
  // of vertices about 1e38 apart) has a float diagonal of infinity, which put the camera at NaN.
  double diagonalSquared = 0.0;
  float c[3];
  for (int k = 0; k < 3; ++k) {
    const double extent = double(p_box[3 + k]) - double(p_box[k]);
    diagonalSquared += extent * extent;
    c[k] = float((double(p_box[k]) + double(p_box[3 + k])) * 0.5);
  }
  const float s = float(std::sqrt(diagonalSquared));
  if (!std::isfinite(s)) return false;
  // A frame narrower than it is high holds the box across its width.
  const bool narrow = p_aspect > 0.0f && p_aspect < 1.0f;
  // Under a scaled parent the camera's Z row is as long as the parent's scale, while the orbit
  // distance is measured in the camera's own (unscaled) frame: the box is framed from a world
  // distance, which is that many of the parent's units.
  const float zLength = std::sqrt(w.m[8] * w.m[8] + w.m[9] * w.m[9] + w.m[10] * w.m[10]);
  const float unit = zLength > 1e-20f && std::isfinite(zLength) ? zLength : 1.0f;
  float d = 0.0f;  // world distance from the box centre
  float height = view.orthoHeight;
  float orbit = orbitDistance;
  if (s > 0.0f && view.projection != PROJECTION_PERSPECTIVE) {
    height = narrow ? s / p_aspect : s;
    d = s;
    orbit = d / unit;
  } else if (s > 0.0f) {
    // The field of view the view is drawn with: one read from a file as 0 or NaN would put
    // the camera at an infinite distance.
    float half = CameraView::heldFieldOfView(view.fieldOfView) * 0.5f * kDegreesToRadiansF;
    if (narrow) half = std::atan(std::tan(half) * p_aspect);
    d = 0.5f * s / std::sin(half);
    orbit = d / unit;
  } else {
    // A single point keeps the lens and the orbit distance (an orthographic view of height 0
    // would show nothing).
    d = orbit * unit;
    if (d <= 0.0f) {
      const float away[3] = {w.m[12] - c[0], w.m[13] - c[1], w.m[14] - c[2]};
      d = length3f(away);
      orbit = d / unit;
    }
  }
  // A box too large to be seen whole from any place in the float range leaves the camera as it
  // was: its position, distance and view height would be infinite.
  float position[3];
  for (int k = 0; k < 3; ++k) position[k] = c[k] + d * w.m[8 + k] / unit;
  for (float value : {position[0], position[1], position[2], d, orbit})
    if (!std::isfinite(value)) return false;
  if (height != view.orthoHeight && !std::isfinite(height)) return false;
  view.orthoHeight = height;
  orbitDistance = orbit;
  for (int k = 0; k < 3; ++k) w.m[12 + k] = position[k];
  matrix space = matrix::identity();
  bool relative = false;
  if (isAnimationDriven()) {
    space = getAnimatedWorldTransform();
    relative = true;
  } else if (parent) {
    space = parent->getWorldTransform();
    relative = true;
  }
  if (relative) {
    if (!invertMatrix(space)) return false;
    w = applyThen(w, space);
  }
  setLocalTransform(w);
  return true;
}

void CameraSceneObject::fieldOfViewChanged() {
  // A field of view set from outside the lens range would give no tangent.
  if (!std::isfinite(view.fieldOfView)) view.fieldOfView = previousFieldOfView > 0.0f ? previousFieldOfView : 45.0f;
  view.fieldOfView = clampf(view.fieldOfView, 0.1f, 150.0f);
  focalLength = 24.0f / (2.0f * std::tan(view.fieldOfView * 0.5f * kDegreesToRadiansF));
  if (keepFramingOnFovChange && previousFieldOfView > 0.0f) {
    const float d = orbitStyle ? orbitDistance : distanceAlongView(focusPoint);
    const float n = std::tan(previousFieldOfView * 0.5f * 3.14159f / 180.0f) * d /
                    std::tan(view.fieldOfView * 0.5f * 3.14159f / 180.0f);
    matrix m = transform.getMatrix();
    if (orbitStyle) {
      float center[3];
      for (int k = 0; k < 3; ++k) center[k] = m.m[12 + k] - orbitDistance * m.m[8 + k];
      orbitDistance = limitedOrbitDistance(std::fmax(1e-8f, n));
      for (int k = 0; k < 3; ++k) m.m[12 + k] = center[k] + orbitDistance * m.m[8 + k];
    } else {
      float step[3] = {0.0f, 0.0f, n - d};
      restrictMove(step);
      translateMatrix(m, step[0], step[1], step[2]);
    }
    setLocalTransform(m);
    transformChanged();
  }
  previousFieldOfView = view.fieldOfView;
}

// ---- Focus ----

void CameraSceneObject::setFocusPoint(const float p_point[4]) {
  for (int k = 0; k < 4; ++k) focusPoint[k] = p_point[k];
  const float d = distanceAlongView(focusPoint);
  focusDistance = d;
  stickyFocusDistance = d;
  if (stickyFocus) viewAxisPoint(d, focusPoint);
}

void CameraSceneObject::focusPointFromDistance() { viewAxisPoint(focusDistance, focusPoint); }

void CameraSceneObject::focusPointFromStickyDistance() { viewAxisPoint(stickyFocusDistance, focusPoint); }

void CameraSceneObject::focusDistanceFromPoint() { focusDistance = distanceAlongView(focusPoint); }

void CameraSceneObject::stickyDistanceFromPoint() { stickyFocusDistance = distanceAlongView(focusPoint); }

// ---- Follow target ----

void CameraSceneObject::setLookAtTarget(SceneObject* p_target, bool p_snap) {
  if (p_target == this) p_target = nullptr;
  AnimatedProperty* rotations[3] = {nullptr, nullptr, nullptr};
  if (AnimatedPropertySet* set = getPropertySet()) {
    const char* names[3] = {"Rotation X", "Rotation Y", "Rotation Z"};
    for (int k = 0; k < 3; ++k) rotations[k] = set->findAnimatedProperty(names[k], nullptr, true);
  }
  lookAtTarget = p_target;
  if (p_target) {
    lookAtID = p_target->uid;
    if (p_snap) {
      const matrix world = p_target->getWorldTransform();
      for (int k = 0; k < 4; ++k) lookAtPoint[k] = world.m[12 + k];
    }
  } else {
    lookAtID = 0;
  }
  // The aim drives the rotation: keying leaves it alone while a target is set.
  for (AnimatedProperty* property : rotations)
    if (property) property->locked = p_target ? 1 : 0;
}

void CameraSceneObject::updateLookAt() {
  // A target that left the scene is looked up again by its uid (an undo step may have made it
  // anew); none found clears the link.
  if (lookAtTarget && scene && !scene->containsObject(lookAtTarget.get())) lookAtTarget = nullptr;
  if (lookAtID && !lookAtTarget) {
    SceneObject* found = scene ? scene->findObjectById(lookAtID) : nullptr;
    if (found) {
      setLookAtTarget(found, true);
      found->setCameraTarget = true;
    } else {
      lookAtID = 0;
    }
  }
  if (!lookAtTarget || !lookEnbl) return;
  float aim[4];
  const matrix world = lookAtTarget->getWorldTransform();
  for (int k = 0; k < 4; ++k) aim[k] = world.m[12 + k];
  Bounds box;
  if (lookAtTarget->getTypeCode() == fourCC("MSHO") && lookAtTarget->getBounds(box)) {
    aim[0] = (box.minimum.x + box.maximum.x) * 0.5f;
    aim[1] = (box.minimum.y + box.maximum.y) * 0.5f;
    aim[2] = (box.minimum.z + box.maximum.z) * 0.5f;
    aim[3] = 1.0f;
  }
  if (lookLag > 1.0f) {
    const float f = 1.0f / lookLag;
    for (int k = 0; k < 4; ++k) aim[k] = aim[k] * f + (1.0f - f) * lookAtPoint[k];
  }
  matrix m = transform.getMatrix();
  aimTransformAt(m, aim);
  setLocalTransform(m);
  for (int k = 0; k < 4; ++k) lookAtPoint[k] = aim[k];
}

// ---- Limits ----

void CameraSceneObject::clampAngleStep(float r_step[4]) { limitAngleStep(orbitAngles, r_step); }

float CameraSceneObject::limitedOrbitDistance(float p_distance) const {
  // The distance the clamped step lands on, taken directly so that a tiny distance is not lost
  // in the sum of the old distance and the step.
  if (!useLimits) return p_distance;
  // A distance limit below zero (typed into its box, or given by a plugin) is zero: a negative
  // distance would put the orbit centre behind the camera and turn the view around.
  if (limits.limNear) p_distance = std::fmax(p_distance, std::fmax(limits.limMinR, 0.0f));
  if (limits.limFar) p_distance = std::fmin(p_distance, std::fmax(limits.limMaxR, 0.0f));
  return p_distance;
}

void CameraSceneObject::clampOrbitDistanceStep(float& r_step) {
  if (!useLimits) return;
  const float t = orbitDistance + r_step;
  float u = t;
  if (limits.limNear) u = std::fmax(u, std::fmax(limits.limMinR, 0.0f));
  if (limits.limFar) u = std::fmin(u, std::fmax(limits.limMaxR, 0.0f));
  r_step += u - t;
}

void CameraSceneObject::applyPanLimitMode() {
  const bool locked = limPanM == 1, yOnly = limPanM == 2;
  limits.panAxisLock[0] = locked || yOnly;
  limits.panAxisLock[1] = locked;
  limits.panAxisLock[2] = locked || yOnly;
}

void CameraSceneObject::enforceMinimumLimits() {
  limits.limMaxR = std::fmax(limits.limMaxR, limits.limMinR);
  if (limits.limNear && orbitDistance < limits.limMinR) dolly(orbitDistance - limits.limMinR);
  for (int k = 0; k < 3; ++k) limits.limMaxA[k] = std::fmax(limits.limMaxA[k], limits.limMinA[k]);
}

void CameraSceneObject::enforceMaximumLimits() {
  limits.limMinR = std::fmin(limits.limMinR, limits.limMaxR);
  if (limits.limFar && orbitDistance > limits.limMaxR) dolly(orbitDistance - limits.limMaxR);
  for (int k = 0; k < 3; ++k) limits.limMinA[k] = std::fmin(limits.limMinA[k], limits.limMaxA[k]);
}

void CameraSceneObject::centerYawRange() {
  const float center = (limits.limMinA[1] + limits.limMaxA[1]) * 0.5f + limits.limOffA[1];
  const float shift = center - limits.limOffA[1];
  limits.limOffA[1] = center;
  limits.limMinA[1] -= shift;
  limits.limMaxA[1] -= shift;
}

void CameraSceneObject::wrapYawOffset() {
  if (limits.limOffA[1] > 180.0f) limits.limOffA[1] -= 360.0f;
  else if (limits.limOffA[1] < -180.0f) limits.limOffA[1] += 360.0f;
}

bool CameraSceneObject::isNearMinimumLimit(int p_axis) const {
  if (p_axis < 0 || p_axis > 2) return false;
  return std::fabs(orbitAngles[p_axis] - limits.limOffA[p_axis] - limits.limMinA[p_axis]) < 10.0f;
}

bool CameraSceneObject::isNearMaximumLimit(int p_axis) const {
  if (p_axis < 0 || p_axis > 2) return false;
  const float e = orbitAngles[p_axis] - limits.limOffA[p_axis];
  const float toMax = std::fabs(limits.limMaxA[p_axis] - e);
  return toMax < 10.0f && toMax < std::fabs(e - limits.limMinA[p_axis]);
}

bool CameraSceneObject::isWellInsideLimits() const {
  if (!limits.limAng[0] && !limits.limAng[1]) return false;
  for (int k = 0; k < 2; ++k) {
    if (!limits.limAng[k]) continue;
    const float e = orbitAngles[k] - limits.limOffA[k];
    const float lo = limits.limMinA[k], hi = limits.limMaxA[k];
    const float fromMiddle = std::fmin(std::fabs(e - (lo + hi) * 0.5f), 360.0f);
    if (!(fromMiddle < (hi - lo) * 0.25f)) return false;
    if (isNearMinimumLimit(k) || isNearMaximumLimit(k)) return false;
  }
  return true;
}

void CameraSceneObject::dragLimits(float r_step[4]) {
  r_step[0] = clampf(orbitAngles[0] + r_step[0], -90.0f, 90.0f) - orbitAngles[0];
  const int h = activeLimitHandle;
  for (int k = 0; k < 2; ++k) {
    if (!limits.limAng[k]) continue;
    bool moveMin = false, moveMax = false;
    if (k == 0) {
      moveMin = h == 2 || (h == 1 && symmetricLimitDrag);
      moveMax = h == 3 || (h == 1 && symmetricLimitDrag);
    } else {
      moveMin = h == 4;
      moveMax = h == 5;
    }
    const bool bothEnds = k == 0 && h == 1 && symmetricLimitDrag;
    if (moveMin || moveMax) {
      const float a = limits.limOffA[k] + limits.limMinA[k];
      const float b = limits.limOffA[k] + limits.limMaxA[k];
      if (bothEnds) {
        // Both pitch ends travel together.
        float step = r_step[k];
        if (a + step < -90.0f) step = -90.0f - a;
        if (b + step > 90.0f) step = 90.0f - b;
        limits.limMinA[k] += step;
        limits.limMaxA[k] += step;
        r_step[k] = step;
      } else {
        const int passes = symmetricLimitDrag ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
          // The second pass moves the opposite end the opposite way.
          const bool second = pass == 1;
          bool minimum = second ? !moveMin : moveMin;
          float step = second ? -r_step[k] : r_step[k];
          if (limitHandleJustPressed && passes == 1 &&
              limits.limMaxA[k] - limits.limMinA[k] <= kCoincidentLimitDegrees && (minimum ? step > 0.0f : step < 0.0f)) {
            // The press found both ends on one spot, where the pick finds only one of their
            // handles: a first move past the other end takes that end instead, and its handle
            // becomes the held one. Later in the drag the held end stops at the other as usual.
            minimum = !minimum;
            activeLimitHandle = k == 0 ? (minimum ? 2 : 3) : (minimum ? 4 : 5);
          }
          if (minimum) {
            if (k == 0 && a + step < -90.0f) step = -90.0f - a;
            if (k == 1 && limits.limMinA[1] + step < -180.0f) step = -180.0f - limits.limMinA[1];
            if (a + step > b) step = b - a;
            limits.limMinA[k] += step;
          } else {
            if (k == 0 && b + step > 90.0f) step = 90.0f - b;
            if (k == 1 && limits.limMaxA[1] + step > 180.0f) step = 180.0f - limits.limMaxA[1];
            if (b + step < a) step = a - b;
            limits.limMaxA[k] += step;
          }
          r_step[k] = second ? -step : step;
        }
      }
      if (r_step[k] != 0.0f) limitHandleJustPressed = false;
      if (k == 1) centerYawRange();
    } else if (k == 1 && h == 1 && !symmetricLimitDrag) {
      limits.limOffA[1] += r_step[1];
      if (limits.limOffA[1] > 180.0f) {
        limits.limOffA[1] -= 360.0f;
        orbitAngles[1] -= 360.0f;
      } else if (limits.limOffA[1] < -180.0f) {
        limits.limOffA[1] += 360.0f;
        orbitAngles[1] += 360.0f;
      }
    }
  }
}

float CameraSceneObject::limitHandleSphereRadius() const {
  if (!orbitStyle || orbitDistance <= 0.0f) return -1.0f;
  return std::fmax(0.175f, view.fieldOfView * 0.25f / 45.0f * orbitDistance) *
         std::fmax(1.0f, limits.limMinR / orbitDistance);
}

void CameraSceneObject::limitHandleOffset(int p_handle, float r_offset[4]) const {
  r_offset[0] = r_offset[1] = r_offset[2] = r_offset[3] = 0.0f;
  if (p_handle == 0) return;
  float pitch = 0.0f, pitchOffset = 0.0f, yaw = 0.0f, yawOffset = 0.0f;
  if (p_handle >= 1 && p_handle <= 5) {
    if (limits.limAng[0]) {
      pitch = (limits.limMinA[0] + limits.limMaxA[0]) * 0.5f;
      pitchOffset = limits.limOffA[0];
    }
    if (limits.limAng[1]) {
      yaw = (limits.limMinA[1] + limits.limMaxA[1]) * 0.5f;
      yawOffset = limits.limOffA[1];
    }
    if (p_handle == 2) pitch = limits.limMinA[0];
    if (p_handle == 3) pitch = limits.limMaxA[0];
    if (p_handle == 4) yaw = limits.limMinA[1];
    if (p_handle == 5) yaw = limits.limMaxA[1];
  }
  const float r = limitHandleSphereRadius();
  const float a = -(pitch + pitchOffset) * kDegreesToRadiansF;
  const float b = (yaw + yawOffset) * kDegreesToRadiansF;
  r_offset[0] = std::sin(b) * std::cos(a) * r;
  r_offset[1] = std::sin(a) * r;
  r_offset[2] = std::cos(a) * std::cos(b) * r;
}

float CameraSceneObject::limitHandlePickRadius(int p_handle) const {
  float r = orbitDistance * 0.008f * view.fieldOfView / 45.0f;
  if (p_handle == 1) r *= 0.99f;
  else if (p_handle == 3) r *= 1.02f;
  else if (p_handle == 5) r *= 1.01f;
  return r;
}

int CameraSceneObject::pickLimitHandle(const float p_origin[3], const float p_direction[3]) {
  const float length = length3f(p_direction);
  if (!(length > 0.0f)) return 0;
  const float unit[3] = {p_direction[0] / length, p_direction[1] / length, p_direction[2] / length};
  float center[4];
  getOrbitCenter(center);
  int best = 0;
  float bestW = std::numeric_limits<float>::infinity();
  for (int h = 1; h <= 5; ++h) {
    float offset[4];
    limitHandleOffset(h, offset);
    const float q[3] = {center[0] + offset[0] - p_origin[0], center[1] + offset[1] - p_origin[1],
                        center[2] + offset[2] - p_origin[2]};
    const float r = limitHandlePickRadius(h);
    const float w = length * dot3f(q, p_direction) - r;
    const float cross[3] = {q[1] * unit[2] - q[2] * unit[1], q[2] * unit[0] - q[0] * unit[2],
                            q[0] * unit[1] - q[1] * unit[0]};
    if (length3f(cross) <= r && w < bestW) {
      bestW = w;
      best = h;
    }
  }
  return best;
}

bool CameraSceneObject::isLimitHandleHighlighted(int p_handle) const {
  if (p_handle == hoveredLimitHandle) return true;
  if (!symmetricLimitDrag) return false;
  const int h = hoveredLimitHandle;
  return (h == 2 && p_handle == 3) || (h == 3 && p_handle == 2) || (h == 4 && p_handle == 5) ||
         (h == 5 && p_handle == 4);
}

void CameraSceneObject::dragLimitHandle(const matrix& p_viewCamera, const float p_previousOrigin[3],
                                        const float p_previousDirection[3], const float p_origin[3],
                                        const float p_direction[3]) {
  float c[4], e[4];
  getOrbitCenter(c);
  limitHandleOffset(activeLimitHandle, e);
  const float r = limitHandleSphereRadius();
  float nearPoint[3], farPoint[3];
  const bool hit = r >= 0.0f && intersectRaySphere(c, r, p_origin, p_direction, nearPoint, farPoint);
  const float oc[3] = {p_origin[0] - c[0], p_origin[1] - c[1], p_origin[2] - c[2]};
  const float* point = dot3f(oc, e) < 0.0f ? farPoint : nearPoint;

  float yawStep = 0.0f;
  bool haveYaw = false;
  float x = 0.0f, z = 0.0f;
  if (std::fabs(p_viewCamera.m[9]) > 0.15f) {
    // Looking steeply up or down: the horizontal plane at the handle's height.
    const float height = c[1] + e[1];
    if (std::fabs(p_direction[1]) > 0.0f) {
      const float t = (height - p_origin[1]) / p_direction[1];
      x = p_origin[0] + t * p_direction[0] - c[0];
      z = p_origin[2] + t * p_direction[2] - c[2];
      haveYaw = true;
    }
  } else if (hit) {
    x = point[0] - c[0];
    z = point[2] - c[2];
    haveYaw = true;
  }
  if (haveYaw) {
    yawStep = (std::atan2(x, z) - std::atan2(e[0], e[2])) * kRadiansToDegreesF;
    while (yawStep > 180.0f) yawStep -= 360.0f;
    while (yawStep < -180.0f) yawStep += 360.0f;
  }

  float pitchStep = 0.0f;
  if (hit && r > 0.0f) {
    pitchStep = -kRadiansToDegreesF * std::asin(clampf((point[1] - c[1]) / r, -1.0f, 1.0f)) +
                kRadiansToDegreesF * std::asin(clampf(e[1] / r, -1.0f, 1.0f));
  } else {
    matrix inverse = p_viewCamera;
    if (invertAffineMatrix(inverse)) {
      auto viewY = [&](const float* p_v, bool p_normalise) {
        float v[3] = {p_v[0], p_v[1], p_v[2]};
        const float l = length3f(v);
        if (p_normalise && l > 0.0f)
          for (float& a : v) a /= l;
        return inverse.m[1] * v[0] + inverse.m[5] * v[1] + inverse.m[9] * v[2];
      };
      float difference = viewY(p_direction, true) - viewY(p_previousDirection, true);
      if (difference == 0.0f) {
        auto originY = [&](const float* p_o) {
          return inverse.m[1] * p_o[0] + inverse.m[5] * p_o[1] + inverse.m[9] * p_o[2] + inverse.m[13];
        };
        difference = originY(p_origin) - originY(p_previousOrigin);
      }
      pitchStep = -300.0f * difference;
    }
  }
  float step[4] = {pitchStep, yawStep, 0.0f, 0.0f};
  dragLimits(step);
}

}  // namespace orvo
