// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The brush stencil's two GPU passes:
//   preprocessStencil   the live stencil made ready for painting: the source texture itself when
//                       its blur is 0, else a padded one-channel (R16) copy blurred in two
//                       separable passes ("data/shader/paint/stencilpreprocess.frag"), rendered
//                       only when the texture's settings, the blur or the wrap flag change;
//   drawStencilOverlay  the stencil shown over a viewport ("ui/stenciloverlay.frag") at the
//                       preferred opacity, fading in over 0.1 + 0.05 x opacity seconds whenever
//                       it starts to show in a view.
// The result is processedStencilTexture(), which the painting engine reads through its surface
// context. Main thread only, with the GPU device current.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "paint/brushstencilsettings.h"

namespace orvo {

class TextureResource;
class Viewport;

struct StencilPassState {
  SmartReference<TextureResource> processed;  // empty, the source itself, or a rendered texture
  uint64_t key = 0;                           // of the settings processed was rendered from
  int32_t padding = 0;                        // texels on each side of the last render
  int64_t renders = 0;                        // preprocess renders so far
  float overlayAlpha = 0.0f;                  // "uAlpha" of the last overlay draw
  const Viewport* lastViewport = nullptr;     // identity only
  double fadeStart = 0.0;
};
StencilPassState& stencilPassState();
const SmartReference<TextureResource>& processedStencilTexture();

void preprocessStencil(BrushStencilSettings p_stencil);
void drawStencilOverlay(Viewport* p_viewport, BrushStencilSettings p_stencil);
// The padded size of a stencil source of that height and blur (clamped to 0..1) when it does
// not wrap; 0 when it wraps.
int32_t stencilPaddingPixels(const BrushStencilSettings& p_stencil);
// Drops the processed texture and the passes' shaders (at shutdown).
void releaseStencilPasses();

}  // namespace orvo
