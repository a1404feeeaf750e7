// The visibility toggle of a layer row. A left press flips the layer's visibility at once and
// starts painting: while the button stays down, every row of the Layers window the pointer
// passes over (by height alone, and every row between two heights the pointer jumped between)
// takes the same visibility. The release ends the painting.
#pragma once

#include "gui/checkbox.h"

namespace orvo {

class RowVisBox : public CheckBox {
 public:
  RowVisBox() = default;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;

  // Shared by every row: whether a visibility paint is under way and the value it paints.
  static bool painting;
  static bool paintedValue;
  // The pointer's height (root space) at the last press or drag of the paint.
  static float lastPaintY;
};

}  // namespace orvo
