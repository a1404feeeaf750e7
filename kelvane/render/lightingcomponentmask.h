// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The lighting-component mask of a view mode: which lighting components the lighting component
// views 20-27 keep, bound by the materials as "uShadingComponents". Stand-in: the least the
// renderer needs of the extended-controls helpers until those land.
#pragma once

#include <cstdint>

namespace orvo {

struct ComponentViewSettings;

// p_indirect: the indirect bits the indirect-only views 21, 24 and 27 add. 255 for modes
// outside 20-27.
uint32_t lightingComponentMask(uint32_t p_viewMode, const ComponentViewSettings& p_settings, uint32_t p_indirect);

}  // namespace orvo
