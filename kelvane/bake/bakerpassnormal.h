// BakerPassNormal: the tangent-space and object-space normal maps, each with its own flips,
// dither and a reserved value, and the default textures bound for sources without a normal map.
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassNormal : public BakerPassRaycast {
 public:
  struct MapSettings {
    bool dither = true;
    bool flip[3] = {false, false, false};  // x, y, z of the written normal
    float reserved = 0.0f;                 // stored with the map; unused
  };

  BakerPassNormal();
  void read(Serializer::ReadBlock& p_block) override;
  void storedFields(std::vector<StoredField>& r_fields) override;

  MapSettings settings[2];  // tangent space, object space
  MaterialBindingSet materialDefaults;
};

}  // namespace orvo
