// The material passes' drawing: the define of the map, the numbering of the source instances
// and the description of each source material to the bakeMaterial shading group.
#include "bake/bakerpassmaterial.h"

#include <algorithm>

#include "core/log.h"
#include "cpr/render.h"
#include "gui/autowindow.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "resource/textureresource.h"
#include "scene/meshdrawrecord.h"

namespace orvo {

namespace {

// The values index MaterialBindingSet::textures, so they must keep to the order of that array.
enum DefaultTexture { FLAT_NORMAL = 0, WHITE = 1, BLACK = 2, HEAT_RAMP = 3 };

// The subroutine's texture field when it exists, is switched on and holds a texture; else the
// binding set's default.
const TextureResource* textureOr(const MaterialSubroutine* p_subroutine, const char* p_field,
                                 const MaterialBindingSet& p_set, DefaultTexture p_default) {
  // The result is a borrowed pointer: this local reference ends with the function, so the texture
  // has to be kept alive by the subroutine or the binding set.
  SmartReference<TextureResource> texture;
  if (p_subroutine && p_subroutine->getTextureField(p_field, texture) && texture) return texture.get();
  return p_set.textures[p_default].get();
}

float floatOr(const MaterialSubroutine* p_subroutine, const char* p_field, float p_default) {
  float value = p_default;
  if (p_subroutine && p_subroutine->getFloatField(p_field, value)) return value;
  // Returns the default itself rather than value, in case the failed read wrote to it.
  return p_default;
}

void bindTexture(const char* p_name, const TextureResource* p_texture) {
  // A missing or invalid texture sets nothing for this name.
  if (p_texture && p_texture->texture().valid()) cpr::Render::setTexture(p_name, &p_texture->texture());
}

}  // namespace

// Turns any material into one fixed set of numbers and textures, so a single shader can evaluate
// them all. The workflow in each slot is recognised by which field exists. With a null material
// every slot is null, which leaves the defaults of MaterialPassParams with white albedo, gloss,
// specular and alpha and black emission.
MaterialPassParams materialPassParams(const MaterialBindingSet& p_set, const MaterialResource* p_material,
                                      float p_metalnessThreshold) {
  MaterialPassParams p;
  auto slot = [p_material](int32_t p_slot) {
    return p_material ? p_material->getSubroutine(p_slot) : SmartReference<MaterialSubroutine>();
  };
  // 1. Texture coordinates (the merge slot).
  if (SmartReference<MaterialSubroutine> merge = slot(15)) {
    // The common tiling multiplies both scales but not the offsets: Tile U 2 with tiling 3 gives a
    // scale of 6.
    const float tiling = floatOr(merge.get(), "Texture Tiling", 1.0f);
    p.texCoordScaleBias[0] = floatOr(merge.get(), "Tile U", 1.0f) * tiling;
    p.texCoordScaleBias[1] = floatOr(merge.get(), "Tile V", 1.0f) * tiling;
    p.texCoordScaleBias[2] = floatOr(merge.get(), "Offset U", 0.0f);
    p.texCoordScaleBias[3] = floatOr(merge.get(), "Offset V", 0.0f);
  }
  // 2. Albedo.
  SmartReference<MaterialSubroutine> albedo = slot(2);
  p.albedo = textureOr(albedo.get(), "Albedo Map", p_set, WHITE);
  if (albedo) {
    float color[3] = {1.0f, 1.0f, 1.0f};
    // Set back to white after a failed read, so that no partly written colour is used.
    if (!albedo->getColorField("Color", color)) color[0] = color[1] = color[2] = 1.0f;
    std::copy(color, color + 3, p.albedoMask);
    bool vertex = false;
    p.useVertexColor = albedo->getBoolField("Vertex Color", vertex) && vertex ? 1 : 0;
  }
  // 3. Microsurface, turned into gloss = bias + scale x the masked channel.
  SmartReference<MaterialSubroutine> micro = slot(6);
  p.gloss = p_set.textures[WHITE].get();
  if (micro) {
    float value = 0.0f;
    bool flag = false;
    int32_t mode = 0;
    // The fields are tried in the order Gloss, Roughness, Maximum, and the first one found decides
    // the workflow.
    if (micro->getFloatField("Gloss", value)) {
      p.gloss = textureOr(micro.get(), "Gloss Map", p_set, WHITE);
      const bool invert = micro->getBoolField("Invert", flag) && flag;
      // For Gloss 0.8 and a texel of 0.25 the gloss is 0.2, and with Invert 1 - 0.2 = 0.8.
      p.glossScaleBias[0] = invert ? -value : value;
      p.glossScaleBias[1] = invert ? 1.0f : 0.0f;
    } else if (micro->getFloatField("Roughness", value)) {
      p.gloss = textureOr(micro.get(), "Roughness Map", p_set, WHITE);
      const bool invert = micro->getBoolField("Invert;roughness", flag) && flag;
      // Roughness runs the other way: for 0.6 and a texel of 0.5 the gloss is 1 - 0.3 = 0.7, and
      // with its invert 0.3.
      p.glossScaleBias[0] = invert ? value : -value;
      p.glossScaleBias[1] = invert ? 0.0f : 1.0f;
    } else if (micro->getFloatField("Maximum", value)) {
      p.gloss = textureOr(micro.get(), "Microsurface Map", p_set, WHITE);
      // A missing Mode, or mode 0, reads the map as gloss; 1 and above read it as roughness.
      const bool roughness = micro->getEnumField("Mode", mode) && mode >= 1;
      p.glossScaleBias[0] = roughness ? -value : value;
      p.glossScaleBias[1] = roughness ? 1.0f : 0.0f;
    } else {
      // With none of the three fields the masked channel is the gloss unchanged.
      p.glossScaleBias[0] = 1.0f;
      p.glossScaleBias[1] = 0.0f;
    }
    int32_t channel = 0;
    if (!micro->getEnumField("Channel", channel)) channel = 0;
    std::fill(p.glossMask, p.glossMask + 4, 0.0f);
    // Exactly one weight is set: channel 2 gives (0, 0, 1, 0), and a channel outside 0..3 falls
    // back to the first.
    p.glossMask[channel >= 1 && channel <= 3 ? channel : 0] = 1.0f;
  }
  // 4. Reflectivity: the specular colour (metalness squared for the metalness workflow).
  SmartReference<MaterialSubroutine> reflectivity = slot(7);
  p.specular = p_set.textures[WHITE].get();
  if (reflectivity) {
    float weight = 1.0f, metalness = 0.0f;
    bool flag = false;
    if (reflectivity->getFloatField("Metalness", metalness)) {
      p.specIsMetal = 1;
      p.specular = textureOr(reflectivity.get(), "Metalness Map", p_set, WHITE);
      p.specMetalInvert = reflectivity->getBoolField("Invert", flag) && flag ? 1 : 0;
      std::fill(p.specularColor, p.specularColor + 3, metalness);
      // The metalness is both the colour filled in above and the weight applied below, so 0.5 ends
      // as 0.25 in specularColor.
      weight = metalness;
    } else {
      p.specular = textureOr(reflectivity.get(), "Specular Map", p_set, WHITE);
      float color[3] = {1.0f, 1.0f, 1.0f};
      if (!reflectivity->getColorField("Color", color)) color[0] = color[1] = color[2] = 1.0f;
      std::copy(color, color + 3, p.specularColor);
      weight = floatOr(reflectivity.get(), "Intensity", 1.0f);
    }
    for (float& c : p.specularColor) c *= weight;
    int32_t channel = 0;
    // Without a valid channel specularMask keeps its default and the weight reaches only
    // specularColor.
    if (reflectivity->getEnumField("Channel", channel) && channel < 4 && channel >= 0) {
      std::fill(p.specularMask, p.specularMask + 4, 0.0f);
      // The mask carries the weight itself, not 1: intensity 0.5 on channel 1 gives (0, 0.5, 0,
      // 0).
      p.specularMask[channel] = weight;
    }
  }
  p.metalnessThreshold = std::clamp(p_metalnessThreshold, 0.0f, 1.0f);
  // 5. Emission.
  p.heatSpectrum = p_set.textures[HEAT_RAMP].get();
  // Black, so a material without an emission subroutine adds no light from this texture.
  p.emissive = p_set.textures[BLACK].get();
  if (SmartReference<MaterialSubroutine> emission = slot(11)) {
    float intensity = 1.0f, kelvin = 0.0f;
    float color[3] = {1.0f, 1.0f, 1.0f};
    // As with gloss, the field present picks the kind: Strength sets type 2, Temperature (K) type
    // 1, and otherwise the type keeps its default.
    if (emission->getFloatField("Strength", intensity)) {
      p.emissive = textureOr(emission.get(), "Fluorescence Map", p_set, WHITE);
      if (emission->getColorField("Color", color)) std::copy(color, color + 3, p.emissiveMask);
      p.emissiveType = 2;
    } else if (emission->getFloatField("Temperature (K)", kelvin)) {
      intensity = floatOr(emission.get(), "Intensity", 1.0f);
      const float minimum = floatOr(emission.get(), "Minimum Temperature (K)", 0.0f);
      p.emissive = textureOr(emission.get(), "Heat Map", p_set, WHITE);
      // Keeps the range in order: a minimum of 3000 with a temperature of 2000 gives 2000 to 2000.
      p.emissiveHeatRange[0] = std::min(minimum, kelvin);
      p.emissiveHeatRange[1] = kelvin;
      p.emissiveHeatRange[2] = 25.0f * intensity;
      p.emissiveType = 1;
    } else {
      // Black stands in for a missing map here, where the two kinds above use white, so without a
      // map only Glow can contribute.
      p.emissive = textureOr(emission.get(), "Emissive Map", p_set, BLACK);
      if (emission->getColorField("Color", color)) std::copy(color, color + 3, p.emissiveMask);
      intensity = floatOr(emission.get(), "Intensity", 1.0f);
      float glow[3] = {0.0f, 0.0f, 0.0f};
      if (emission->getColorField("Glow", glow)) std::copy(glow, glow + 3, p.emissiveAdd);
    }
    // Applied after the branches, because each of them may change intensity. For the heat kind it
    // therefore enters both emissiveMask and the third range value.
    for (int c = 0; c < 3; ++c) {
      p.emissiveMask[c] *= intensity;
      p.emissiveAdd[c] *= intensity;
    }
  }
  // 6. Transparency.
  SmartReference<MaterialSubroutine> transparency = slot(13);
  p.alpha = textureOr(transparency.get(), "Alpha Map", p_set, WHITE);
  if (transparency) {
    const float alpha = floatOr(transparency.get(), "Alpha", 1.0f);
    // Alpha is read from the fourth channel unless the material names another one.
    int32_t channel = 3;
    if (!transparency->getEnumField("Channel", channel)) channel = 3;
    std::fill(p.alphaMask, p.alphaMask + 4, 0.0f);
    // Alpha 0.5 on channel 3 gives (0, 0, 0, 0.5); a channel outside 0..3 leaves all four weights
    // at zero.
    if (channel >= 0 && channel <= 3) p.alphaMask[channel] = alpha;
  }
  return p;
}

void bindMaterialPassParams(MaterialBindingSet& r_set, const SubMeshDrawItem* p_instance, float p_metalnessThreshold) {
  // Must come before materialPassParams, which takes its default textures from the set.
  r_set.load();
  // A null instance is drawn with the defaults of a null material.
  const MaterialResource* material = p_instance ? p_instance->effectiveMaterial() : nullptr;
  const MaterialPassParams p = materialPassParams(r_set, material, p_metalnessThreshold);
  // All the values are set on each call, even at their defaults, so that no number from the
  // previous instance's material carries over.
  cpr::Render::setVec4Array("uMatTexCoordScaleBias", p.texCoordScaleBias, 1);
  bindTexture("tSourceAlbedo", p.albedo);
  cpr::Render::setVec3Array("uAlbedoMask", p.albedoMask, 1);
  cpr::Render::setInt("uUseVertexColor", p.useVertexColor);
  bindTexture("tSourceGloss", p.gloss);
  cpr::Render::setVec2Array("uGlossScaleBias", p.glossScaleBias, 1);
  cpr::Render::setVec4Array("uGlossMask", p.glossMask, 1);
  bindTexture("tSourceSpecular", p.specular);
  cpr::Render::setVec3Array("uSpecularColor", p.specularColor, 1);
  cpr::Render::setInt("uSpecIsMetal", p.specIsMetal);
  cpr::Render::setInt("uSpecMetalInvert", p.specMetalInvert);
  cpr::Render::setFloat("uMetalnessThreshold", p.metalnessThreshold);
  cpr::Render::setVec4Array("uSpecularMask", p.specularMask, 1);
  bindTexture("tEmissiveHeatSpectrum", p.heatSpectrum);
  cpr::Render::setVec3Array("uEmissiveHeatRange", p.emissiveHeatRange, 1);
  cpr::Render::setInt("uEmissiveType", p.emissiveType);
  bindTexture("tSourceEmissive", p.emissive);
  cpr::Render::setVec3Array("uEmissiveMask", p.emissiveMask, 1);
  cpr::Render::setVec3Array("uEmissiveAdd", p.emissiveAdd, 1);
  bindTexture("tSourceAlpha", p.alpha);
  cpr::Render::setVec4Array("uAlphaMask", p.alphaMask, 1);
}

BakerPassMaterial::~BakerPassMaterial() = default;

bool BakerPassMaterial::bake(BakeContext& r_context) {
  const bool ok = BakerPassRaycast::bake(r_context);
  // Emptied whether or not the raycast succeeded, so the tiles of a failed bake do not reach the
  // next one.
  materialTiles.clear();
  return ok;
}

void BakerPassMaterial::finishBake(BakeContext& r_context) {
  // Runs before the layers, tiles and sums gathered during the bake are emptied.
  buildMaterialLayerGroup(r_context);
  materialLayers.clear();
  materialTiles.clear();
  materialSums.clear();
  // Lets the overflow warning appear again in the next bake.
  m_overflowWarned = false;
}

void BakerPassMaterial::addIntersectionDefines(ShaderDefines& r_defines) {
  // A pass without a define of its own adds only the bakeMaterial group.
  if (!materialDefine.empty()) r_defines.addDefine(ShaderDefine{materialDefine, "", ""});
  r_defines.groups.push_back(ShaderDefineGroup{"bakeMaterial", {}});
}

void BakerPassMaterial::setIntersectionParams(RaycastCallContext& r_call) {
  // The numbering starts again at 1 with the first group; later groups go on from the value
  // meshIndexBase holds.
  if (r_call.groupIndex == 0) meshIndexBase = 1;
  cpr::Render::setInt("uMeshIndexBase", meshIndexBase);
}

// Binds the material of the one source instance in r_call, so it has to run before that instance
// is drawn.
void BakerPassMaterial::setSourceMeshParams(RaycastCallContext& r_call) {
  bindMaterialPassParams(bindingSet, r_call.sourceInstance, metalnessThreshold);
}

void BakerPassMaterial::endIntersection(RaycastCallContext& r_call) {
  splitMaterialTile(r_call);
}

void placeMetalnessSettings(BakerPass* p_pass, AutoWindow* p_window) {
  BakerPassMaterial* pass = dynamic_cast<BakerPassMaterial*>(p_pass);
  if (!pass || !p_window) return;
  // The slider has the same 0..1 range that materialPassParams clamps to, and it writes the field
  // directly, so the callback is left empty.
  p_window->addSliderField("Metalness Threshold", "baker_mat_metalnessthreshold", &pass->metalnessThreshold, 0.0f,
                           1.0f, 0.01f, Function<void(Control*)>());
}

}  // namespace orvo
