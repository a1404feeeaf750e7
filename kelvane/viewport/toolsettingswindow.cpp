// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/toolsettingswindow.h"

#include "gui/guiquad.h"

namespace orvo {

ToolSettingsWindow::ToolSettingsWindow() : AutoWindow("Tool Settings") {
  setMinWidth(300.0f);
  setMinHeight(180.0f);
  setPreferredWidth(300.0f);
  setPreferredHeight(180.0f);
  // Tighter margins than a property panel: the tools' rows sit close to the frame.
  setSpacing(3.0f, 3.0f, 4.0f, 4.0f);
  setQuad(GUIQuad::rect(0.0f, 0.0f, 312.0f, 180.0f));
}

}  // namespace orvo
