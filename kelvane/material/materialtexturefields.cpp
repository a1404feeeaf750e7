// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialtexturefields.h"

#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"

namespace orvo {

// Walks the slots in ascending order, skips empty ones and hands on the fields whose type code is
// MATFIELD_TEXTURE, the check that makes the downcast valid. The local reference holds the
// subroutine while its fields are visited.
void forEachTextureField(const MaterialResource& p_material, const std::function<void(MatFieldTexture&)>& p_visit) {
  for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot) {
    SmartReference<MaterialSubroutine> subroutine = p_material.getSubroutine(slot);
    if (!subroutine) continue;
    for (const SmartReference<MatField>& field : subroutine->fields())
      if (field && field->getTypeCode() == MATFIELD_TEXTURE) p_visit(static_cast<MatFieldTexture&>(*field));
  }
}

}  // namespace orvo
