// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/sremissive.h"

#include <algorithm>

#include "cpr/render.h"
#include "render/scenerendercontext.h"

namespace orvo {

namespace {

// Passes 3, 6, 7, 10 to 13 (the map and the heat); the fluorescence leaves out 6.
constexpr uint32_t kEmissivePasses = 0x3cc8;
constexpr uint32_t kFluorescentPasses = 0x3c88;

// Shifts the pass number's bit down to bit 0: 0x3cc8 >> 6 is 0xf3, which is odd, so pass 6 is in
// the emissive mask, while 0x3c88 >> 6 is 0xf2, so it is not in the fluorescent one. p_pass must
// stay below 32, the width of the mask.
bool inMask(uint32_t p_mask, uint32_t p_pass) { return (p_mask >> p_pass) & 1u; }

// The intensity applies except in the export and paint passes.
float passIntensity(uint32_t p_pass, float p_intensity) { return p_pass == 6 || p_pass == 7 ? 1.0f : p_intensity; }

}  // namespace

// --- Emissive map ---------------------------------------------------------------------------

SREmissiveMap::SREmissiveMap(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  // Bit 3 alone, the light pass. This mask is separate from kEmissivePasses, which decides where
  // the sources and uniforms are added.
  m_enabledPasses = 0x8;
  m_black = loadDefault("data/texture/black.tga");
  // The fields get the addresses of members, not their values, so the defaults come from the
  // initialisers in the header.
  addTexture("Emissive Map", &m_map, "material_emissiveMap_emissive", true, "0010", true);
  addLaidOut(makeReference<MatFieldColor>("Color", color, "material_emissiveMap_color", 13), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Intensity", &intensity, "material_emissiveMap_intensity", 0.0f, 10.0f, 3.0f),
             "1010");
  addLaidOut(makeReference<MatFieldEnum>("UV Set", &uvSet, std::vector<std::string>{"0", "1"},
                                         "material_emissiveMap_uvSet"),
             "0010");
  addLaidOut(makeReference<MatFieldColor>("Glow", glow, "material_emissiveMap_glowColor", 13), "1010");
}

SREmissiveMap::~SREmissiveMap() {
  m_black = nullptr;
  m_map = nullptr;
}

void SREmissiveMap::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (inMask(kEmissivePasses, p_pass)) r_defines.groups.push_back({"emissive/emissive", {}});
}

void SREmissiveMap::bindUniforms(uint32_t p_pass, SceneRenderContext&) {
  if (!inMask(kEmissivePasses, p_pass)) return;
  // The grayscale flag is taken from the texture that is really bound, the default included, so
  // the two uniforms agree when no map is loaded.
  const TextureResource* texture = either(m_map, m_black);
  cpr::Render::setTexture("tEmissiveMap", gpuTexture(texture));
  cpr::Render::setInt("uEmissiveMapGrayscale", grayscale(texture));
  // One factor scales both the colour and the glow. With intensity 3, a colour of (1, 0.5, 0) goes
  // out as (3, 1.5, 0) in pass 3, but as (1, 0.5, 0) in passes 6 and 7.
  const float k = passIntensity(p_pass, intensity);
  const float scaled[3] = {k * color[0], k * color[1], k * color[2]};
  cpr::Render::setVec3Array("uEmissiveColor", scaled, 1);
  const float emission[3] = {k * glow[0], k * glow[1], k * glow[2]};
  cpr::Render::setVec3Array("uEmission", emission, 1);
  cpr::Render::setFloat("uEmissionUseSecondaryUV", uvSet != 0 ? 1.0f : 0.0f);
}

// --- Heat -----------------------------------------------------------------------------------

SREmissiveHeat::SREmissiveHeat(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_enabledPasses = 0x8;
  cpr::TextureDesc spectrum;
  // The spectrum is a lookup table holding colours, hence sRGB. Wrap code 0 is the one SRMerge
  // lists as "Clamp": a lookup past either end keeps the end colour instead of coming round to the
  // other end.
  spectrum.sRGB = 1;
  spectrum.sampler.wrap[0] = 0;
  m_spectrum = loadDefault("data/texture/planckian_locus_mireds.tga", spectrum);
  m_white = loadDefault("data/texture/white.tga");
  addTexture("Heat Map", &m_map, "material_emissiveHeat_heat", false, "1010", true);
  addLaidOut(makeReference<MatFieldFloat>("Intensity", &intensity, "material_emissiveHeat_intensity", 0.0f, 10.0f, 3.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Temperature (K)", &temperature, "material_emissiveHeat_temperature", 0.0f,
                                          10000.0f, 2.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Minimum Temperature (K)", &minimumTemperature,
                                          "material_emissiveHeat_minTemperature", 0.0f, 10000.0f, 2.0f),
             "1010");
}

SREmissiveHeat::~SREmissiveHeat() {
  m_white = nullptr;
  m_spectrum = nullptr;
  m_map = nullptr;
}

void SREmissiveHeat::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (inMask(kEmissivePasses, p_pass)) r_defines.groups.push_back({"emissive/heat", {}});
}

void SREmissiveHeat::bindUniforms(uint32_t p_pass, SceneRenderContext&) {
  if (!inMask(kEmissivePasses, p_pass)) return;
  cpr::Render::setTexture("tEmissiveHeatSpectrum", gpuTexture(m_spectrum.get()));
  cpr::Render::setTexture("tEmissiveHeatMap", gpuTexture(either(m_map, m_white)));
  // The lower bound is capped by the upper one, so the range is never inverted: a minimum of 3000
  // with a temperature of 2000 gives (2000, 2000). The third component is 25 times the intensity,
  // which makes it exactly 25 in passes 6 and 7.
  const float range[3] = {std::min(minimumTemperature, temperature), temperature,
                          passIntensity(p_pass, intensity) * 25.0f};
  cpr::Render::setVec3Array("uEmissiveHeatRange", range, 1);
}

// --- Fluorescent ----------------------------------------------------------------------------

SREmissiveFluorescent::SREmissiveFluorescent(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_enabledPasses = 0x8;
  m_white = loadDefault("data/texture/white.tga");
  // The map and the colour share one tooltip.
  addTexture("Fluorescence Map", &m_map, "material_fluorescent_color", true, "0010", true);
  addLaidOut(makeReference<MatFieldColor>("Color", color, "material_fluorescent_color", 13), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Strength", &strength, "material_fluorescent_strength", 0.0f, 50.0f, 3.0f),
             "1010");
}

SREmissiveFluorescent::~SREmissiveFluorescent() {
  m_white = nullptr;
  m_map = nullptr;
}

void SREmissiveFluorescent::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (inMask(kFluorescentPasses, p_pass)) r_defines.groups.push_back({"emissive/fluorescent", {}});
}

void SREmissiveFluorescent::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  // Map and colour are bound whatever the pass; only the sphere below is limited to the passes
  // that receive the shader group. The strength scales the colour in the paint pass too, because
  // passIntensity is not used here.
  cpr::Render::setTexture("uFluorescentMap", gpuTexture(either(m_map, m_white)));
  const float scaled[3] = {strength * color[0], strength * color[1], strength * color[2]};
  cpr::Render::setVec3Array("uFluorescentColor", scaled, 1);
  if (!inMask(kFluorescentPasses, p_pass)) return;
  // Nine coefficients of four floats each, with red, green and blue in the first three and the
  // fourth left unread.
  float sphere[36];
  skyRadianceSphere(p_context.sky.get(), sphere);
  float weighted[9];
  // Reduces each coefficient to one number that leans towards blue: (1, 0.5, 2) becomes 0.1 + 0.1
  // + 1.2 = 1.4. The shader therefore gets nine scalars, and the hue comes from uFluorescentColor
  // alone.
  for (int i = 0; i < 9; ++i) weighted[i] = 0.1f * sphere[4 * i] + 0.2f * sphere[4 * i + 1] + 0.6f * sphere[4 * i + 2];
  cpr::Render::setFloatArray("uFluorescentSphere", weighted, 9);
}

}  // namespace orvo
