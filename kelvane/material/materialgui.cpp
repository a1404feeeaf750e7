// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialgui.h"

namespace orvo {

// Hands every caller the same hook table, built empty on first use.
MaterialGuiHooks& materialGuiHooks() {
  static MaterialGuiHooks s_hooks;
  return s_hooks;
}

}  // namespace orvo
