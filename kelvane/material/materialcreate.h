// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Getting and making named materials.
//
// STAND-IN for the material editor's createMaterial until material editing lands: the least
// the scene needs (the scene file's materials and the default material of a new scene).
//
// Main thread only.
#pragma once

#include "core/smartreference.h"
#include "material/materialresource.h"

namespace orvo {

// The built-in default material text.
extern const char* const kDefaultMaterialText;

// With p_shared, the cached material of the name ("Default" when null) is returned when there
// is one. Otherwise a material is made from p_text (the default material text when null),
// registered under the name ("Default" when null) and its animator's groups checked. Null when
// the text cannot be read (logged by the reader).
SmartReference<MaterialResource> createMaterial(const char* p_name, const char* p_text, bool p_shared);

}  // namespace orvo
