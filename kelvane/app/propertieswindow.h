// PropertiesWindow: the object panel of the scene window. It holds the panel the selected object
// places, or a centred placeholder ("No Selection", "Multiple Selections").
//
// STAND-IN: the material subsystem's properties window replaces this one when it lands; only the
// placeholder and the panel place exist here.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class PropertiesWindow : public AutoWindow {
 public:
  PropertiesWindow();
  ~PropertiesWindow() override;

  // Removes every item and shows the text centred.
  void showPlaceholder(const char* p_text);
  // The placeholder shown, or null while an object's panel is shown.
  const char* placeholder() const { return m_placeholder; }
  void clearPlaceholder() { m_placeholder = nullptr; }

 private:
  const char* m_placeholder = nullptr;
};

}  // namespace orvo
