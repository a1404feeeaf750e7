// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CanvasToolOverlayDrawer: the texture canvas's child that draws, after the canvas content and
// before the viewport's buttons, the current tool's canvas overlay and the guides' tool
// overlays in the canvas's pixels, and keeps the drag-material guide informed while something
// is dragged over the canvas. It is never laid out: it draws over its canvas's rectangle.
// Main thread only.
#pragma once

#include <cstdint>

#include "cpr/render.h"
#include "gui/control.h"

namespace orvo {

class ViewportCanvas;

class CanvasToolOverlayDrawer : public Control {
 public:
  explicit CanvasToolOverlayDrawer(ViewportCanvas* p_canvas);
  ~CanvasToolOverlayDrawer() override;
  void drawSelf() override;

  // The cpr viewport the last draw set (tools and tests).
  const cpr::Rect& lastViewport() const { return overlayViewport; }

 private:
  ViewportCanvas* canvas = nullptr;  // not owned: the canvas owns this drawer
  cpr::Rect overlayViewport;
};

}  // namespace orvo
