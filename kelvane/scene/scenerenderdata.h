// SceneRenderData: the per-view render data the light packers read. A stand-in with only the
// members the packers use, until the raster scene renderer lands and owns the full record.
#pragma once

#include <cstdint>

#include "cpr/buffer.h"
#include "core/bounds.h"
#include "scene/lightpacking.h"

namespace orvo {

class Light;

struct SceneRenderData {
  const Light* lights[kMaxLights] = {};  // in packing order, shadow-casting lights first
  uint32_t lightCount = 0;
  uint32_t shadowLightCount = 0;
  Bounds sceneBox = {{0, 0, 0}, {0, 0, 0}};  // an empty scene reports all zeros
  int32_t unitIndex = 2;                     // the document's length unit (2: metres)
  cpr::Buffer lightBuffers[2];               // "bLightData", "bLightProjections"; kept between frames
};

}  // namespace orvo
