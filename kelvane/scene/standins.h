// STAND-INS for services of other subsystems that the scene holds or calls, marked so that
// each is replaced when its subsystem lands:
//   - SceneReadProgress (application shell): the progress and cancel button a long read reports
//     to.
#pragma once

#include <cstdint>

#include "core/bounds.h"
#include "core/matrix.h"
#include "core/smartreference.h"
#include "scene/fourcc.h"

namespace orvo {

class SceneReadProgress {
 public:
  virtual ~SceneReadProgress() = default;
  virtual void setProgress(float p_fraction) = 0;
  virtual bool isCancelled() = 0;
};

}  // namespace orvo

namespace orvo {

class Light;

// What the clip-plane fit reads of a registered light: its position, rectangle lengths and
// sphere diameter; false for null.
struct LightClipShape {
  Vector3 position{0, 0, 0};
  float lengthX = 0.0f;
  float lengthY = 0.0f;
  float size = 0.0f;
};
bool lightClipShape(const Light* p_light, LightClipShape& r_shape);

}  // namespace orvo
