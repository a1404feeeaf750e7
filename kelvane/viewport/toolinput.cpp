// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/toolinput.h"

#include "gui/framegui.h"

namespace orvo {

// Stamps the record with the current press time and sets both pen samples to kind 1 at full
// pressure, whatever PenSample's own defaults hold.
ToolInput::ToolInput() : time(currentPressTime()) {
  for (PenSample& extras : pointerExtras) {
    extras = PenSample();
    extras.kind = 1;
    extras.pressure = 1.0f;
  }
}

}  // namespace orvo
