// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// LDNoiseTextures: the textures of the renderer's low-discrepancy sampler: the first 256
// points of the 256-dimensional Sobol sequence and, for 1, 2, 4, ... 256 samples, a scramble
// and a rank texture each ("data/texture/noise/scramble%d.dds", "rank%d.dds"). Passes bind
// them through the occlusion renderer's sampler binding.
//
// A file that does not load leaves its slot empty (logged by the texture loader). Main thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"
#include "resource/textureresource.h"

namespace orvo {

struct LDNoiseTextures {
  static constexpr uint32_t kLevels = 9;  // 2^0 .. 2^8 samples

  // The file names in load order: the Sobol texture, the nine scramble then the nine rank
  // textures.
  static std::string sobolPath();
  static std::string scramblePath(uint32_t p_level);
  static std::string rankPath(uint32_t p_level);

  void load();
  void release();

  SmartReference<TextureResource> sobol;
  SmartReference<TextureResource> scramble[kLevels];
  SmartReference<TextureResource> rank[kLevels];
};

}  // namespace orvo
