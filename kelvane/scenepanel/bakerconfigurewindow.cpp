// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scenepanel/bakerconfigurewindow.h"

namespace orvo {

BakerConfigureWindow::BakerConfigureWindow() : AutoWindow("Configure Maps") {
  setMinWidth(240.0f);
  setMinHeight(742.0f);
  setPreferredWidth(240.0f);
  setPreferredHeight(742.0f);
  // A floating pop-up: neither movable into docks, fixed nor dockable.
  clearDockingFlags();
}

BakerConfigureWindow::~BakerConfigureWindow() = default;

}  // namespace orvo
