// SeparatorBar: the thin divider of the library window's filter bar, its image
// ("browserfilterseparator.tga") stretched over the whole rectangle its owner gives it.
#pragma once

#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class SeparatorBar : public Control {
 public:
  SeparatorBar();
  ~SeparatorBar() override;
  void drawSelf() override;

  SmartReference<TextureResource> image;
};

}  // namespace orvo
