// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelectLasso (LPPL, "Lasso Select"): the polygon tool with a freehand outline: the
// press starts it, every drag adds the pointer, the release closes it.
#pragma once

#include "tools/vptoolpaintselectpoly.h"
#include "viewport/toolicon.h"

namespace orvo {

class VPToolPaintSelectLasso : public VPToolPaintSelectPoly {
 public:
  VPToolPaintSelectLasso() {
    polygon.freehand = 1;
    icon = loadToolIcon("toolbarselectlasso.tga");
  }

  uint32_t getTypeCode() const override { return fourCC("LPPL"); }
  const char* getName() const override { return "Lasso Select"; }
};

}  // namespace orvo
