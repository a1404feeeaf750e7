// The cellular procedural ("Cellular", tag CELL): the distance between the nearest and the
// second-nearest feature points of a jittered lattice, so cells show as bright cores with dark
// borders. Its warp is never proportional. Stored as "EfBase", "Ef3D", "EfCELL", then "GradMap".
#pragma once

#include "effects/effectcellpattern.h"

namespace orvo {

class EffectCellular : public EffectCellPattern {
 public:
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectcellular.frag";

  EffectCellular();

  EffectType typeTag() const override { return effectTag("CELL"); }
  std::string displayName() const override { return "Cellular"; }

 protected:
  const char* fragmentShader() const override { return kFragmentShader; }
  const char* blockName() const override { return "EfCELL"; }
  const char* tooltipPrefix() const override { return "painteffect_cellular_"; }
  bool hasEndValues() const override { return false; }
  float defaultSmoothing() const override { return 0.0f; }
  bool defaultProportionalWarp() const override { return false; }
};

}  // namespace orvo
