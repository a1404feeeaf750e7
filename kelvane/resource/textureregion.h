// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// A place in a GPU texture for a compute pass: the texture, the x and y offsets of the region's
// first texel within its mip level, the mip level and the slice (the layer of a 2D array, the
// face of a cube; not used for other types). The block compressor checks its source and
// destination regions with fits before it does any work.
#pragma once

#include <cstdint>

namespace cpr {
class Texture;
}

namespace orvo {

struct TextureRegion {
  cpr::Texture* texture = nullptr;  // not owned
  int32_t x = 0;
  int32_t y = 0;
  uint32_t mipLevel = 0;
  uint32_t slice = 0;

  // True when a p_width × p_height rectangle at the region's offset lies inside the region's
  // mip level of a valid texture: the texture is present and holds its GPU resource, the mip
  // level exists, the slice exists (below the layer count of 2D arrays, below 6 for cubes; not
  // tested for 2D and volume textures), and x + width and y + height stay within the level's
  // size (the level-0 size halved per level, never below 1). Negative offsets and sizes never
  // fit. Changes nothing and reports nothing.
  bool fits(int32_t p_width, int32_t p_height) const;
};

}  // namespace orvo
