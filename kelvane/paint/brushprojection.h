// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushProjection: how a brush's tip is laid onto the surface: the alignment mode, the space its
// size is measured in, and the backface culling angle and falloff.
#pragma once

#include <cstdint>

#include "core/json.h"

namespace orvo {

enum ProjectionMode : uint8_t {
  PROJECTION_UV = 0,
  PROJECTION_TANGENT = 1,
  PROJECTION_TANGENT_WRAP = 2,
  PROJECTION_STICKER = 3,
  PROJECTION_SCREEN = 4,
};

enum SizeSpace : uint8_t { SIZE_OBJECT = 0, SIZE_SCREEN = 1 };

struct BrushProjection {
  uint8_t mode = PROJECTION_TANGENT;  // 0..4
  uint8_t sizeSpace = SIZE_OBJECT;    // 0..1
  uint8_t contiguousOnly = 0;
  float falloff = 0.7f;    // backface falloff amount 0..1
  float maxAngle = 90.0f;  // backface culling angle in degrees, 0.01..180
  uint8_t refNormal = 3;   // source of the reference normal
  uint8_t testNormal = 3;  // source of the tested normal
  uint8_t distortionCompensation = 0;
  uint8_t occlusion = 0;

  // A mode above 4 becomes Tangent, a size space above 1 Object; falloff and angle clamped.
  void validate();
  uint64_t hash(uint64_t p_hash) const;
  // The "projection" object of presets.
  void toJSON(JSONNode& r_node) const;
  // Modes absent or not numbers become 0; the other keys are read when of the right kind.
  void fromJSON(const JSONNode& p_node);
};

}  // namespace orvo
