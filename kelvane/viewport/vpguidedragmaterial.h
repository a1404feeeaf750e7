// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideDragMaterial ("DGMT"): helps the user aim a material, library asset or layer drag.
// While a drag payload is under way and the material-assignment logic has handed the guide a
// texture (the active texture project's material-ID map), the project's meshes show that
// texture in the scene viewports and the texture canvas shows it over its image, so that each
// region a drop would hit shows its ID colour. The guide asks for the depth pass under the same
// condition; it never clears the texture itself.
//
// STAND-IN (#161): the material-assignment logic does not hand the guide a texture yet, so the guide
// answers the depth request and draws nothing. Drawing the project's meshes with the texture and
// the canvas overlay come with the project route of material assignment.
#pragma once

#include "core/smartreference.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class TextureResource;

class VPGuideDragMaterial : public VPGuide {
 public:
  uint32_t getTypeCode() const override { return fourCC("DGMT"); }
  // While a drag payload exists and the guide holds a texture.
  bool needsDepthPass(const VPDrawRecord& p_view) override;
  void drawUI(const VPDrawRecord& p_view) override;
  void drawToolOverlay(const CanvasOverlayContext& p_context) override;

  // Set and cleared by the material-assignment logic only.
  SmartReference<TextureResource> dragTexture;

 private:
  bool showing() const;
};

}  // namespace orvo
