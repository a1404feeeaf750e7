// SPLightingRT: the shader permutation of the ray-traced lighting pass, specialised to what
// the frame actually holds: which kinds and shapes of lights shine, the sky and backdrop, the
// component view, light and sky sampling, the materials' differentials and transmission
// media, the denoiser features and the width of the object indices.
//
//   construction ──> frame flags from the context (sky, backdrop, view mode, sampling,
//                    features, object-index width) ──> walk of the scene tree (lights that
//                    shine, sub-mesh materials) ──> sceneFlags + results
//   addDefines   ──> the defines of the set flags in one fixed order
//
// The key is the three flag bytes. The results (transmissive materials, scattering medium,
// diffusion transmission, light sampling candidates) follow from the same walk but are not
// part of the key: the pass reads them to size its ray payload.
//
// Hidden objects, and lights whose largest colour channel times brightness is 0, set nothing.
// Flags are only ever set; one matching object is enough. Main thread only, like the scene.
#pragma once

#include <cstdint>

#include "render/passpermutations.h"

namespace orvo {

class Light;
class MaterialResource;
class Scene;

// The bits of SPLightingRT::sceneFlags.
enum LightingRTFlag : uint32_t {
  LRT_SKY_LIGHT = 0,               // "SceneHasSkyLight"
  LRT_AREA_LIGHTS = 1,             // "SceneHasAreaLights"
  LRT_POINT_LIGHTS = 2,            // "SceneHasPointLights"
  LRT_POINT_SPHERICAL = 3,         // "SceneHasPointLights_Spherical" (with area lights)
  LRT_POINT_RECTANGULAR = 4,       // "SceneHasPointLights_Rectangular" (with area lights)
  LRT_POINT_GELS = 5,              // "SceneHasPointLights_WithGels"
  LRT_DISTANT_LIGHTS = 6,          // "SceneHasDistantLights"
  LRT_DISTANT_DISK = 7,            // "SceneHasDistantLights_Disk" (with area lights)
  LRT_DISTANT_RECTANGULAR = 8,     // "SceneHasDistantLights_Rectangular" (with area lights)
  LRT_DISTANT_GELS = 9,            // "SceneHasDistantLights_WithGels"
  LRT_LIGHTS_WITHOUT_SHADOWS = 10, // "SceneHasLightsNotCastingShadows"
  LRT_BACKDROP = 11,               // "SceneHasBackdrop"
  LRT_COMPONENT_SHADING = 12,      // "ComponentShading"
  LRT_SKY_IMPORTANCE = 13,         // "SkyImportanceSampling"
  LRT_ADVANCED_SAMPLING = 14,      // "AdvancedLightSampling"
  LRT_DIFFERENTIAL_TEXTURE = 15,   // "DifferentialTexture"
  LRT_DIFFERENTIAL_NORMAL = 16,    // "DifferentialNormal"
  LRT_MEDIUM_SCATTER = 17,         // "TrackMediumScatter"
  LRT_MEDIUM_EXTINCTION = 18,      // "TrackMediumExtinction"
  LRT_OUTPUT_FEATURES = 19,        // "OutputFeatures"
  LRT_OBJECT_INDEX_8 = 20,         // "TypedObjectIndexLoad8"
  LRT_OBJECT_INDEX_16 = 21,        // "TypedObjectIndexLoad16"
  LRT_FLAG_COUNT = 22,
};

class SPLightingRT : public ShaderPermutation {
 public:
  // Computes every flag and result from the frame and the scene's tree.
  SPLightingRT(const Scene& p_scene, const SceneRenderContext& p_context);
  SPLightingRT(const SPLightingRT&) = default;
  SPLightingRT& operator=(const SPLightingRT&) = default;

  void addDefines(ShaderDefines& r_defines) const override;
  uint64_t getKey() const override;

  bool hasFlag(uint32_t p_bit) const { return p_bit < LRT_FLAG_COUNT && (sceneFlags[p_bit / 8] >> (p_bit % 8)) & 1u; }
  // Sets or clears one bit (the pass clears "ComponentShading" and "OutputFeatures" in a copy
  // for its second shader).
  void setFlag(uint32_t p_bit, bool p_on);

  // Bits 0-7, 8-15, 16-21 (bits 22 and 23 stay 0).
  uint8_t sceneFlags[3] = {0, 0, 0};
  bool hasTransmissiveMaterials = false;
  bool hasScatteringMedium = false;
  bool hasDiffusionTransmission = false;
  // 8 with advanced light sampling, else 1.
  uint32_t maxLightSamplingCandidates = 1;

 private:
  // Sets the bit when the condition holds; the walk never clears.
  void raiseFlag(uint32_t p_bit, bool p_condition);
  void addLight(const Light& p_light);
  void addMaterial(const MaterialResource& p_material, bool p_lightBake);
};

}  // namespace orvo
