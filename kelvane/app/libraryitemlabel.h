// LibraryItemLabel: the name of a library tile. In the thumbnail layouts the name wraps to two
// lines at most: a one-line name too wide is cut in its middle, longer names keep their first
// and last lines joined by "...\n...", each trimmed to fit. In the list layout it is one line,
// cut in its middle when drawn. Clicks on the label act on its tile.
#pragma once

#include <string>

#include "gui/control.h"

namespace orvo {

class LibraryItemLabel : public Control {
 public:
  LibraryItemLabel(const char* p_name, int p_multiLine);
  ~LibraryItemLabel() override;

  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

  // The text as drawn: the laid-out lines (multi-line), else the name cut to the label's width.
  std::string shownText() const;
  // The multi-line layout of the name for the style's box width and the width w.
  static std::string layoutName(const TextStyle& p_style, const std::string& p_name, float p_width, int& r_lineCount);

  int multiLine = 0;
  bool selected = false;
  float extraWidth = 0.0f;
  std::string displayText;
  int lineCount = 1;
};

}  // namespace orvo
