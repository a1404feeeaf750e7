// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolScaleOnly: the transform tool with the scale axes, the plane scale handles and uniform scale.
#pragma once

#include "viewport/vptooltransformtargetscene.h"

namespace orvo {

class VPToolScaleOnly : public VPToolTransform {
 public:
  // Over a new scene target of the editor's scene unless given one.
  explicit VPToolScaleOnly(SmartReference<Target> p_target = SmartReference<Target>(new TargetScene()))
      : VPToolTransform(std::move(p_target), 0x124) {
    loadIcon("toolbarscale.tga");
  }
  uint32_t getTypeCode() const override { return fourCC("SCLE"); }
  const char* getName() const override { return "Scale"; }
};

}  // namespace orvo
