// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// A place in a GPU texture: the texture, x and y offsets in pixels, a mip level and an array
// slice. This is the GUI toolkit's record, which block compression of texture regions uses; it
// lives here until that subsystem lands and then moves there unchanged.
#pragma once

#include <cstdint>

namespace cpr {
class Texture;
}

namespace orvo {

struct TextureRegion {
  cpr::Texture* texture = nullptr;  // not owned
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t mipLevel = 0;
  uint32_t slice = 0;

  // True when the texture is present and valid, the mip level exists, the slice exists (below
  // the layer count of 2D arrays, below 6 for cubes; other types are not checked) and the mip
  // level (the size halved per level, never below 1) covers x + width and y + height.
  bool isValid(int32_t p_width, int32_t p_height) const;
};

}  // namespace orvo
