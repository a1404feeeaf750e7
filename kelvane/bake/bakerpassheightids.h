// BakerPassHeightPosition (the height and position maps) and BakerPassIDs (material, object and
// group ids).
#pragma once

#include <map>

#include "bake/bakerpassraycast.h"

namespace orvo {

class MaterialResource;

class BakerPassHeightPosition : public BakerPassRaycast {
 public:
  BakerPassHeightPosition();
  void storedFields(std::vector<StoredField>& r_fields) override;

  float innerDistance = -0.5f;
  float outerDistance = 0.5f;
  bool dither = true;
  uint32_t positionNormalization = 1;  // 0 bounding box, 1 bounding sphere, 2 disabled
};

class BakerPassIDs : public BakerPassRaycast {
 public:
  BakerPassIDs();

  uint32_t nextObjectId = 0;
  std::map<const MaterialResource*, uint32_t> materialIds;
};

}  // namespace orvo
