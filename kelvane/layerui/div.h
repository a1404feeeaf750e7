// The separator line between the texture-project selector's entries.
#pragma once

#include "gui/control.h"

namespace orvo {

class Div : public Control {
 public:
  Div();
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // A dark line one unit wide along the bottom edge, across the parent's full width.
  void drawSelf() override;
};

}  // namespace orvo
