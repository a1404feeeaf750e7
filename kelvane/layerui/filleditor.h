// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FillEditor: the "filleditor" window of the flood-fill paint tool. It holds no settings and
// builds no controls: the flood-fill tool builds its "Fill Settings" drawer into the tool
// settings window and keeps it here, so the tool's other passes find it again; those passes do
// nothing while no "filleditor" window exists. 300 × 600, stretching vertically only.
#pragma once

#include "gui/autowindow.h"
#include "gui/drawer.h"

namespace orvo {

class FillEditor : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("FLED");
  static constexpr float kWidth = 300.0f, kHeight = 600.0f;

  FillEditor();
  ~FillEditor() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void setQuad(const GUIQuad& p_quad) override;
  // 300 × 600; stretches vertically, not horizontally.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override {}
  void processKeyboard(const Input&) override {}

  // The registered "filleditor" window; null when there is none.
  static FillEditor* find();

  // The "Fill Settings" drawer of the flood-fill tool's last settings build (owned by the
  // items of the panel that shows it; kept counted so that it never dangles).
  SmartReference<Drawer> fillSettingsDrawer;
};

}  // namespace orvo
