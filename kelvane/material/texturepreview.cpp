// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/texturepreview.h"

#include "material/materialresource.h"
#include "material/matfieldtexture.h"

namespace orvo {

namespace {
SmartReference<VPGuideTexturePreview>& guide() {
  static SmartReference<VPGuideTexturePreview> s_guide;
  return s_guide;
}
}  // namespace

void VPGuideTexturePreview::clear() {
  material = nullptr;
  channelField = nullptr;
  texture = nullptr;
}

void setTexturePreviewGuide(VPGuideTexturePreview* p_guide) { guide() = p_guide; }

VPGuideTexturePreview* texturePreviewGuide() { return guide().get(); }

void toggleTexturePreview(MaterialSubroutine& p_subroutine, MatField& p_field) {
  VPGuideTexturePreview* preview = guide().get();
  if (!preview) return;
  TextureResource* texture = nullptr;
  if (p_field.getTypeCode() == MATFIELD_TEXTURE) texture = static_cast<MatFieldTexture&>(p_field).box().texture();
  const bool showing = preview->material.get() == p_subroutine.getMaterial() && preview->texture.get() == texture;
  preview->clear();
  if (showing || !texture) return;
  preview->material = p_subroutine.getMaterial();
  preview->texture = texture;
  preview->channelField = p_subroutine.findField("Channel");
}

}  // namespace orvo
