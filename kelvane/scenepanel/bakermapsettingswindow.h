// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Map Settings window ("bakermapsettings"): one map's file suffix and its pass's own settings.
// One window for the whole run, refilled by the baker panel (scenepanel/bakerpanel.h); its
// controls point into one baker, which empties the window when it goes away.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class BakerMapSettingsWindow : public AutoWindow {
 public:
  BakerMapSettingsWindow();
  ~BakerMapSettingsWindow() override;
};

}  // namespace orvo
