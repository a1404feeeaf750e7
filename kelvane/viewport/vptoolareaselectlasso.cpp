// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolareaselectlasso.h"

#include "viewport/toolicon.h"

namespace orvo {

// Puts the inherited polygon into freehand mode; events and selection stay with the polygon tool's
// code.
VPToolAreaSelectLasso::VPToolAreaSelectLasso() {
  polygon.freehand = 1;
  icon = loadToolIcon("toolbarselectlasso.tga");
}

}  // namespace orvo
