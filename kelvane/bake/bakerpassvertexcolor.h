// BakerPassVertexColor: the high-poly meshes' vertex colours on the destination. "Use Alpha" is
// fillMode itself: 1 (alpha cut back after padding) when on, 0 (made opaque) when off.
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassVertexColor : public BakerPassRaycast {
 public:
  BakerPassVertexColor();
  bool write(Serializer::WriteBlock& r_block) override;
  void read(Serializer::ReadBlock& p_block) override;
  // Only the first colour target, to (0, 0, 0, 0).
  void clearOutput() override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  // uCurve and whether the source instance's mesh has a colour buffer (uValidValues).
  void setSourceMeshParams(RaycastCallContext& r_call) override;

  bool gammaCurve = true;
};

}  // namespace orvo
