// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scenepanel/bakermapsettingswindow.h"

namespace orvo {

BakerMapSettingsWindow::BakerMapSettingsWindow() : AutoWindow("Map Settings") {
  setMinWidth(250.0f);
  setMinHeight(50.0f);
  setPreferredWidth(250.0f);
  setPreferredHeight(50.0f);
  // A floating pop-up: neither movable into docks, fixed nor dockable.
  clearDockingFlags();
}

BakerMapSettingsWindow::~BakerMapSettingsWindow() = default;

}  // namespace orvo
