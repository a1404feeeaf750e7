// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/texturepreview.h"

#include "material/materialsubroutine.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"

namespace orvo {

namespace {
// Holds the one installed action, shared by the setter and the toggle. As a function-local static
// it is constructed on the first call, so an action can be installed even while other files'
// statics are still initialising.
TexturePreviewAction& action() {
  static TexturePreviewAction s_action;
  return s_action;
}
}  // namespace

void setTexturePreviewAction(TexturePreviewAction p_action) { action() = std::move(p_action); }

void toggleTexturePreview(MaterialSubroutine& p_subroutine, MatField& p_field, SmartReferenceObject* p_button) {
  if (!action()) return;
  TexturePreviewRequest request;
  request.material = p_subroutine.getMaterial();
  if (p_field.getTypeCode() == MATFIELD_TEXTURE) request.texture = static_cast<MatFieldTexture&>(p_field).box().texture();
  if (MatField* channel = p_subroutine.findField("Channel").get()) {
    // The request carries the address of the field's value, not a copy, so it is good only while
    // the subroutine passed beside it lives.
    if (channel->getTypeCode() == MATFIELD_ENUM) request.channel = static_cast<MatFieldEnum*>(channel)->value();
    if (channel->getTypeCode() == MATFIELD_INT) request.channel = static_cast<MatFieldInt*>(channel)->value();
  }
  request.subroutine = &p_subroutine;
  request.button = p_button;
  // A copy runs: the action may install another.
  const TexturePreviewAction run = action();
  run(request);
}

}  // namespace orvo
