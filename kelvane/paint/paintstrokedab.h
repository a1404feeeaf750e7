// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintStrokeDab: one placed dab of a stored paint stroke.
#pragma once

#include "core/vector.h"

namespace orvo {

// STAND-IN for the dab of the dab-placement work (not built yet); a read empties the list.
struct PaintStrokeDab {
  Vector4 position = {0, 0, 0, 0};
};

}  // namespace orvo
