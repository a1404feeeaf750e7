// The material passes: one map of the source materials' channels each (albedo, gloss, specular,
// albedo for metalness workflows, roughness, metalness, emissive, transparency).
#pragma once

#include <string>

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassMaterial : public BakerPassRaycast {
 public:
  float metalnessThreshold = 0.5f;  // not stored
  std::string materialDefine;
  MaterialBindingSet bindingSet;
  int32_t meshIndexBase = -1;

 protected:
  BakerPassMaterial(const char* p_displayName, const char* p_settingsKey, const char* p_longId, const char* p_shortCode,
                    const char* p_define, bool p_isColor);
};

class BakerPassMaterialAlbedo : public BakerPassMaterial {
 public:
  BakerPassMaterialAlbedo();
};
class BakerPassMaterialGloss : public BakerPassMaterial {
 public:
  BakerPassMaterialGloss();
};
class BakerPassMaterialSpecular : public BakerPassMaterial {
 public:
  BakerPassMaterialSpecular();
};
class BakerPassMaterialAlbedoMetalness : public BakerPassMaterial {
 public:
  BakerPassMaterialAlbedoMetalness();
};
class BakerPassMaterialRoughness : public BakerPassMaterial {
 public:
  BakerPassMaterialRoughness();
};
class BakerPassMaterialMetalness : public BakerPassMaterial {
 public:
  BakerPassMaterialMetalness();
};
class BakerPassMaterialEmissive : public BakerPassMaterial {
 public:
  BakerPassMaterialEmissive();
};
class BakerPassMaterialTransparency : public BakerPassMaterial {
 public:
  BakerPassMaterialTransparency();
};

}  // namespace orvo
