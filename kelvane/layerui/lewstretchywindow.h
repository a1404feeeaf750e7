// The panel above the Layer Settings window's scroll box for the controls that must stretch
// with the window: it keeps its width, reports the height its content needs and stretches both
// ways. Drawn on the plain window background.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class LEWStretchyWindow : public AutoWindow {
 public:
  LEWStretchyWindow();
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
};

}  // namespace orvo
