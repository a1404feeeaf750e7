// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-IN for the Wavefront material library import of material editing, until that is
// built: the least model import needs. Each "newmtl NAME" entry becomes a shared material
// registered under NAME (so createMaterial with that name finds it), made from the default
// material text with its "Kd" colour as the albedo colour. Texture maps and every other
// statement are passed over.
//
// Main thread only.
#pragma once

#include <vector>

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;

// Reads the MTL file at p_path; the created materials are appended to r_materials. False when
// the file cannot be read. The two trailing arguments are unused here.
bool importMaterialLibrary(std::vector<SmartReference<MaterialResource>>& r_materials, const char* p_path,
                           int p_flags = 0, int p_options = 0);

}  // namespace orvo
