#include "layerui/lewstretchywindow.h"

namespace orvo {

LEWStretchyWindow::LEWStretchyWindow() : AutoWindow("Layer Settings Stretchy") {
  setSpacing(0, 3, 0, 0);
  // The plain background rather than the framed one.
  setDrawFrame(false);
}

void LEWStretchyWindow::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = getQuad().width();
  r_height = contentHeight;
  r_stretchX = true;
  r_stretchY = true;
}

}  // namespace orvo
