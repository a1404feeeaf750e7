// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideSelection ("SELE"): a guide of the standard set that draws in the "Scene UI" pass.
// STAND-IN: its drawing comes with the viewport tools that show it; it draws nothing yet.
#pragma once

#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class VPGuideSelection : public VPGuide {
 public:
  uint32_t getTypeCode() const override { return fourCC("SELE"); }
  void drawUI(const VPDrawRecord&) override {}
};

}  // namespace orvo
