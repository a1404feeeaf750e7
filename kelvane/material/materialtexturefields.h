// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The walk over a material's texture fields that the library, packing and resource filters share.
#pragma once

#include <functional>

namespace orvo {

class MaterialResource;
class MatFieldTexture;

// Calls p_visit with each texture field of the material, slot by slot and in each subroutine's
// field order. A field whose texture is still loading is visited as it stands; callers that need
// the texture call finishLoad first.
void forEachTextureField(const MaterialResource& p_material, const std::function<void(MatFieldTexture&)>& p_visit);

}  // namespace orvo
