// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// LazyMouseSettings: the stroke smoothing block of a brush. Only laziness (the rope length in
// pixels) is edited and stored; brushes always carry 1, 100 and 10 for the others.
#pragma once

#include <cstdint>

namespace orvo {

struct LazyMouseSettings {
  int32_t averageCount = 1;   // lazy points averaged for the target (1: none)
  int32_t laziness = 0;       // rope length in pixels
  int32_t curvePercent = 100; // how far the outer control points of a curve segment pull, 0: straight
  int32_t stepPixels = 10;    // pitch of the emitted points in pixels

  void reset() { *this = LazyMouseSettings(); }
};

}  // namespace orvo
