// The hemisphere-traced passes: ambient occlusion (two independent maps), bent normals in
// tangent and object space, and thickness. Each stores its settings under its map's short code.
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassAO : public BakerPassRaycast {
 public:
  BakerPassAO();
  void storedFields(std::vector<StoredField>& r_fields) override;

  uint32_t rayCount = 256;
  bool twoSided = false;
  bool ignoreGroups = true;
  float searchDistance = 0.0f;  // 0 or less: unlimited
  bool dither = true;
  float cavityWeight = 0.0f;
  float floorStrength = 0.8f;
  bool floorOcclusion = false;
  bool writeDirection = false;
  float hemisphereOffset = 0.0f;  // computed per bake
  float minDistanceScale = 0.1f;
};

class BakerPassAO2 : public BakerPassAO {
 public:
  BakerPassAO2();
};

class BakerPassBentNormal : public BakerPassAO {
 public:
  BakerPassBentNormal();
  void storedFields(std::vector<StoredField>& r_fields) override;

  bool flip[3] = {false, false, false};
  MaterialBindingSet materialDefaults;

 protected:
  struct ObjectSpace {};
  explicit BakerPassBentNormal(ObjectSpace);
};

class BakerPassBentNormalObj : public BakerPassBentNormal {
 public:
  BakerPassBentNormalObj();
};

class BakerPassThickness : public BakerPassAO {
 public:
  BakerPassThickness();
  void storedFields(std::vector<StoredField>& r_fields) override;

  bool gamma = true;
  float thicknessScale = 0.5f;
};

}  // namespace orvo
