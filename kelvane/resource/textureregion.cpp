// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/textureregion.h"

#include "cpr/texture.h"

namespace orvo {

bool TextureRegion::fits(int32_t p_width, int32_t p_height) const {
  if (!texture || !texture->valid()) return false;
  const cpr::TextureDesc& desc = texture->getDesc();
  if (mipLevel >= desc.mipLevels) return false;
  if (desc.type == cpr::TEXTURE_ARRAY && slice >= desc.depth) return false;
  if (desc.type == cpr::TEXTURE_CUBE && slice >= 6) return false;
  int64_t levelWidth = desc.width, levelHeight = desc.height;
  // The mip level test above bounds this loop; a 5 x 300 texture gives 2 x 150 at level 1, then 1
  // x 75.
  for (uint32_t level = 0; level < mipLevel; ++level) {
    levelWidth = levelWidth / 2 <= 1 ? 1 : levelWidth / 2;
    levelHeight = levelHeight / 2 <= 1 ? 1 : levelHeight / 2;
  }
  if (x < 0 || y < 0 || p_width < 0 || p_height < 0) return false;
  // Widened before adding, so an offset near the int32_t maximum cannot overflow; a zero width
  // still passes with x exactly at the level's right edge.
  return int64_t(x) + p_width <= levelWidth && int64_t(y) + p_height <= levelHeight;
}

}  // namespace orvo
