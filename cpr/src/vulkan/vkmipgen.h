// Mip generation on the GPU: a small compute shader, carried as HLSL source and compiled at
// start-up, fills each level of a 2D texture from the level above it with a bilinear sample at
// the centre of each destination texel (a 2x2 box for even sizes). sRGB images are filtered
// through linear (UNORM) views, so the filter works on the stored values.
//
// One process-wide generator, built on first use after Render::init and destroyed at shutdown.
#pragma once

#include <cstdint>

namespace cpr {

class VulkanTexture;

namespace vk {

// Fills levels 1 and up of the texture from level 0; reports and fails for anything but 2D
// textures and when the generator could not be built.
bool generateMips(VulkanTexture& p_texture);
// Destroys the generator's Vulkan objects (the device is idle).
void shutdownMipgen();
// Dispatches recorded by the generator since start-up, for tests.
uint64_t mipgenDispatches();

}  // namespace vk

}  // namespace cpr
