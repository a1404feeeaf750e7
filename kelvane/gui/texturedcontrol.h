// TexturedControl: a texture shown aspect-correct and centred over a checkerboard that repeats
// at one checker texel per GUI unit. The checkerboard ("checkers_bg.png") is loaded once by
// the first instance and kept for the process.
#pragma once

#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class TexturedControl : public Control {
 public:
  TexturedControl();
  ~TexturedControl() override;
  void drawSelf() override;
  void setTexture(SmartReference<TextureResource> p_texture) { texture = std::move(p_texture); }
  // Shows the texture upside down from now on.
  void setFlipped() { flipped = true; }
  // Where the picture goes in the control's space: its pixel size fitted and centred.
  GUIQuad pictureQuad() const;

  SmartReference<TextureResource> texture;
  bool flipped = false;
  bool srgbTexture = false;
};

// The shared checkerboard of the picture views, loaded on first use and kept for the process;
// tools that close the GPU device within the process release it first.
TextureResource* checkerboardTexture();
void releaseCheckerboardTexture();

}  // namespace orvo
