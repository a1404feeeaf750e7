// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Configure Maps window ("bakerconfig"): one minor drawer per map category with a check box per map choosing whether the map is listed in the baker panel's Maps drawer.
// One window for the whole run, refilled by the baker panel (scenepanel/bakerpanel.h); its
// controls point into one baker, which empties the window when it goes away.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class BakerConfigureWindow : public AutoWindow {
 public:
  BakerConfigureWindow();
  ~BakerConfigureWindow() override;
};

}  // namespace orvo
