// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelectEllipse (LPME, "Ellipse Select"): the marquee selecting the ellipse
// inscribed in the dragged rectangle.
#pragma once

#include "tools/vptoolpaintselectmarquee.h"
#include "viewport/toolicon.h"

namespace orvo {

class VPToolPaintSelectEllipse : public VPToolPaintSelectMarquee {
 public:
  VPToolPaintSelectEllipse() {
    circular = true;
    icon = loadToolIcon("toolbarselectcircle.tga");
  }

  uint32_t getTypeCode() const override { return fourCC("LPME"); }
  const char* getName() const override { return "Ellipse Select"; }
};

}  // namespace orvo
