// FilterDisplay: the colour-label marker of a library tile. It shows the asset's label
// ("browserfilter0.tga".."browserfilter7.tga") and, pressed on an installed asset that is not
// downloading, opens a pop-up of the eight labels; picking one sets the asset's label and
// reports it through onPick.
#pragma once

#include <functional>

#include "gui/control.h"
#include "gui/focusedwindow.h"
#include "library/library.h"

namespace orvo {

class FilterDisplay : public Control {
 public:
  explicit FilterDisplay(Library::Node* p_node);
  ~FilterDisplay() override;

  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

  // Opens the pop-up; false (nothing opens) for an asset not installed or queued.
  bool openPopup();
  // The pick of label n (0 to 7): the label set, the pop-up closed, onPick called.
  void pick(int p_label);
  void closePopup();
  bool popupOpen() const { return m_popup && m_popup->getFrame(); }

  std::function<void(int)> onPick;
  Library::Node* node = nullptr;

 private:
  SmartReference<FocusedWindow> m_popup;
};

}  // namespace orvo
