// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolTranslationOnly: the transform tool with the translate axes, the plane handles and the centre.
#pragma once

#include "viewport/vptooltransformtargetscene.h"

namespace orvo {

class VPToolTranslationOnly : public VPToolTransform {
 public:
  // Over a new scene target of the editor's scene unless given one.
  explicit VPToolTranslationOnly(SmartReference<Target> p_target = SmartReference<Target>(new TargetScene()))
      : VPToolTransform(std::move(p_target), 0x51) {
    loadIcon("toolbartranslate.tga");
  }
  uint32_t getTypeCode() const override { return fourCC("TRSL"); }
  const char* getName() const override { return "Translation"; }
};

}  // namespace orvo
