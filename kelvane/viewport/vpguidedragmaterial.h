// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideDragMaterial ("DGMT"): helps the user aim a material, library asset or layer drag.
// While a drag payload is under way and the material-assignment logic has handed the guide a
// texture (the current texture project's material-ID map, its object-ID map or plain white), the
// project's linked sub-meshes show that texture in the scene viewports in place of their shading,
// so that each region a drop would hit shows its ID colour. The guide asks for the depth pass
// under the same condition; it never clears the texture itself. The texture canvas draws no
// overlay of its own here: its image already is the project's map.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class TextureResource;
class VPGuideTexturePreview;

class VPGuideDragMaterial : public VPGuide {
 public:
  VPGuideDragMaterial();
  ~VPGuideDragMaterial() override;

  uint32_t getTypeCode() const override { return fourCC("DGMT"); }
  // While a drag payload exists, the guide holds a texture and a current project links a shown
  // sub-mesh.
  bool needsDepthPass(const VPDrawRecord& p_view) override;
  void drawUI(const VPDrawRecord& p_view) override;
  void drawToolOverlay(const CanvasOverlayContext& p_context) override;

  // Set and cleared by the material-assignment logic only.
  SmartReference<TextureResource> dragTexture;

  // The sub-meshes (uids) the guide shows the texture on now: the current project's linked
  // sub-meshes while it is showing, else none.
  std::vector<uint64_t> shownObjects() const;

 private:
  bool showing() const;
  // Points the preview at the texture and the project's sub-meshes; false when nothing to show.
  bool preparePreview();

  SmartReference<VPGuideTexturePreview> m_preview;
};

}  // namespace orvo
