// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/lightingcomponentmask.h"

#include "render/scenerenderoptions.h"

namespace orvo {

uint32_t lightingComponentMask(uint32_t p_viewMode, const ComponentViewSettings& p_settings, uint32_t p_indirect) {
  // A null result counts as all three flags off.
  const LightingViewFlags* flags = p_settings.flagsOf(p_viewMode);
  const bool albedo = flags && flags->albedo;
  const bool scatter = flags && flags->scatter;
  const bool refraction = flags && flags->refraction;
  switch (p_viewMode) {
    case VIEW_LIGHTING_DIRECT:
      // Starts from bits 0-4, then drops bit 0 without albedo and bit 4 without scatter: with both
      // off, 31 - 1 - 16 = 14.
      return 31u & ~(albedo ? 0u : 1u) & ~(scatter ? 0u : 16u);
    case VIEW_LIGHTING_INDIRECT:
      // The fixed bits are 1 to 5, so bit 0 is set just when p_indirect brings it.
      return p_indirect | 0x3Eu;
    case VIEW_DIFFUSE_COMPLETE:
      return albedo ? 19u : 18u;
    case VIEW_DIFFUSE_DIRECT:
      return (scatter ? 16u : 0u) | (albedo ? 3u : 2u);
    case VIEW_DIFFUSE_INDIRECT:
      return p_indirect | 0x1Au;
    case VIEW_SPECULAR_COMPLETE:
      return refraction ? 36u : 4u;
    case VIEW_SPECULAR_DIRECT:
      return 4u;
    case VIEW_SPECULAR_INDIRECT:
      // The complete view's bits plus 8: 36 + 8 = 44, 4 + 8 = 12.
      return p_indirect | (refraction ? 44u : 12u);
    default:
      return 255u;
  }
}

}  // namespace orvo
