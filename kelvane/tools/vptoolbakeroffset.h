// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolBakerOffset (BAKO, "Baker Offset"): the baker tool painting the cage offset map.
#pragma once

#include "scene/fourcc.h"
#include "tools/vptoolbaker.h"

namespace orvo {

class VPToolBakerOffset : public VPToolBaker {
 public:
  explicit VPToolBakerOffset(BakerCagePainter* p_painter = nullptr) : VPToolBaker(1, p_painter) {}
  uint32_t getTypeCode() const override { return fourCC("BAKO"); }
  const char* getName() const override { return "Baker Offset"; }
};

}  // namespace orvo
