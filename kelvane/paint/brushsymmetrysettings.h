// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushSymmetrySettings: mirror or radial symmetry of a brush and the geometry made from it:
// how many copies of a stroke paint and each copy's transform, the world axis and pivot that
// the symmetry tool and its overlay show.
//
// The active preset and plane are the radial ones in Radial mode, the mirror ones otherwise.
// Presets X, Y and Z are fixed frames at the world origin; Custom uses the plane's XForm,
// expressed in the attachment frame (an object's world transform, or the project's mesh-bounds
// position) where the symmetry is attached. Matrices are column-major (core/matrix.h).
#pragma once

#include <cstdint>

#include "core/function.h"
#include "core/matrix.h"
#include "scene/xform.h"

namespace orvo {

class Scene;

enum SymmetryMode : int32_t { SYMMETRY_MIRROR = 0, SYMMETRY_RADIAL = 1 };
enum SymmetryAttachment : int32_t { ATTACH_NONE = 0, ATTACH_PROJECT_BOUNDS = 1, ATTACH_OBJECT = 2 };
enum SymmetryAxisPreset : int32_t { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2, AXIS_CUSTOM = 3 };

// Where attachment frames come from. The editor points objectWorldTransform at its scene
// (setSymmetryScene) and projectBoundsPosition at the current texture project; either may be
// empty, and a lookup that fails gives the identity frame.
struct SymmetryAttachmentSource {
  Function<bool(uint64_t, matrix&)> objectWorldTransform;
  Function<bool(Vector3&)> projectBoundsPosition;
};
SymmetryAttachmentSource& symmetryAttachmentSource();
// Objects are looked up by id from this scene's root (null: no object is ever found).
void setSymmetryScene(Scene* p_scene);

struct BrushSymmetrySettings {
  BrushSymmetrySettings();

  uint8_t enabled = 0;
  int32_t mode = SYMMETRY_MIRROR;
  int32_t attachment = ATTACH_NONE;
  uint64_t objectId = 0;
  int32_t count = 2;  // radial copies, 1..16
  int32_t mirrorAxis = AXIS_X;
  int32_t radialAxis = AXIS_Y;
  XForm mirrorPlane;  // identity
  XForm radialPlane;  // identity turned 90 degrees about Z

  // 1 when off, 2 mirrored, count radially (when above 1).
  int32_t copyCount() const;
  // The transform of stroke copy i; copy 0 (and anything at or below it) is the identity.
  matrix copyTransform(int32_t p_index) const;
  // The active preset's frame, and its first column.
  matrix planeMatrix() const;
  Vector3 axisColumn() const;
  matrix attachmentFrame() const;
  // The world axis (normalised; a zero vector stays zero) and pivot (w 1 for a Custom preset,
  // all 0 otherwise).
  Vector3 axis() const;
  void pivot(float r_xyzw[4]) const;
  // The active plane back to the identity (turned 90 degrees about Z in Radial mode).
  void resetPlane();

  // count into 1..16, plane angles into -360..360, plane matrices rebuilt when moved.
  void validate();
  // FNV-1 from the basis over every field, the planes' inputs and matrices included.
  uint64_t hash() const;
};

}  // namespace orvo
