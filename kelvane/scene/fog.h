// Fog: the parameters of one fog volume, as the raster renderer's fog pass reads them from the
// scene's fog list. FogSceneObject (fogsceneobject.h) owns one and registers it while visible.
#pragma once

#include <cstdint>

#include "core/smartreference.h"

namespace orvo {

enum FogFalloff : int32_t { FOG_LINEAR = 0, FOG_INVERSE_SQUARE = 1, FOG_EXPONENTIAL = 2 };

class Fog : public SmartReferenceObject {
 public:
  int32_t falloff = FOG_EXPONENTIAL;  // FogFalloff
  float color[3] = {1.0f, 1.0f, 1.0f};
  float distance = 1000.0f;  // scene units
  float opacity = 0.1f;      // maximum opacity, 0-1
  float skyIllumination = 1.0f;
  float lightIllumination = 1.0f;
  float dispersion = 0.2f;  // 0-1
};

// What the fog pass takes of one fog.
struct FogPassValues {
  float color[3];
  float opacity;
  float inverseDistance;    // 1 / max(distance, 0.000001)
  float dispersion;          // within 0..1
  float oneMinusDispersion;
  float skyIllumination;    // the ambient (sky) pass
  float lightIllumination;  // each light's pass
  float falloff[3];         // one-hot: linear, inverse square, exponential (falloff mod 3)
};
FogPassValues fogPassValues(const Fog& p_fog);

}  // namespace orvo
