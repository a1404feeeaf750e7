/*
 * Reduces a frame and its scene to a set of bits, then turns those bits into shader defines and a
 * key. The constructor first raises the bits that follow from the frame context, then walks the
 * scene objects and hands lights to addLight and materials to addMaterial. Both only raise bits,
 * so the visiting order has no effect. addDefines and getKey read just the stored members and do
 * not return to the scene, so a copy altered through setFlag yields its own defines and key.
 */
#include "renderer/splightingrt.h"

#include <algorithm>
#include <string>

#include "core/check.h"
#include "material/materialresource.h"
#include "render/framebacking.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "resource/shaderdefines.h"
#include "resource/skyboxresource.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// The material slot of the transmission subroutine.
constexpr int32_t kTransmissionSlot = 4;
// A sky at or below this brightness gives no light.
constexpr float kSkyLightThreshold = 1e-8f;
// Shading-flag value of a transmission that diffuses below the surface.
constexpr int32_t kDiffusionShadingFlag = 2;
constexpr uint32_t kAdvancedCandidates = 8;

void addName(ShaderDefines& r_defines, const char* p_name) { r_defines.addDefine({p_name, "", ""}); }

}  // namespace

void SPLightingRT::setFlag(uint32_t p_bit, bool p_on) {
  // Index 22 or 23 would alter the key without adding a define, and 24 or more would write past
  // the three bytes, so the check comes before sceneFlags is touched.
  if (!ORVO_CHECK_LT(p_bit, uint32_t(LRT_FLAG_COUNT))) return;
  const uint8_t mask = uint8_t(1u << (p_bit % 8));
  // Bit 13 lands in byte 1 with mask 0x20. The operands are promoted to int, so ~mask has its high
  // bits set too; the cast brings the result back to one byte.
  sceneFlags[p_bit / 8] = uint8_t(p_on ? sceneFlags[p_bit / 8] | mask : sceneFlags[p_bit / 8] & ~mask);
}

// A false condition leaves the bit as it is. Passing the condition straight to setFlag would let a
// later light without a gel erase the bit that an earlier light had raised.
void SPLightingRT::raiseFlag(uint32_t p_bit, bool p_condition) {
  if (p_condition) setFlag(p_bit, true);
}

SPLightingRT::SPLightingRT(const Scene& p_scene, const SceneRenderContext& p_context) {
  const SceneRenderOptions& options = *p_context.options;
  const SkyBoxResource* sky = p_context.sky.get();
  raiseFlag(LRT_SKY_LIGHT, sky && sky->brightness > kSkyLightThreshold);
  raiseFlag(LRT_BACKDROP, !p_context.clearsMainBuffer && p_context.sceneHasBackdrops);
  raiseFlag(LRT_COMPONENT_SHADING, options.viewMode != 0);
  raiseFlag(LRT_SKY_IMPORTANCE, sky && sky->useImportance != 0);
  raiseFlag(LRT_ADVANCED_SAMPLING, options.advancedLightSampling);
  raiseFlag(LRT_OUTPUT_FEATURES, p_context.featureOutput);
  // Without a frame backing the width counts as 32, which raises neither index bit. The two bits
  // exclude each other here.
  const int32_t indexBits = p_context.frameBacking ? p_context.frameBacking->desc.objectIndexBits : 32;
  raiseFlag(LRT_OBJECT_INDEX_8, indexBits == 8);
  raiseFlag(LRT_OBJECT_INDEX_16, indexBits == 16);
  // Reads the bit raised a few lines above, so it has to come after it.
  maxLightSamplingCandidates = hasFlag(LRT_ADVANCED_SAMPLING) ? kAdvancedCandidates : 1;

  const bool lightBake = options.lightBake;
  p_scene.visitSceneObjects([&](SceneObject& r_object) {
    if (r_object.isEffectivelyHidden()) return;
    const uint32_t code = r_object.getTypeCode();
    // The casts below are unchecked static casts, and comparing the type code first is what makes
    // them valid. A light object without a light, or a sub-mesh without a material, adds nothing.
    if (code == fourCC("LITO")) {
      if (const Light* light = static_cast<LightSceneObject&>(r_object).getLight()) addLight(*light);
    } else if (code == fourCC("SMHO")) {
      if (MaterialResource* material = static_cast<SubMeshSceneObject&>(r_object).getMaterial().get())
        addMaterial(*material, lightBake);
    }
  });
}

void SPLightingRT::addLight(const Light& p_light) {
  float rgb[3];
  p_light.getColor(rgb);
  // A black light leaves before any bit is raised, so it adds no area or shadow bit either. The
  // comparison is with exactly 0: colour (0, 0, 0.5) at brightness 0.01 gives 0.005 and still
  // counts.
  if (std::max({rgb[0], rgb[1], rgb[2]}) * p_light.brightness == 0.0f) return;
  const bool sphere = p_light.shape == LIGHT_SHAPE_SPHERE;
  const bool rectangle = p_light.shape == LIGHT_SHAPE_RECTANGLE;
  const bool gel = p_light.gelTexture.get() != nullptr;
  // The sphere shape means a disk for a directional light and a sphere for a spot or omni light. A
  // light of another type raises no bit in these branches but still reaches the area and shadow
  // tests below.
  if (p_light.type == LIGHT_DIRECTIONAL) {
    raiseFlag(LRT_DISTANT_LIGHTS, true);
    raiseFlag(LRT_DISTANT_DISK, sphere);
    raiseFlag(LRT_DISTANT_RECTANGULAR, rectangle);
    raiseFlag(LRT_DISTANT_GELS, gel);
  } else if (p_light.type == LIGHT_SPOT || p_light.type == LIGHT_OMNI) {
    raiseFlag(LRT_POINT_LIGHTS, true);
    raiseFlag(LRT_POINT_SPHERICAL, sphere);
    raiseFlag(LRT_POINT_RECTANGULAR, rectangle);
    raiseFlag(LRT_POINT_GELS, gel);
  }
  // Sizes below the light minimum count as 0, so a needle-thin rectangle has no area.
  raiseFlag(LRT_AREA_LIGHTS, p_light.getArea() > 0.0f);
  raiseFlag(LRT_LIGHTS_WITHOUT_SHADOWS, !p_light.castShadows);
}

void SPLightingRT::addMaterial(const MaterialResource& p_material, bool p_lightBake) {
  // A value of 3 raises both bits. They are read before the bake exit, so a light bake keeps its
  // differentials.
  const int32_t differentials = p_material.getTraceFlags();
  raiseFlag(LRT_DIFFERENTIAL_TEXTURE, (differentials & 1) != 0);
  raiseFlag(LRT_DIFFERENTIAL_NORMAL, (differentials & 2) != 0);
  // The baker's light pass shades copied hits: transmission is not traced there.
  if (p_lightBake) return;
  SmartReference<MaterialSubroutine> transmission = p_material.getSubroutine(kTransmissionSlot);
  if (!transmission) return;
  // Set as soon as the slot holds a subroutine, whatever its depth, so it can be true while
  // neither medium bit is raised.
  hasTransmissiveMaterials = true;
  if (transmission->hasTransmission()) {
    // Scattering brings extinction with it and does not consult the depth field.
    raiseFlag(LRT_MEDIUM_SCATTER, true);
    raiseFlag(LRT_MEDIUM_EXTINCTION, true);
    hasScatteringMedium = true;
  } else {
    float depth = 0.0f;
    // The && runs the lookup before the comparison, so depth is tested after the call has had its
    // chance to fill it. A depth of 0 leaves extinction off.
    raiseFlag(LRT_MEDIUM_EXTINCTION, transmission->getFloatField("Depth (cm)", depth) && depth > 0.0f);
  }
  // Stands outside the branch above, so transmissions with and without a scattering medium can
  // both set it.
  if (transmission->getDrawFlags() & kDiffusionShadingFlag) hasDiffusionTransmission = true;
}

void SPLightingRT::addDefines(ShaderDefines& r_defines) const {
  static const struct {
    uint32_t bit;
    const char* name;
  } kLeading[] = {{LRT_SKY_LIGHT, "SceneHasSkyLight"}, {LRT_AREA_LIGHTS, "SceneHasAreaLights"}};
  for (const auto& entry : kLeading)
    if (hasFlag(entry.bit)) addName(r_defines, entry.name);
  // The shape defines need the area define: a shape too small in every dimension is shaded
  // as a point or distant light.
  const bool area = hasFlag(LRT_AREA_LIGHTS);
  if (hasFlag(LRT_POINT_LIGHTS)) {
    addName(r_defines, "SceneHasPointLights");
    // The area bit is shared by the whole frame: one rectangular distant light with an area is
    // enough to let a zero-sized spherical point light add this define. Gels do not depend on it.
    if (area && hasFlag(LRT_POINT_SPHERICAL)) addName(r_defines, "SceneHasPointLights_Spherical");
    if (area && hasFlag(LRT_POINT_RECTANGULAR)) addName(r_defines, "SceneHasPointLights_Rectangular");
    if (hasFlag(LRT_POINT_GELS)) addName(r_defines, "SceneHasPointLights_WithGels");
  }
  if (hasFlag(LRT_DISTANT_LIGHTS)) {
    addName(r_defines, "SceneHasDistantLights");
    if (area && hasFlag(LRT_DISTANT_DISK)) addName(r_defines, "SceneHasDistantLights_Disk");
    if (area && hasFlag(LRT_DISTANT_RECTANGULAR)) addName(r_defines, "SceneHasDistantLights_Rectangular");
    if (hasFlag(LRT_DISTANT_GELS)) addName(r_defines, "SceneHasDistantLights_WithGels");
  }
  if (hasFlag(LRT_LIGHTS_WITHOUT_SHADOWS)) addName(r_defines, "SceneHasLightsNotCastingShadows");
  if (hasFlag(LRT_BACKDROP)) addName(r_defines, "SceneHasBackdrop");
  if (hasFlag(LRT_COMPONENT_SHADING)) addName(r_defines, "ComponentShading");
  if (hasFlag(LRT_SKY_IMPORTANCE)) addName(r_defines, "SkyImportanceSampling");
  if (hasFlag(LRT_ADVANCED_SAMPLING)) {
    addName(r_defines, "AdvancedLightSampling");
    // The number is not in the key. That works because the constructor derives it from the
    // advanced-sampling bit, which is; a count that varied by itself would give different shaders
    // the same key.
    r_defines.addDefine({"MaxLightSamplingCandidates", std::to_string(maxLightSamplingCandidates), ""});
  }
  const bool texture = hasFlag(LRT_DIFFERENTIAL_TEXTURE);
  const bool normal = hasFlag(LRT_DIFFERENTIAL_NORMAL);
  // This define has no bit of its own: it follows from either differential bit.
  if (texture || normal) addName(r_defines, "Differentials");
  if (texture) {
    addName(r_defines, "DifferentialTexture");
    addName(r_defines, "MATERIAL_TEXTURE_GRADS");
  }
  if (normal) addName(r_defines, "DifferentialNormal");
  static const struct {
    uint32_t bit;
    const char* name;
  } kTrailing[] = {{LRT_MEDIUM_SCATTER, "TrackMediumScatter"},
                   {LRT_MEDIUM_EXTINCTION, "TrackMediumExtinction"},
                   {LRT_OUTPUT_FEATURES, "OutputFeatures"},
                   {LRT_OBJECT_INDEX_8, "TypedObjectIndexLoad8"},
                   {LRT_OBJECT_INDEX_16, "TypedObjectIndexLoad16"}};
  for (const auto& entry : kTrailing)
    if (hasFlag(entry.bit)) addName(r_defines, entry.name);
}

// The 3 is the length of sceneFlags in bytes. A flag at bit 24 or above needs a longer array and
// the same change here.
uint64_t SPLightingRT::getKey() const { return permutationKey(sceneFlags, 3); }

}  // namespace orvo
