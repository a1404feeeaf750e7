// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ToolInput: the record a scene viewport hands to every call of the current tool's scene
// handlers (VPTool::mouseDown ...): where the event happened, through which camera, and what
// the pointer, pen and modifiers did.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "gui/input.h"
#include "render/cameraview.h"

namespace orvo {

class Scene;
class Viewport;

struct ToolInput {
  ToolInput();

  Viewport* viewport = nullptr;
  CameraView camera;        // the viewport camera's view, sized to the viewport
  float pixelScale = 1.0f;  // render pixels per GUI unit
  Scene* scene = nullptr;
  bool showGuides = true;
  // View rays at the current and at the previous cursor position (the cursor minus the last
  // movement): origins, directions without and with the camera's lens distortion.
  Vector3 rayOrigin{0, 0, 0};
  Vector3 rayDirection{0, 0, 0};
  Vector3 previousRayOrigin{0, 0, 0};
  Vector3 previousRayDirection{0, 0, 0};
  Vector3 lensRayDirection{0, 0, 0};
  Vector3 previousLensRayDirection{0, 0, 0};
  // The input surface's two pointer-extras records, the earlier pen sample (on a press the
  // current one) then the current one: a pen at full pressure unless filled.
  PenSample pointerExtras[2];
  int32_t button = -1;  // 0 left, 1 middle, 2 right; -1 none
  float cursorX = 0.0f, cursorY = 0.0f;  // from the viewport's bottom-left corner, GUI units
  float movementX = 0.0f, movementY = 0.0f;
  uint32_t modifiers = 0;  // 1 Shift, 2 Ctrl, 4 Alt, 8 Cmd
  // When the event happened, seconds of the GUI clock: a press's own time while it is handed
  // out (currentPressTime), so that double clicks are timed by the clicks, not by the passes.
  double time = 0.0;
};

}  // namespace orvo
