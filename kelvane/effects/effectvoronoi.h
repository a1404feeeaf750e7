// The Voronoi procedural ("Voronoi", tag VRNI): smoothed cells whose value runs from the start
// value at each feature point to the end value at the cell border. Stored as "EfBase", "Ef3D",
// "EfVRNI", then "GradMap".
#pragma once

#include "effects/effectcellpattern.h"

namespace orvo {

class EffectVoronoi : public EffectCellPattern {
 public:
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/EffectVoronoi.frag";

  EffectVoronoi();

  EffectType typeTag() const override { return effectTag("VRNI"); }
  std::string displayName() const override { return "Voronoi"; }

 protected:
  const char* fragmentShader() const override { return kFragmentShader; }
  const char* blockName() const override { return "EfVRNI"; }
  const char* tooltipPrefix() const override { return "painteffect_voronoi_"; }
  bool hasEndValues() const override { return true; }
  float defaultSmoothing() const override { return 1.0f; }
  bool defaultProportionalWarp() const override { return true; }
};

}  // namespace orvo
