// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideColorSampler ("CLSM"): draws the screen colour sampler's loupe at the cursor while the
// cursor is over the view being drawn, in the view's own coordinates. Not in the standard set:
// nothing in the program makes one; one put in a scene's guide list draws while the editor's
// sampler runs with its loupe shown. It never asks for the depth pass.
#pragma once

#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class VPGuideColorSampler : public VPGuide {
 public:
  uint32_t getTypeCode() const override { return fourCC("CLSM"); }
  bool needsDepthPass(const VPDrawRecord&) override { return false; }
  void drawUI(const VPDrawRecord& p_view) override;
};

}  // namespace orvo
