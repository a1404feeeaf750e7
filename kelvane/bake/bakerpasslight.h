// The light passes: complete, diffuse, specular and indirect lighting, path traced per texel.
#pragma once

#include "bake/bakerpassraycast.h"

namespace orvo {

class BakerPassLight : public BakerPassRaycast {
 public:
  void storedFields(std::vector<StoredField>& r_fields) override;

  int32_t lightMode = 4;  // 0 complete, 1 diffuse, 2 specular, 3 indirect
  int32_t bounces = 4;
  int16_t indirectComponent = 0;  // 0 full, 1 diffuse, 2 specular
  bool useMaterials = true;       // not stored
  bool ignoreGroups = true;
  float denoiseStrength = 1.0f;
  float exposure = 1.0f;
  uint32_t samples = 256;

 protected:
  BakerPassLight(int32_t p_mode, const char* p_displayName, const char* p_settingsKey, const char* p_longId,
                 const char* p_shortCode);
};

class BakerPassLightFull : public BakerPassLight {
 public:
  BakerPassLightFull();
};
class BakerPassLightDiffuse : public BakerPassLight {
 public:
  BakerPassLightDiffuse();
};
class BakerPassLightSpecular : public BakerPassLight {
 public:
  BakerPassLightSpecular();
};
class BakerPassLightIndirect : public BakerPassLight {
 public:
  BakerPassLightIndirect();
};

}  // namespace orvo
