// STAND-IN for the painting engine's read-back helper, as far as the texture box needs it: a
// texture's level 0 read back into a CPU image. The painting engine's own version draws a
// texture that is not a render target into a temporary one first; here the GPU library's level
// read-back copies it directly. Replaced when the painting engine lands. Main thread only.
#pragma once

#include "image/image.h"

namespace orvo {

class TextureResource;

class LayerPaintSupport {
 public:
  // Level 0 of the texture (its first layer or cube face; a volume's first slice) as a new
  // image in the texture's pixel format, rows bottom first as images keep them; block formats
  // come back decoded to BGRA8 (empty where no CPU decoder exists). With p_widen, 8-bit formats
  // are widened to 16 bits. Empty for a texture without GPU image or a failed read-back.
  static ImageHandle textureToImage(const TextureResource* p_texture, bool p_widen);
};

}  // namespace orvo
