// BakerPassHeightPosition: the height and position maps, both written from one set of rays.
//
// Height is the signed distance of the high-poly hit above the destination surface along the
// destination's normal, remapped so that innerDistance gives 0 and outerDistance 1. Position is
// the hit's world position normalised to the bake's bounds: per axis by the box ("Bounding
// Box"), by the sphere around the box ("Bounding Sphere"), or unnormalised ("Disabled").
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassHeightPosition : public BakerPassRaycast {
 public:
  BakerPassHeightPosition();
  void storedFields(std::vector<StoredField>& r_fields) override;
  // Target 0 to (0.5, 0.5, 0.5, 0), then target 1 to (0, 0, 0, 0).
  void clearOutput() override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  void setIntersectionParams(RaycastCallContext& r_call) override;

  // uHeightScaleBias: 1 / (inner - outer) and inner / (inner - outer); a zero span gives a
  // scale of 0 and a bias of 0.5 (every hit on mid-grey) instead of infinities.
  void heightScaleBias(float r_scaleBias[2]) const;

  float innerDistance = -0.5f;
  float outerDistance = 0.5f;
  bool dither = true;
  uint32_t positionNormalization = 1;  // 0 bounding box, 1 bounding sphere, 2 disabled
};

}  // namespace orvo
