// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/brushsymmetrysettings.h"

#include <cmath>

#include "mesh/meshhash.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

SymmetryAttachmentSource& symmetryAttachmentSource() {
  static SymmetryAttachmentSource s_source;
  return s_source;
}

void setSymmetryScene(Scene* p_scene) {
  if (!p_scene) {
    symmetryAttachmentSource().objectWorldTransform = Function<bool(uint64_t, matrix&)>();
    return;
  }
  symmetryAttachmentSource().objectWorldTransform = [p_scene](uint64_t p_id, matrix& r_world) {
    SceneObject* object = p_id ? p_scene->findObjectById(p_id) : nullptr;
    if (!object) return false;
    r_world = object->getWorldTransform();
    return true;
  };
}

namespace {

// The matrix a plane's current values give, without touching the plane.
matrix currentMatrix(const XForm& p_plane) {
  XForm copy = p_plane;
  return copy.getMatrix();
}

void identityPlane(XForm& r_plane) {
  r_plane = XForm();
  r_plane.getMatrix();
}

// Angles into -360..360 by whole turns.
void wrapAngles(float* r_degrees) {
  for (int i = 0; i < 3; ++i) {
    float& a = r_degrees[i];
    if (!std::isfinite(a)) continue;
    if (std::fabs(a) > 360.0f * 1000.0f) a = std::fmod(a, 360.0f);
    while (a > 360.0f) a -= 360.0f;
    while (a < -360.0f) a += 360.0f;
  }
}

uint64_t hashPlane(const XForm& p_plane, uint64_t p_hash) {
  uint64_t h = fnv1Hash(p_plane.translation, 12, p_hash);
  h = fnv1Hash(p_plane.rotation, 12, h);
  h = fnv1Hash(p_plane.scale, 12, h);
  h = fnv1Hash(p_plane.pivot, 12, h);
  const matrix m = currentMatrix(p_plane);
  return fnv1Hash(m.m, sizeof(m.m), h);
}

// Whether a frame's 3x3 part keeps angles (a rotation, possibly mirrored, times one scale): a
// plane's normal then goes through it as any direction does, and a reflection or rotation in the
// frame is one in the world. Scaling by different amounts along its axes, or shearing, does not.
bool keepsAngles(const matrix& p_m) {
  float column[3][3];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) column[c][r] = p_m.m[4 * c + r];
  auto dot3 = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const float l0 = dot3(column[0], column[0]), l1 = dot3(column[1], column[1]), l2 = dot3(column[2], column[2]);
  const float largest = std::fmax(l0, std::fmax(l1, l2));
  if (!(largest > 0.0f) || !std::isfinite(largest)) return true;
  const float tolerance = 1e-5f * largest;
  return std::fabs(l0 - l1) <= tolerance && std::fabs(l1 - l2) <= tolerance &&
         std::fabs(dot3(column[0], column[1])) <= tolerance && std::fabs(dot3(column[1], column[2])) <= tolerance &&
         std::fabs(dot3(column[0], column[2])) <= tolerance;
}

}  // namespace

BrushSymmetrySettings::BrushSymmetrySettings() {
  mode = SYMMETRY_RADIAL;
  resetPlane();
  mode = SYMMETRY_MIRROR;
  resetPlane();
}

int32_t BrushSymmetrySettings::copyCount() const {
  if (!enabled) return 1;
  if (mode != SYMMETRY_RADIAL) return 2;
  return count > 1 ? count : 1;
}

matrix BrushSymmetrySettings::planeMatrix() const {
  const bool radial = mode == SYMMETRY_RADIAL;
  switch (radial ? radialAxis : mirrorAxis) {
    case AXIS_X: return matrix::identity();
    case AXIS_Y: return {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    case AXIS_Z: return {{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}};
    default: return currentMatrix(radial ? radialPlane : mirrorPlane);
  }
}

Vector3 BrushSymmetrySettings::axisColumn() const {
  const matrix m = planeMatrix();
  return Vector3{m.m[0], m.m[1], m.m[2]};
}

matrix BrushSymmetrySettings::attachmentFrame() const {
  const int32_t preset = mode == SYMMETRY_RADIAL ? radialAxis : mirrorAxis;
  if (preset >= AXIS_X && preset <= AXIS_Z) return matrix::identity();
  const SymmetryAttachmentSource& source = symmetryAttachmentSource();
  matrix frame = matrix::identity();
  if (attachment == ATTACH_OBJECT && objectId != 0) {
    if (!source.objectWorldTransform.empty() && source.objectWorldTransform(objectId, frame)) return frame;
  } else if (attachment == ATTACH_PROJECT_BOUNDS) {
    Vector3 position{0.0f, 0.0f, 0.0f};
    if (!source.projectBoundsPosition.empty() && source.projectBoundsPosition(position)) {
      translateMatrix(frame, position.x, position.y, position.z);
      return frame;
    }
  }
  return matrix::identity();
}

Vector3 BrushSymmetrySettings::axis() const {
  matrix frame = attachmentFrame();
  const Vector3 column = axisColumn();
  // A mirror plane's normal in a frame that does not keep angles (an object scaled unevenly)
  // goes through the frame's inverse transpose, so the world plane is the frame's plane.
  if (mode != SYMMETRY_RADIAL && !keepsAngles(frame)) {
    matrix inverse = frame;
    if (invertAffineMatrix(inverse))
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) frame.m[4 * c + r] = inverse.m[4 * r + c];
  }
  Vector3 a{frame.m[0] * column.x + frame.m[4] * column.y + frame.m[8] * column.z,
            frame.m[1] * column.x + frame.m[5] * column.y + frame.m[9] * column.z,
            frame.m[2] * column.x + frame.m[6] * column.y + frame.m[10] * column.z};
  const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  if (length > 0.0f && std::isfinite(length)) a = Vector3{a.x / length, a.y / length, a.z / length};
  return a;
}

void BrushSymmetrySettings::pivot(float r_xyzw[4]) const {
  r_xyzw[0] = r_xyzw[1] = r_xyzw[2] = r_xyzw[3] = 0.0f;
  const int32_t preset = mode == SYMMETRY_RADIAL ? radialAxis : mirrorAxis;
  if (preset >= AXIS_X && preset <= AXIS_Z) return;
  const matrix frame = attachmentFrame();
  const float* t = (mode == SYMMETRY_RADIAL ? radialPlane : mirrorPlane).translation;
  for (int r = 0; r < 4; ++r)
    r_xyzw[r] = frame.m[r] * t[0] + frame.m[4 + r] * t[1] + frame.m[8 + r] * t[2] + frame.m[12 + r];
}

matrix BrushSymmetrySettings::copyTransform(int32_t p_index) const {
  matrix m = matrix::identity();
  if (p_index <= 0) return m;
  const matrix frame = attachmentFrame();
  if (!keepsAngles(frame)) {
    // Attached to an object scaled unevenly: the reflection or rotation is made in the object's
    // own space and seen through its transform, so a copy lands on the point that is symmetric on
    // the object (and its footprint is that of the symmetric place), as it does unscaled.
    matrix inverse = frame;
    if (invertAffineMatrix(inverse)) {
      BrushSymmetrySettings local = *this;
      local.attachment = ATTACH_NONE;
      return multiplyMatrix(frame, multiplyMatrix(local.copyTransform(p_index), inverse));
    }
  }
  float p[4];
  pivot(p);
  const Vector3 a = axis();
  if (mode != SYMMETRY_RADIAL) {
    translateMatrix(m, p[0], p[1], p[2]);
    const float n[3] = {a.x, a.y, a.z};
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) m.m[4 * c + r] = (r == c ? 1.0f : 0.0f) - 2.0f * n[r] * n[c];
    translateMatrix(m, -p[0], -p[1], -p[2]);
    return m;
  }
  if (count > 1 && a.x * a.x + a.y * a.y + a.z * a.z > 0.001f) {
    translateMatrix(m, p[0], p[1], p[2]);
    rotateMatrix(m, float(p_index) * 360.0f / float(count), a);
    translateMatrix(m, -p[0], -p[1], -p[2]);
  }
  return m;
}

void BrushSymmetrySettings::resetPlane() {
  XForm& plane = mode == SYMMETRY_RADIAL ? radialPlane : mirrorPlane;
  identityPlane(plane);
  if (mode == SYMMETRY_RADIAL) {
    plane.rotation[2] = 90.0f;
    plane.getMatrix();
  }
}

void BrushSymmetrySettings::validate() {
  if (count <= 0) count = 1;
  if (count > 16) count = 16;
  wrapAngles(mirrorPlane.rotation);
  wrapAngles(radialPlane.rotation);
  mirrorPlane.getMatrix();
  radialPlane.getMatrix();
}

uint64_t BrushSymmetrySettings::hash() const {
  uint64_t h = fnv1Hash(&enabled, 1);
  h = fnv1Hash(&mode, 4, h);
  h = fnv1Hash(&attachment, 4, h);
  h = fnv1Hash(&objectId, 8, h);
  h = fnv1Hash(&count, 4, h);
  h = fnv1Hash(&mirrorAxis, 4, h);
  h = fnv1Hash(&radialAxis, 4, h);
  h = hashPlane(mirrorPlane, h);
  return hashPlane(radialPlane, h);
}

}  // namespace orvo
