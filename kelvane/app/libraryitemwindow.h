// LibraryItemWindow: the panel of a library window's grid. It holds the tiles in display
// order and wraps them into rows of the panel's width (one tile per row in list mode).
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class LibraryWindow;

class LibraryItemWindow : public AutoWindow {
 public:
  explicit LibraryItemWindow(LibraryWindow* p_owner);
  ~LibraryItemWindow() override;

  LibraryWindow* owner() const { return m_owner; }
  // A press on the empty part of the grid (presses on a tile go to the tile) clears the selection.
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  // A material swatch dropped on the grid becomes a new user material, layers of a texture
  // project a smart material or smart mask: both through the asset-creation window.
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

 private:
  LibraryWindow* m_owner = nullptr;
};

}  // namespace orvo
