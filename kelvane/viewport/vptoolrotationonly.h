// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolRotationOnly: the transform tool with the three rotation rings and the view ring.
#pragma once

#include "viewport/vptooltransformtargetscene.h"

namespace orvo {

class VPToolRotationOnly : public VPToolTransform {
 public:
  // Over a new scene target of the editor's scene unless given one.
  explicit VPToolRotationOnly(SmartReference<Target> p_target = SmartReference<Target>(new TargetScene()))
      : VPToolTransform(std::move(p_target), 0x82) {
    loadIcon("toolbarrotate.tga");
  }
  uint32_t getTypeCode() const override { return fourCC("ROT8"); }
  const char* getName() const override { return "Rotation"; }
};

}  // namespace orvo
