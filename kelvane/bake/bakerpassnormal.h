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
  ~BakerPassNormal() override;
  void read(Serializer::ReadBlock& p_block) override;
  // Colour targets 0 and 1 to (0.5, 0.5, 1, 0): a flat normal with no coverage.
  void clearOutput() override;
  bool sharesPrimaryHits() const override { return true; }
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  void setIntersectionParams(RaycastCallContext& r_call) override;
  void setSourceMeshParams(RaycastCallContext& r_call) override;
  void setDestinationMeshParams(RaycastCallContext& r_call) override;

  // uDither (two floats) and uDstNormalMapFlip (two triples) for a dither amount and a tangent
  // orientation (1 left-handed).
  void intersectionParams(float p_ditherAmount, int32_t p_tangentOrientation, float r_dither[2],
                          float r_flip[6]) const;
  // uNormalMapParams / uDstNormalMapParams from a tangent-space code and the tangent data flag.
  static void tangentSpaceParams(int32_t p_tangentSpace, bool p_flag, float r_params[4]);
  void storedFields(std::vector<StoredField>& r_fields) override;

  MapSettings settings[2];  // tangent space, object space
  MaterialBindingSet materialDefaults;
};

// The Map Settings rows of the two maps: Flip X, Flip Y, Flip Z and Dither of that map.
void normalMapSettings(BakerPass* p_pass, AutoWindow* p_window);
void normalObjectMapSettings(BakerPass* p_pass, AutoWindow* p_window);
// The normal-map parameters of the current source instance's material (the flat normal of
// p_defaults where it has none), for the passes that read the source's detailed normal.
void bindNormalMapParams(RaycastCallContext& r_call, MaterialBindingSet& r_defaults);

}  // namespace orvo
