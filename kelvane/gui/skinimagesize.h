// The size of a skin image in GUI units (its pixels), 0 for no image.
#pragma once

#include "resource/textureresource.h"

namespace orvo {

inline float imageWidth(const TextureResource* p_image) {
  return p_image ? static_cast<float>(p_image->desc().width) : 0.0f;
}

inline float imageHeight(const TextureResource* p_image) {
  return p_image ? static_cast<float>(p_image->desc().height) : 0.0f;
}

}  // namespace orvo
