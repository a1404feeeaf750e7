// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolareaselectellipse.h"

#include "viewport/toolicon.h"

namespace orvo {

// Sets the flag on which the inherited marquee overlay and mask code choose the ellipse.
VPToolAreaSelectEllipse::VPToolAreaSelectEllipse() {
  ellipse = 1;
  icon = loadToolIcon("toolbarselectcircle.tga");
}

}  // namespace orvo
