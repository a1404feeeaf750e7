// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Texture statistics: the mean colour of a texture, measured once on the GPU (a histogram pass)
// and cached by the texture's path until its file time or sRGB flag changes; and the mean colour
// of what a material renders for one channel (a 512 x 512 half-float render and a histogram),
// cached by a 64-bit key of the caller's seed, the channel and the option flag. The editor
// empties both caches when a scene is loaded or a new one started.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace orvo {

class Resource;
class TextureResource;

struct TextureStatistics {
  float mean[4] = {0, 0, 0, 0};  // R, G, B, A, each 0-1
};

// The mean colour of the texture; one- and two-channel formats give (R, R, R, 1). A missing
// texture gives zeros and is not cached; a failed measurement gives zeros and is cached.
TextureStatistics textureStatistics(const TextureResource* p_texture);
// The mean colour of what the material renders for the channel with the option flag, cached by
// a key made from p_seed (the material's content hash: it must change when the material does),
// the channel and the flag. Channels 2, 4 and 16, and channels the material surface draws nothing
// for, measure an empty (transparent black) target. Zeros, not cached, when the render target
// cannot be made.
TextureStatistics materialChannelStatistics(Resource* p_material, uint32_t p_channel, uint8_t p_flag,
                                            uint64_t p_seed);
// The material cache key: FNV-1a style, from p_seed over the channel's four bytes (least
// significant first) and the flag byte.
uint64_t materialStatisticsKey(uint32_t p_channel, uint8_t p_flag, uint64_t p_seed);
// Empties both caches and releases the material render target.
void clearTextureStatistics();
// Measurements (texture or material) made since start-up (tests and tools).
uint32_t textureStatisticsMeasurements();
// Entries in the texture and the material cache (tests and tools).
uint32_t textureStatisticsCacheSize();
uint32_t materialStatisticsCacheSize();

}  // namespace orvo
