// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layerui/autoverticalstretchywindow.h"

namespace orvo {

// Width is echoed from the quad already placed, while height follows contentHeight, so a changed
// content height reaches the layout.
void AutoVerticalStretchyWindow::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = getQuad().width();
  r_height = contentHeight;
  r_stretchX = true;
  r_stretchY = true;
}

}  // namespace orvo
