// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ToolSettingsWindow: the editor's "toolsettings" window, titled "Tool Settings". Its content
// is whatever the current tool's placeToolSettings added; the toolbar empties it on every tool
// switch. The GUI's keyboard-shortcut walk passes over it and the controls inside it, so keys
// typed into a tool's fields never switch tools.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class ToolSettingsWindow : public AutoWindow {
 public:
  ToolSettingsWindow();
  bool acceptsShortcuts() override { return false; }
};

}  // namespace orvo
