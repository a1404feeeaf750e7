// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FillEditor: the "filleditor" window of the paint tools' fill; it keeps the "Fill Settings"
// drawer the flood-fill tool builds into the tool settings window, and the flood fill's
// settings panel is built only while it exists.
//
// Stand-in: the fill editor of the layers window's effect editors (with the paint material's
// own panels); that window replaces this one when it lands.
#pragma once

#include "gui/autowindow.h"
#include "gui/drawer.h"

namespace orvo {

class FillEditor : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("FLED");

  FillEditor();
  ~FillEditor() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // The registered "filleditor" window; null when there is none.
  static FillEditor* find();

  SmartReference<Drawer> fillSettingsDrawer;
};

}  // namespace orvo
