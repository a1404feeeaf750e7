// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/layerrenderpass.h"

#include "cpr/render.h"

namespace orvo {

// Keeps a channel index with copies of both storage formats; bindUniforms passes the channel and
// the output's float flag to the current shader.
LayerRenderPass::LayerRenderPass(uint32_t p_channel, const ChannelFormat& p_input, const ChannelFormat& p_output)
    : m_channel(p_channel), m_input(p_input), m_output(p_output) {}

void LayerRenderPass::bindUniforms() const {
  cpr::Render::setInt("uChannel", int32_t(m_channel));
  cpr::Render::setInt("uOutputIsFloat", m_output.isFloat ? 1 : 0);
}

}  // namespace orvo
