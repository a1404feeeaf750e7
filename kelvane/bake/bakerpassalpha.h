// BakerPassAlpha: the alpha mask, white where a high-poly surface lies over the destination
// and black elsewhere on the destination's UV area. A prepass draws every destination mesh of
// every group black before the rays are traced, so that texels without a hit are defined.
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassAlpha : public BakerPassRaycast {
 public:
  BakerPassAlpha();
  ~BakerPassAlpha() override;
  void loadShaders() override;
  // The prepass over all groups' destinations, then the raycast bake; false without the
  // prepass program.
  bool bake(BakeContext& r_context) override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;

 private:
  SmartReference<ShaderResource> m_prepassShader;
  cpr::DepthStencilState m_prepassDepthState;
};

}  // namespace orvo
