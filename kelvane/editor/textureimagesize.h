// The size of a GUI image in units, 0 for a missing image: what the timeline's strips and
// handles lay their images out by.
#pragma once

#include "core/smartreference.h"
#include "resource/textureresource.h"

namespace orvo {

inline float imageWidth(const SmartReference<TextureResource>& p_image) {
  return p_image ? float(p_image->desc().width) : 0.0f;
}

inline float imageHeight(const SmartReference<TextureResource>& p_image) {
  return p_image ? float(p_image->desc().height) : 0.0f;
}

}  // namespace orvo
