// One row of the Layers window's list: the layer it shows, its nesting depth, its neighbours in
// list order and the group rows whose blocks close below it (innermost first).
#pragma once

#include <functional>
#include <vector>

#include "gui/control.h"
#include "layers/layer.h"

namespace orvo {

class RowItem : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("NLRI");
  static constexpr float kHeight = 29.0f;
  static constexpr float kChinHeight = 5.0f;

  explicit RowItem(Layer* p_layer) : layer(p_layer) {}
  uint32_t typeCode() const override { return kTypeCode; }
  void drawSelf() override;
  // A left press and its release select through the owning list (Shift and Ctrl as held).
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

  // Takes the depth being collected.
  void relayout(int p_depth) { depth = p_depth; }
  // Units the row is narrower than a top-level row: 5 per enclosing group below the root,
  // not counting a mask stack's owner.
  float indent() const;

  Layer* layer;  // not counted: the map of rows drops a row whose layer left its project
  int depth = 0;
  RowItem* rowBelow = nullptr;
  RowItem* rowAbove = nullptr;
  RowItem* chinRow = nullptr;           // for an open group: the row its block closes on
  std::vector<RowItem*> chins;          // group rows closing on this row, innermost first
  std::vector<GUIQuad> chinQuads;       // where those chins sit, in the pane's space
  std::function<void(RowItem*, bool, const Input&)> onSelect;  // (row, release, input)
  std::function<bool(const Layer*)> selected;                 // whether the layer is selected
};

}  // namespace orvo
