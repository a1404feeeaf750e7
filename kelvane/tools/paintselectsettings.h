// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The settings records of the paint-selection tools' type codes: one record per code for the
// process, shared by every tool of that code. Derived records extend the base at its end, so
// the field order is binding.
#pragma once

#include <cstdint>

#include "scene/vptool.h"

namespace orvo {

struct PaintSelectSettings : VPToolTypeSettings {
  float falloff = 0.0f;          // "Backface Falloff", 0..1: the softness of the culling limit
  float maxAngle = 180.0f;       // "Backface Culling", degrees 0.01..180 from the view direction
  bool useNormalMap = false;     // "Use Normal Map for Culling": the project's Normal input map
  int32_t feather = 0;           // "Feather", texels (canvas) or view pixels (3D), 0..512
  bool antiAliased = true;       // "Anti-Aliased": the working selection at twice the mask size
};

struct PaintSelect3DSettings : PaintSelectSettings {
  bool viewportShadowing = true;  // "Viewport Shadowing": only surface seen from the view
};

}  // namespace orvo
