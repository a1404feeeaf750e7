// PopupImagePreview: a picture at one texel per pixel over a checkerboard, floating above
// everything in its frame's GUI root. It fades in over 0.15 s, and once closed fades out over
// 0.15 s and removes itself from the root on its own tick. It never takes the mouse.
#pragma once

#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class PopupImagePreview : public Control {
 public:
  static constexpr float kFadeTime = 0.15f;

  PopupImagePreview();
  ~PopupImagePreview() override;
  void animateSelf() override;
  void drawSelf() override;
  void close() { closing = true; }
  // The opacity the next draw uses.
  float currentAlpha() const;

  float openTime = 0.0f;
  float closeTime = 0.0f;
  bool closing = false;
  SmartReference<TextureResource> image;
  SmartReference<TextureResource> checkers;
};

// Shows the pop-up for the texture in the anchor's root, centred on (x, y) given from the
// anchor's origin and kept 8 units inside the root.
void showImagePopup(PopupImagePreview* p_popup, float p_x, float p_y, Control* p_anchor,
                    SmartReference<TextureResource> p_texture);

}  // namespace orvo
