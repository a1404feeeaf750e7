// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srmicrosurface.h"

#include <algorithm>

#include "render/scenerendercontext.h"
#include "cpr/render.h"

namespace orvo {

namespace {
// Turns a map channel and a few sliders into the scale, bias and swizzle uniforms from which the
// shader works out gloss. The constructors load a white fallback and lay out the editable fields,
// which are tied to the members by pointer. For a pass, addShaderSources names the shader group,
// and bindUniforms reads the members afresh, so an edited value reaches the next bind. Gloss and
// roughness share one class and differ by m_roughness; the advanced map has its own range,
// exponent and horizon smoothing.
constexpr const char* kWhite = "data/texture/white.tga";
const std::vector<std::string> kChannels = {"R", "G", "B", "A"};
}  // namespace

// --- Gloss and Roughness ----------------------------------------------------------------------

SRMicrosurfaceGlossMap::SRMicrosurfaceGlossMap(const SubroutinePlacement& p_placement)
    : SRMicrosurfaceGlossMap(p_placement, false) {}

// Both the gloss and the roughness variant are built here. p_roughness picks names, keys and the
// default value, while the layout stays the same, so a field added here shows up in both.
SRMicrosurfaceGlossMap::SRMicrosurfaceGlossMap(const SubroutinePlacement& p_placement, bool p_roughness)
    : SRBase(p_placement), m_roughness(p_roughness) {
  m_secondarySlot = 9;
  m_white = loadDefault(kWhite);
  // On the white fallback a roughness of 0.3 gives -0.3 x 1 + 1 = 0.7, the same gloss as the 0.7
  // default of the gloss variant.
  if (p_roughness) gloss = 0.3f;
  const char* valueName = p_roughness ? "Roughness" : "Gloss";
  MatFieldTexture* map = addTexture(p_roughness ? "Roughness Map" : "Gloss Map", &m_map,
                                    p_roughness ? "material_microsurface_roughnessMap" : "material_microsurface_glossMap",
                                    false, "0010");
  // The field is addressed by name, so valueName must stay the name given to the float field
  // below. At 1 the map keeps its full range; a value left at 0.3 would squeeze it into a span of
  // 0.3. The lambda may hold the bare pointer because it points to a string literal.
  map->setOnTextureSet([this, valueName]() { setFloatField(valueName, 1.0f); });
  addLaidOut(makeReference<MatFieldEnum>("Channel", &channel, kChannels,
                                         p_roughness ? "material_microsurface_roughnessMapChannel"
                                                     : "material_microsurface_glossMapChannel"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>(
                 valueName, &gloss, p_roughness ? "material_microsurface_roughness" : "material_microsurface_gloss", 0.0f,
                 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldBool>(p_roughness ? "Invert;roughness" : "Invert", &invert,
                                         p_roughness ? "material_microsurface_roughnessInvert"
                                                     : "material_microsurface_glossInvert"),
             "1000");
}

void SRMicrosurfaceGlossMap::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass == 9) return;
  ShaderDefineGroup group{"microsurface/glossMap", {}};
  addNameDefines(group, {"MicrosurfaceGlossMap"});
  r_defines.groups.push_back(std::move(group));
}

void SRMicrosurfaceGlossMap::bindUniforms(uint32_t, SceneRenderContext&) {
  const TextureResource* texture = either(m_map, m_white);
  cpr::Render::setTexture(uniformName("tGlossMap"), gpuTexture(texture));
  const float v = clamp01(gloss);
  // Roughness stores 1 - gloss: the map reads inverted unless "Invert;roughness" is on.
  const bool negate = m_roughness != invert;
  // With v = 0.7 a texel of 0.5 gives 0.35 plain and -0.35 + 1 = 0.65 negated.
  const float scaleBias[2] = {negate ? -v : v, negate ? 1.0f : 0.0f};
  cpr::Render::setVec2Array(uniformName("uGlossScaleBias"), scaleBias, 1);
  float swizzle[4];
  if (m_roughness)
    channelUnit(channel, swizzle);
  else
    channelSwizzle(texture, channel, swizzle);
  cpr::Render::setVec4Array(uniformName("uGlossSwizzle"), swizzle, 1);
}

SRMicrosurfaceRoughnessMap::SRMicrosurfaceRoughnessMap(const SubroutinePlacement& p_placement)
    : SRMicrosurfaceGlossMap(p_placement, true) {}

// --- Advanced ---------------------------------------------------------------------------------

SRMicrosurfaceAdvancedMap::SRMicrosurfaceAdvancedMap(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_secondarySlot = 9;
  m_white = loadDefault(kWhite);
  addTexture("Microsurface Map", &m_map, "material_microsurface_advancedMap", false, "0010");
  addLaidOut(makeReference<MatFieldEnum>("Channel", &channel, kChannels, "material_microsurface_advancedChannel"),
             "1010");
  addLaidOut(makeReference<MatFieldEnum>("Mode", &mode, std::vector<std::string>{"Smoothness", "Roughness"},
                                         "material_microsurface_advancedMode"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Maximum", &maximum, "material_microsurface_advancedMax", 0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Minimum", &minimum, "material_microsurface_advancedMin", 0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Exponent", &exponent, "material_microsurface_advancedExp", 0.1f, 8.0f, 2.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Horizon Smoothing", &horizonSmoothing,
                                          "material_microsurface_advancedHoriz", 0.0f, 1.0f, 0.7f),
             "1010");
}

void SRMicrosurfaceAdvancedMap::addShaderSources(uint32_t, ShaderDefines& r_defines) {
  ShaderDefineGroup group{"microsurface/advancedMap", {}};
  addNameDefines(group, {"MicrosurfaceAdvancedMap"});
  r_defines.groups.push_back(std::move(group));
}

void SRMicrosurfaceAdvancedMap::bindUniforms(uint32_t p_pass, SceneRenderContext&) {
  cpr::Render::setTexture(uniformName("tMicrosurfaceMap"), gpuTexture(either(m_map, m_white)));
  const float lo = clamp01(minimum);
  // The upper end is held between lo and 1, so a maximum below the minimum collapses the range
  // instead of reversing it: minimum 0.6 and maximum 0.4 give a constant 0.6 in smoothness mode.
  const float hi = std::min(std::max(maximum, lo), 1.0f);
  // For 0.2 to 0.8, smoothness gets (0.6, 0.2) and roughness (-0.6, 0.8), so a black texel reads
  // 0.2 or 0.8. Modes other than 1 count as smoothness.
  const float scaleBias[2] = {mode == 1 ? 0.0f - (hi - lo) : hi - lo, mode == 1 ? 1.0f - lo : lo};
  cpr::Render::setVec2Array(uniformName("uMicrosurfaceScaleBias"), scaleBias, 1);
  float swizzle[4];
  channelUnit(channel, swizzle);
  cpr::Render::setVec4Array(uniformName("uMicrosurfaceSwizzle"), swizzle, 1);
  cpr::Render::setFloat(uniformName("uMicrosurfaceExponent"), exponent);
  // Pass 6 exports the gloss without horizon smoothing, whatever the slider says.
  cpr::Render::setFloat(uniformName("uMicrosurfaceHorizonSmooth"), p_pass == 6 ? 0.0f : horizonSmoothing);
}

}  // namespace orvo
