// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolAreaSelectLasso (LAPL, "Lasso Select"): a free-hand outline dragged over a scene
// viewport; the release selects what shows inside it.
#pragma once

#include "viewport/vptoolareaselectpoly.h"

namespace orvo {

class VPToolAreaSelectLasso : public VPToolAreaSelectPoly {
 public:
  VPToolAreaSelectLasso();

  uint32_t getTypeCode() const override { return fourCC("LAPL"); }
  const char* getName() const override { return "Lasso Select"; }
};

}  // namespace orvo
