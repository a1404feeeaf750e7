// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Stand-in for the layer compositing subsystem's render pass: only what the material statistics
// need (a pass for one channel with its input and output storage, and binding the pass-wide
// shader parameters). It will be replaced by the compositor's own pass, with the same names.
#pragma once

#include <cstdint>

#include "image/channelformat.h"

namespace orvo {

class LayerRenderPass {
 public:
  // A pass rendering channel p_channel, reading p_input and writing p_output storage.
  LayerRenderPass(uint32_t p_channel, const ChannelFormat& p_input, const ChannelFormat& p_output);
  LayerRenderPass(const LayerRenderPass&) = delete;
  LayerRenderPass& operator=(const LayerRenderPass&) = delete;

  // Binds the pass-wide parameters of the current shader: "uChannel" (the channel index) and
  // "uOutputIsFloat" (1 for float output storage). Names the shader lacks are skipped.
  void bindUniforms() const;

  uint32_t channel() const { return m_channel; }
  const ChannelFormat& inputFormat() const { return m_input; }
  const ChannelFormat& outputFormat() const { return m_output; }

 private:
  uint32_t m_channel;
  ChannelFormat m_input;
  ChannelFormat m_output;
};

}  // namespace orvo
