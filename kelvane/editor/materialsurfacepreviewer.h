// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MaterialSurfacePreviewer: a material previewer that shows a whole material surface. Each
// channel of the shown mask is filled into a texture of its own by the surface's fill pass (at
// twice the target's width, 512 without a target), with the surface's projection made UV (the
// preview has no mesh to project onto) and its tiling divided among a brush's sprite-sheet
// frames for "Fit To Brush"; then the preview material (built from inline material text and
// named "Surface Previewer", never cached) is rendered on the preview object into the target.
//
// With a texture project the preview material's texture fields take the channel textures where
// the project's links would put its maps (a Mask-only preview shows the mask as albedo); without
// one the preview material shows its own defaults and the channel textures are only kept
// (channelTexture) for the owner.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "editor/materialpreviewer.h"
#include "material/projector.h"

namespace orvo {

class LayerProject;
class MaterialSurface;
class TextureResource;

class MaterialSurfacePreviewer : public MaterialPreviewer {
 public:
  // The material text the preview material is built from.
  static const char* const kPreviewMaterialText;

  MaterialSurfacePreviewer();
  ~MaterialSurfacePreviewer() override;

  // Builds the preview material, replacing the current one (none when the text does not parse).
  void createPreviewMaterial();
  // Renders the channels of p_mask and then the preview material into r_target (made as a
  // 512 x 512 render target when empty). True when the target was made here, or when the mask
  // names a channel or differs from the previous mask. p_frames is the sprite-sheet frame count
  // of the brush that uses the surface (1 without one).
  bool render(SmartReference<TextureResource>& r_target, const MaterialSurface& p_surface, LayerProject* p_project,
              uint32_t p_mask, int32_t p_frames);
  // The projection a preview fills with: projected modes (tri-planar, 3D, planar) become UV,
  // and "Fit To Brush" with several sprite-sheet frames divides the U tiling among them.
  static Projector previewProjection(const Projector& p_projector, int32_t p_frames);
  // The texture the last render filled channel p_channel into; null when it was not shown.
  TextureResource* channelTexture(int32_t p_channel) const;

  SmartReference<MaterialResource> previewMaterial;
  uint32_t lastChannelMask = 0xffffff;
  uint64_t channelKeys[24] = {};

 private:
  SmartReference<TextureResource> m_channels[24];
};

}  // namespace orvo
