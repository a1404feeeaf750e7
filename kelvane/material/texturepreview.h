// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The viewport's texture preview as materials see it. Stand-in until the viewport is built:
// the guide's record (the material, the channel field and the texture it shows, and clearing)
// and the place where the editor registers its guide, with the preview toggle that a texture
// field's preview button runs.
//
// Main thread only.
#pragma once

#include "core/smartreference.h"

namespace orvo {

class MatField;
class MaterialResource;
class MaterialSubroutine;
class TextureResource;

class VPGuideTexturePreview : public SmartReferenceObject {
 public:
  // Drops the material, channel field and texture.
  void clear();

  SmartReference<MaterialResource> material;
  SmartReference<MatField> channelField;
  SmartReference<TextureResource> texture;
};

// The guide the editor registered (null: none). The registry holds a reference.
void setTexturePreviewGuide(VPGuideTexturePreview* p_guide);
VPGuideTexturePreview* texturePreviewGuide();

// The preview toggle of a texture field: without a guide nothing happens; when the guide shows
// this material and the field's texture already, or the field has no texture, the guide is
// cleared; otherwise it shows the material, the texture and the subroutine's "Channel" field.
void toggleTexturePreview(MaterialSubroutine& p_subroutine, MatField& p_field);

}  // namespace orvo
