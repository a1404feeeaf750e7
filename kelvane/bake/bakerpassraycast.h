// BakerPassRaycast: the base of every pass that traces rays from the destination meshes to the
// sources, and BakerPassCageEstimate, the pass that measures the cage offset (run only by the
// cage estimate, outside the baker's pass list). The tracing itself comes with the bake run.
#pragma once

#include "bake/bakerpass.h"

namespace orvo {

class BakerPassRaycast : public BakerPass {
 public:
  BakerPassRaycast() = default;

  bool useCagePaint = true;   // bind the destinations' painted offset and skew maps
  bool showProgress = false;  // open a progress window in beginBake
  float traceDirScale = 1.0f;
  float traceBias = 0.0f;
};

class BakerPassCageEstimate : public BakerPassRaycast {
 public:
  BakerPassCageEstimate();
};

}  // namespace orvo
