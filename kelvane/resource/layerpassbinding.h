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

 protected:
  ~LayerPassBinding() = default;
};

}  // namespace orvo
