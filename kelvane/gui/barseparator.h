// BarSeparator: the thin upright divider of a bar ("toolbarseparator.tga" as a nine-slice).
#pragma once

#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class BarSeparator : public Control {
 public:
  BarSeparator();
  ~BarSeparator() override;
  void drawSelf() override;

  SmartReference<TextureResource> image;
};

}  // namespace orvo
