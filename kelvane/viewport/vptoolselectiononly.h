// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolSelectionOnly: the transform tool without handles: a press selects the scene object under the cursor.
#pragma once

#include "viewport/vptooltransformtargetscene.h"

namespace orvo {

class VPToolSelectionOnly : public VPToolTransform {
 public:
  // Over a new scene target of the editor's scene unless given one.
  explicit VPToolSelectionOnly(SmartReference<Target> p_target = SmartReference<Target>(new TargetScene()))
      : VPToolTransform(std::move(p_target), 0) {
    loadIcon("toolbarselect.tga");
  }
  uint32_t getTypeCode() const override { return fourCC("SLCT"); }
  const char* getName() const override { return "Selection"; }
};

}  // namespace orvo
