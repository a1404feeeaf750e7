// DragImageMulti: the picture under the pointer while several library assets are dragged: the
// first asset's thumbnail (nothing while it has none) with the number of assets centred on a
// dark square.
#pragma once

#include <cstdint>

#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class DragImageMulti : public Control {
 public:
  DragImageMulti(SmartReference<TextureResource> p_thumbnail, uint64_t p_count);
  ~DragImageMulti() override;
  void drawSelf() override;

  SmartReference<TextureResource> thumbnail;
  uint64_t count = 0;
};

}  // namespace orvo
