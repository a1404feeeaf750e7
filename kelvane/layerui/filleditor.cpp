// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layerui/filleditor.h"

#include "gui/windowregistry.h"

namespace orvo {

// The name set here is the one find() looks up, so the two strings must stay the same. Equal
// minimum and preferred sizes keep the window from starting smaller than its layout size.
FillEditor::FillEditor() : AutoWindow("Fill Editor") {
  setName("filleditor");
  setMinWidth(kWidth);
  setMinHeight(kHeight);
  setPreferredWidth(kWidth);
  setPreferredHeight(kHeight);
}

FillEditor::~FillEditor() { fillSettingsDrawer = nullptr; }

void FillEditor::setQuad(const GUIQuad& p_quad) { AutoWindow::setQuad(p_quad); }

void FillEditor::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = kWidth;
  r_height = kHeight;
  r_stretchX = false;
  r_stretchY = true;
}

// The cast also yields null if the window registered under that name is of another type.
FillEditor* FillEditor::find() { return dynamic_cast<FillEditor*>(WindowRegistry::findWindow("filleditor")); }

}  // namespace orvo
