// The passes that draw in texture space or read the source meshes' own data: UV islands,
// wireframe, vertex colour, and the alpha mask.
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassUVIsland : public BakerPass {
 public:
  BakerPassUVIsland();
  void storedFields(std::vector<StoredField>& r_fields) override;

  bool exportSvg = false;
};

class BakerPassWireframe : public BakerPass {
 public:
  BakerPassWireframe();
  void storedFields(std::vector<StoredField>& r_fields) override;

  float vertexRadius = 1.0f;  // not stored
  float wireThickness = 1.0f;
  float wireColor[3] = {1.0f, 1.0f, 1.0f};
};

class BakerPassVertexColor : public BakerPassRaycast {
 public:
  BakerPassVertexColor();
  bool write(Serializer::WriteBlock& r_block) override;
  void read(Serializer::ReadBlock& p_block) override;

  bool gammaCurve = true;
  // "Use Alpha" is fillMode itself: 1 when on, 0 when off.
};

class BakerPassAlpha : public BakerPassRaycast {
 public:
  BakerPassAlpha();
};

}  // namespace orvo
