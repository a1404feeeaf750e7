// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CanvasOverlayContext: what the texture canvas hands the tool's and the guides' overlay
// drawing: the canvas, its view, the scene and a scale fixed at 1.
#pragma once

#include "viewport/canvasinputsurface.h"

namespace orvo {

class Scene;
class Viewport;

struct CanvasOverlayContext {
  Viewport* viewport = nullptr;
  CanvasViewState view;
  Scene* scene = nullptr;
  float scale = 1.0f;
};

}  // namespace orvo
