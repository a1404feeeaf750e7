// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scene/vpguide.h"

namespace orvo {

float& viewChangeTimer() {
  static float timer = 0.0f;
  return timer;
}

}  // namespace orvo
