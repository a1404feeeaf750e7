// NoResultsText: the notice a library window's grid shows when nothing passes its filters and
// search, "No Results. Clear Filters?", with "Clear Filters" underlined. A mouse release over
// the underlined words runs the click callback (the window clears every filter and term).
#pragma once

#include <functional>

#include "gui/control.h"

namespace orvo {

class Text;

class NoResultsText : public Control {
 public:
  static constexpr const char* kText = "No Results. Clear Filters?";

  NoResultsText(const char* p_unused = nullptr);
  ~NoResultsText() override;

  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

  // The horizontal span of "Clear Filters" from the control's left edge.
  void linkSpan(float& r_from, float& r_to) const;

  std::function<void()> onClick;

 private:
  Text* m_text = nullptr;
};

}  // namespace orvo
