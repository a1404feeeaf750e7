// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What a material surface needs of a layer pass: the channel it renders and binding the
// pass-wide shader parameters. The layer renderer's LayerRenderPass implements it; passes made
// below the layer renderer (material statistics) bring their own.
#pragma once

#include <cstdint>

namespace orvo {

class LayerPassBinding {
 public:
  virtual int32_t passChannel() const = 0;
  // Binds the pass-wide parameters onto the current shader; names it lacks are skipped.
  virtual void bindUniforms() const = 0;
  // The projection method of the pass (1 UV, 2 tri-planar, 4 3D, 8 fit to brush, 16 planar).
  virtual int32_t passSurfaceMode() const { return 1; }
  // Whether the pass composites a paint stroke.
  virtual bool passIsPaintStroke() const { return false; }

 protected:
  ~LayerPassBinding() = default;
};

}  // namespace orvo
