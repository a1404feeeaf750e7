// The list area of the Layers window, the content of its scroll box: it holds the rows and
// chins, is as tall as they are and as wide as the window less the scroll bar and a gap, and
// takes drops outside the rows: dragged layers move to the bottom (or the top) of the root, and
// library assets and materials become new layers there.
#pragma once

#include "gui/control.h"

namespace orvo {

class NewLayerWindow;

class LayerPane : public Control {
 public:
  explicit LayerPane(NewLayerWindow* p_window) : window(p_window) {}

  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // Keeps the bottom-left corner, takes the list's width and lays the rows out from the top.
  void setQuad(const GUIQuad& p_quad) override;
  // Refused within 3 units of the top edge (the window takes drops there).
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void drawOverlay() override;
  // A drop at the root-space point: layers are moved, assets and materials make new layers, at
  // the top of the root when p_atTop (or the point is within 3 units of the top edge), else at
  // its bottom. With p_testOnly only the answer.
  bool dropPayload(float p_x, float p_y, DragPayload* p_payload, bool p_testOnly, bool p_atTop);

  NewLayerWindow* window;  // not counted: the window owns the pane
  float rowsHeight = 0.0f;
  float listWidth = 0.0f;
};

}  // namespace orvo
