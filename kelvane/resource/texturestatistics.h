// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Texture statistics: the mean colour of a texture, measured once on the GPU (a histogram pass)
// and cached by the texture's path until its file time or sRGB flag changes. The editor empties
// the cache when a scene is loaded or a new one started.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace orvo {

class TextureResource;

struct TextureStatistics {
  float mean[4] = {0, 0, 0, 0};  // R, G, B, A, each 0-1
};

// The mean colour of the texture; one- and two-channel formats give (R, R, R, 1). A missing
// texture gives zeros and is not cached; a failed measurement gives zeros and is cached.
TextureStatistics textureStatistics(const TextureResource* p_texture);
// Empties the cache.
void clearTextureStatistics();
// Measurements made since start-up (tests and tools).
uint32_t textureStatisticsMeasurements();

}  // namespace orvo
