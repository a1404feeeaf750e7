// DragImage: the picture under the pointer while one library asset is dragged: the asset's
// thumbnail as a 96 x 96 square, nothing while the tile has none.
#pragma once

#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class DragImage : public Control {
 public:
  explicit DragImage(SmartReference<TextureResource> p_texture);
  ~DragImage() override;
  void drawSelf() override;

  SmartReference<TextureResource> texture;
};

}  // namespace orvo
