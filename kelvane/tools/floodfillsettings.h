// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FloodFillSettings: the settings record of the flood-fill tool's type code, one for the
// process and shared by every flood-fill tool.
#pragma once

#include <cstdint>

#include "scene/vptool.h"

namespace orvo {

struct FloodFillSettings : VPToolTypeSettings {
  float tolerance = 0.05f;              // 0..1; higher accepts less similar texels
  float backfaceFalloff = 0.0f;         // "Backface Falloff"
  float backfaceCullingAngle = 180.0f;  // "Backface Culling", degrees, 0.01..180
  bool useNormalMapForCulling = false;  // "Use Normal Map for Culling"
  bool solid = false;                   // "Solid"
  bool antiAliased = true;              // "Anti-Aliased"
  float antiAliasStrength = 1.0f;
  int32_t applyTo = 0;     // 0 "Contiguous Mesh", 1 "UV Island"
  int32_t selectFrom = 0;  // 0 "Current Layer", 1 "All Layers"
};

}  // namespace orvo
