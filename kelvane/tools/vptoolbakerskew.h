// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolBakerSkew (BAKS, "Baker Skew"): the baker tool painting the cage skew map.
#pragma once

#include "scene/fourcc.h"
#include "tools/vptoolbaker.h"

namespace orvo {

class VPToolBakerSkew : public VPToolBaker {
 public:
  explicit VPToolBakerSkew(BakerCagePainter* p_painter = nullptr) : VPToolBaker(0, p_painter) {}
  uint32_t getTypeCode() const override { return fourCC("BAKS"); }
  const char* getName() const override { return "Baker Skew"; }
};

}  // namespace orvo
