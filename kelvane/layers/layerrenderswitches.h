// Sixteen process-wide switches of layer rendering, set at start-up (switch 0 first) to
// 1,1,1,1,0,1,0,0,0,0,0,1,1,1,1,1. Read here: 0 sparse rendering, 2 no sparse texture branch in
// shaders, 6 compute rendering, 11 padding, 13 raster-in-place instead of compute.
#pragma once

#include <cstdint>

namespace orvo {

class LayerRenderSwitches {
 public:
  static constexpr uint32_t kCount = 16;
  static bool get(uint32_t p_switch);
  static void set(uint32_t p_switch, bool p_on);
};

}  // namespace orvo
