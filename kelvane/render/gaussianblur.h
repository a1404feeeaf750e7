// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// GaussianBlur: a separable blur of a one-channel load/store texture in place, horizontally then
// vertically, in two compute passes ("data/shader/post/gaussianblur.comp" with HORIZONTAL and
// with VERTICAL). Thread groups span 256 texels along the blur direction. The horizontal pass
// writes into a scratch texture of the same size and the vertical pass back into the texture,
// so that no group reads what another writes; scratch textures are kept per size (a pyramid's
// sizes), so frames of a constant size allocate nothing, until releaseScratch. Serves the local Laplacian filter's
// Gaussian pyramids. Main thread only.
#pragma once

#include <map>
#include <utility>

#include "core/smartreference.h"
#include "resource/shaderresource.h"

#include "cpr/texture.h"

namespace orvo {

class GaussianBlur {
 public:
  // Requests both shader variants (they compile in the background).
  GaussianBlur();
  ~GaussianBlur();
  GaussianBlur(const GaussianBlur&) = delete;
  GaussianBlur& operator=(const GaussianBlur&) = delete;

  // Blurs the texture (made with the load/store flag) in place through an output of its own;
  // the caller's output is selected again afterwards.
  void apply(cpr::Texture& r_texture);
  // Frees the scratch textures; the user calls it when the sizes it blurs change, so that a
  // window resized many times does not keep one set per size it ever had.
  void releaseScratch() { m_scratch.clear(); }
  size_t scratchCount() const { return m_scratch.size(); }

 private:
  SmartReference<ShaderResource> m_horizontal;
  SmartReference<ShaderResource> m_vertical;
  std::map<std::pair<uint32_t, uint32_t>, cpr::Texture> m_scratch;  // by width and height
};

}  // namespace orvo
