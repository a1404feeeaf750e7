// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/creatematerial.h"

#include "material/materialcreate.h"
#include "material/materialresource.h"

namespace orvo {

const char* defaultMaterialText() { return kDefaultMaterialText; }

SmartReference<MaterialResource> createMaterial(const char* p_text) {
  // Three arguments select the overload from materialcreate.h, so neither call recurses. Only this
  // branch passes the shared name, which keeps text-made materials unshared.
  if (!p_text) return createMaterial(kSharedDefaultMaterialName, kDefaultMaterialText, true);
  return createMaterial(nullptr, p_text, false);
}

}  // namespace orvo
