// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/textureregion.h"

#include <algorithm>

#include "cpr/texture.h"

namespace orvo {

bool TextureRegion::isValid(int32_t p_width, int32_t p_height) const {
  if (!texture || !texture->valid() || p_width < 0 || p_height < 0) return false;
  const cpr::TextureDesc& desc = texture->getDesc();
  if (mipLevel >= desc.mipLevels) return false;
  if (desc.type == cpr::TEXTURE_ARRAY && slice >= desc.depth) return false;
  if (desc.type == cpr::TEXTURE_CUBE && slice >= 6) return false;
  const int64_t levelWidth = std::max<int64_t>(1, int64_t(desc.width) >> mipLevel);
  const int64_t levelHeight = std::max<int64_t>(1, int64_t(desc.height) >> mipLevel);
  return int64_t(x) + p_width <= levelWidth && int64_t(y) + p_height <= levelHeight;
}

}  // namespace orvo
