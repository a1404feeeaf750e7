// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/activepaintsurfacetexture.h"

#include "cpr/texture.h"
#include "paint/paintsurfacecontext.h"
#include "paint/painttoolpalette.h"
#include "resource/textureresource.h"

namespace orvo {

// Falls through three sources in order: the context's processed stencil, the slot's own stencil
// texture, then plain white. A processed stencil counts only once the slot's stencil passes both
// tests, so with the stencil off white is returned even when one exists.
const cpr::Texture* activePaintSurfaceTexture(int p_slot) {
  const PaintSurfaceContext& context = paintSurfaceContext();
  if (context.palette) {
    const BrushStencilSettings& stencil = context.palette->slot(p_slot).brush.stencil;
    if (stencil.enabled && stencil.texture) {
      if (context.processedStencil) return context.processedStencil;
      return &stencil.texture->texture();
    }
  }
  // The resource cache keeps the white texture until resources are released.
  const SmartReference<TextureResource> white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  return white ? &white->texture() : nullptr;
}

}  // namespace orvo
