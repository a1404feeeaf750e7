// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The GPU targets and render states of a scene viewport's object-ID pick render: the ID texture
// (four 16-bit channels: object id, triangle number), a colour texture and a depth buffer of the
// viewport's size, the output binding them in that order, and the states of the pass.
#pragma once

#include <cstdint>

#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"

namespace orvo {

struct ViewportPickTargets {
  cpr::Texture ids;
  cpr::Texture colors;
  cpr::RenderBuffer depth;
  cpr::Output output;
  uint32_t width = 0;
  uint32_t height = 0;
  cpr::DepthStencilState depthState;
  cpr::RasterState rasterState;
  bool statesMade = false;
};

}  // namespace orvo
