// PropertiesWindow: the object panel of the scene window. It holds the panel the selected object
// places, or a centred placeholder ("No Selection", "Multiple Selections").
//
// The Materials window uses one as the palette's host panel for the selected material.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class PropertiesWindow : public AutoWindow {
 public:
  PropertiesWindow();
  ~PropertiesWindow() override;

  // Removes every item and shows the text centred.
  void showPlaceholder(const char* p_text);
  // Eight empty rows, then "No Selection" (or "Multiple Selections" when p_none is false)
  // centred between two stretch spaces in a dim colour.
  void showNoSelection(bool p_none);
  // The placeholder shown, or null while an object's panel is shown.
  const char* placeholder() const { return m_placeholder; }
  void clearPlaceholder() { m_placeholder = nullptr; }

 private:
  const char* m_placeholder = nullptr;
};

}  // namespace orvo
