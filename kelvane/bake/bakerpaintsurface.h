// BakerPaintSurface: the Baker Map Editor's canvas. It shows the editor's current map through
// the editor's view (zoom and pan, v up as maps are) with the destination's UV wireframe over
// it, and turns pointer input into the editor's work: a left press or drag paints dabs along the
// pointer's way (Alt: picks the colour instead), a middle or right drag pans, the wheel zooms
// about the pointer, a move updates the destination's paint cursor; while hovered the mouse
// cursor is the cross. Releasing the left button after painting commits the stroke (read-back,
// the destination's auto-bake, the undo label), with or without modifiers, so that no painted
// stroke stays out of the maps.
#pragma once

#include <cstdint>

#include "gui/inputsurface.h"

namespace orvo {

class BakerPaintWindow;

class BakerPaintSurface : public InputSurface {
 public:
  static constexpr uint32_t kTypeCode = controlCode("BPSF");

  // The window is not owned: it holds the surface and detaches it when it goes.
  explicit BakerPaintSurface(BakerPaintWindow* p_window);
  ~BakerPaintSurface() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void drawSelf() override;
  void detach() { m_window = nullptr; }

  // The pointer's position in map UV through the view, and the last movement in UV.
  void pointerUV(float& r_u, float& r_v, float& r_du, float& r_dv) const;

 private:
  void press();
  void drag();
  void release();
  void move();
  void zoomByWheel();
  void hover(bool p_entered);

  BakerPaintWindow* m_window;
  bool m_cursorPushed = false;
  // A dab was painted since the left button went down.
  bool m_painted = false;
};

}  // namespace orvo
