// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolAreaSelectEllipse (SASE, "Ellipse Select"): the marquee with the ellipse inscribed in
// the dragged rectangle.
#pragma once

#include "viewport/vptoolareaselectmarquee.h"

namespace orvo {

class VPToolAreaSelectEllipse : public VPToolAreaSelectMarquee {
 public:
  VPToolAreaSelectEllipse();

  uint32_t getTypeCode() const override { return fourCC("SASE"); }
  const char* getName() const override { return "Ellipse Select"; }
};

}  // namespace orvo
