// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportSettingsWindow: the small floating panel the options button of a viewport opens next
// to it ("Viewport Settings", registered "vpsettings" while open). The viewport that opened it
// fills it with controls bound to its own options; a second click closes it, and so does the
// viewport going away. At most one exists at a time.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class Viewport;

class ViewportSettingsWindow : public AutoWindow {
 public:
  ViewportSettingsWindow();
  ~ViewportSettingsWindow() override;

  // Opens the panel for the viewport, or closes an open one.
  static void toggle(Viewport* p_viewport);
  // Closes the panel when the viewport filled it (the viewport is going away).
  static void closeFor(const Viewport* p_viewport);

  const Viewport* owner = nullptr;
};

}  // namespace orvo
