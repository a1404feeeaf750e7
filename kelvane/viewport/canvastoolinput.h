// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CanvasToolInput: what the texture canvas hands the viewport tool's canvas operations for one
// pointer event: the canvas and its view, the scene, the pen samples, the button, the cursor
// relative to the viewport, the movement, the point in canvas coordinates (0 to 1 across the
// canvas, v from its bottom edge) with its movement in canvas units, and the held modifiers.
#pragma once

#include <cstdint>

#include "gui/input.h"
#include "viewport/canvasinputsurface.h"

namespace orvo {

class Scene;
class Viewport;

struct CanvasToolInput {
  Viewport* viewport = nullptr;
  CanvasViewState view;
  Scene* scene = nullptr;
  PenSample previousPen;
  PenSample currentPen;
  int32_t button = 0;  // 0 left, 1 middle, 2 right
  float x = 0.0f;      // the cursor from the viewport's origin
  float y = 0.0f;
  float x0 = 0.0f;  // the viewport's origin in root coordinates
  float y0 = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  float du = 0.0f;
  float dv = 0.0f;
  uint16_t modifiers = 0;  // 1 Shift, 2 Ctrl, 4 Alt, 8 Cmd
};

}  // namespace orvo
