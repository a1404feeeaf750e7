// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// How a texture, a procedural or a material is laid onto the model's surface: by UV, tri-planar,
// a 3D projector volume, fitted to the brush or planar. A plain record embedded by value in
// projected layer effects and material surfaces; it carries its settings hash and its binary
// (fields inside the caller's serializer block) and JSON forms.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "core/json.h"
#include "core/matrix.h"
#include "core/serializer.h"

namespace orvo {

// Projection method codes; each is one bit so that a set of methods is their OR.
enum ProjectorMode : int32_t {
  PROJECTOR_UV = 1,
  PROJECTOR_TRIPLANAR = 2,
  PROJECTOR_3D = 4,
  PROJECTOR_FIT_TO_BRUSH = 8,
  PROJECTOR_PLANAR = 16,
};

struct Projector {
  int32_t surfaceMode = PROJECTOR_3D;
  Function<void()> onChange;
  Function<void()> onMethodChange;
  float triplanarFade = 0.5f;
  float triplanarFragNormal = 0.5f;
  bool clampPlanar = false;
  bool useSpriteSheet = true;
  float translation[4] = {0, 0, 0, 0};
  float rotation[4] = {0, 0, 0, 0};  // degrees about X, Y, Z
  float scale[4] = {1, 1, 1, 0};
  bool linkScale = true;
  float UVOffset[4] = {0, 0, 0, 0};
  float UVScale[4] = {1, 1, 1, 0};
  float uvAspect = 1.0f;  // V : U tiling kept by linked editing
  float UVRotation = 0.0f;  // degrees

  Projector() = default;
  Projector(const Projector& p_other) { copyFrom(p_other); }
  Projector& operator=(const Projector& p_other) {
    if (this != &p_other) copyFrom(p_other);
    return *this;
  }

  // Copies every field, the callbacks included (their callables are cloned).
  void copyFrom(const Projector& p_other);
  // Every setting back to a new projector's, keeping the projection mode and the callbacks.
  void resetKeepingMode();

  // The projector volume's transform T * Ry * Rx * Rz * S (column-major, points on the right).
  matrix getTransform() const;
  // Translation, Euler angles in [0, 360) and scales from a matrix (the inverse of getTransform;
  // the axes are orthonormalised first, the scales are the given axes' lengths).
  void setTransform(const matrix& p_m);
  // Scale by the tiling, then rotation about (0.5, 0.5) by UVRotation, then the offset (first).
  matrix getUVTransform() const;
  // The identity rotated about Z by minus UVRotation degrees.
  matrix getUVRotationInverse() const;
  // Multiplies the translation by p_factor; returns the new x.
  float scaleTranslation(float p_factor);
  void offsetUV(float p_du, float p_dv);
  // Tiling edits as the projection drawer makes them: while linked the other component follows
  // uvAspect, otherwise uvAspect follows the tiling (ratios divide by at least 0.001). Both stay
  // finite: a ratio past the float range keeps the last aspect, and a followed component past
  // it stops at the largest float.
  void editTilingU(float p_u);
  void editTilingV(float p_v);

  // FNV-1 of the projection settings continued from p_seed (linkScale and uvAspect are left out).
  uint64_t hash(uint64_t p_seed) const;

  // Appends the twelve fields "3dT" ... "sprtsht" to the block being written.
  void write(Serializer::WriteBlock& r_block) const;
  // Reads the same fields; an absent field keeps its value, except that uvAspect always follows
  // the tiling (1 when their ratio is past the float range) and an absent "surfMode" gives
  // mode 0. A field of the wrong size is reported.
  void read(Serializer::ReadBlock& p_block);

  // Writes the JSON object into p_target, or into a new object when it holds none; returns it.
  JSONNode toJSON(JSONNode p_target) const;
  // False when p_source holds no object.
  bool fromJSON(const JSONNode& p_source);

 private:
  // uvAspect := UVScale.v / max(UVScale.u, 0.001) when that is finite; otherwise it is kept.
  void takeTilingAspect();
};

}  // namespace orvo
