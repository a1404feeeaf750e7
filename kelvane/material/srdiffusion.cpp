// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srdiffusion.h"

#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "cpr/render.h"
#include "resource/skyboxresource.h"

namespace orvo {

namespace {

// The lighting component views whose "Albedo" switch can hide the surface colour.
bool albedoHidden(const SceneRenderContext& p_context) {
  // Missing options, or a view mode without flags, count as albedo shown. Of the view modes only
  // 20, 22 and 23 are looked at, so a cleared albedo flag has no effect in any other mode.
  const SceneRenderOptions* options = p_context.options;
  if (!options) return false;
  const int32_t mode = options->viewMode;
  const LightingViewFlags* flags = options->componentView.flagsOf(mode);
  return (mode == 20 || mode == 22 || mode == 23) && flags && !flags->albedo;
}

// Passes 10, 11 and 12 are the trace passes. The shadow catcher below tests 10 and 11 by hand
// instead, because it leaves pass 12 out.
bool isTracePass(uint32_t p_pass) { return p_pass >= 10 && p_pass <= 12; }

}  // namespace

// --- Unlit ------------------------------------------------------------------------------------

SRDiffusionUnlit::SRDiffusionUnlit(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  // One bit per pass number: 0x8 is 1 << 3, the light pass.
  m_enabledPasses = 0x8;
}

void SRDiffusionUnlit::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass == 3) r_defines.groups.push_back({"diffusion/lightUnlit", {}});
  // No source group is added for tracing, only a define, so the shared trace code has to branch on
  // it.
  if (isTracePass(p_pass)) r_defines.addDefine({"Unlit", "", ""});
}

// --- Lambertian -------------------------------------------------------------------------------

SRDiffusionLambertian::SRDiffusionLambertian(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_enabledPasses = 0x8;
}

// Lighting and tracing use separate groups, and the light group relies on the sphere uniform that
// bindUniforms sets in the same pass.
void SRDiffusionLambertian::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass == 3) r_defines.groups.push_back({"diffusion/lightLambertian", {}});
  if (isTracePass(p_pass)) r_defines.groups.push_back({"diffusion/sampleLambertian", {}});
}

void SRDiffusionLambertian::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  if (p_pass == 3) bindDiffuseLightSphere(p_context);
}

// Static because the microfiber model calls it too for its own light pass. The uniform is written
// even without a sky, so coefficients left by an earlier draw can't light this one.
void SRDiffusionLambertian::bindDiffuseLightSphere(SceneRenderContext& p_context) {
  // 36 floats are the nine float4 that the upload below reads; changing one count means changing
  // the other.
  static const float kNone[36] = {};
  SkyBoxResource* sky = p_context.sky.get();
  const float b = sky ? sky->brightness : 0.0f;
  // Brightness scales the first three components and the fourth keeps a factor of 1. A brightness
  // change therefore needs no new coefficients, only another bind.
  cpr::Render::setVec4Array("uDiffuseLightSphere",
                            sky ? sky->lightingCoefficients.premultiplyBasis(b, b, b, 1.0f) : kNone, 9);
}

// --- Microfiber -------------------------------------------------------------------------------

SRDiffusionMicrofiber::SRDiffusionMicrofiber(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  // The table is built once here and uploaded unchanged in each light pass. t runs from 0 to
  // 31/32, so the second root never reaches zero. The squares of the first two entries sum to 1: i
  // = 8 gives t = 0.25 and the pair (0.5, 0.866).
  for (uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
    const float t = float(i) / float(SAMPLE_COUNT);
    const float phi = hammersleyAngle(i);
    samples[i][0] = std::sqrt(t);
    samples[i][1] = std::sqrt(1.0f - t);
    samples[i][2] = std::cos(phi);
    samples[i][3] = std::sin(phi);
  }
  MatFieldTexture* sheenMap =
      addTexture("Sheen Map", &m_sheenMap, "material_diffusionMicrofiber_SheenMap", true, "1010");
  // Choosing a map raises the strength to 1, so a slider left at 0 doesn't hide the new texture.
  // The field is named by its display text and is added only after this line, which works because
  // the callback runs later; renaming the field means changing this string as well.
  sheenMap->setOnTextureSet([this]() { setFloatField("Sheen", 1.0f); });
  addLaidOut(makeReference<MatFieldFloat>("Sheen", &sheen, "material_diffusionMicrofiber_Sheen", 0.0f, 1.0f, 1.0f),
             "0010");
  addLaidOut(makeReference<MatFieldColor>("Sheen Color", sheenColor, "material_diffusionMicrofiber_SheenColor", 18),
             "1110");
  addLaidOut(makeReference<MatFieldFloat>("Sheen Tint", &sheenTint, "material_diffusionMicrofiber_SheenTint", 0.0f,
                                          1.0f, 1.0f),
             "1010");
  MatFieldTexture* roughnessMap =
      addTexture("Roughness Map", &m_roughnessMap, "material_diffusionMicrofiber_RoughnessMap", false, "0010");
  // Same idea as for the sheen map: the slider multiplies the map, so 1 lets the texture's own
  // values through unscaled.
  roughnessMap->setOnTextureSet([this]() { setFloatField("Sheen Roughness", 1.0f); });
  // The position in this list is the stored value, and bindUniforms hands it to channelSwizzle as
  // the channel index, so the order must stay R, G, B, A.
  addLaidOut(makeReference<MatFieldEnum>("Channel;roughness", &roughnessChannel,
                                         std::vector<std::string>{"R", "G", "B", "A"},
                                         "material_diffusionMicrofiber_RoughnessChannel"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Sheen Roughness", &sheenRoughness,
                                          "material_diffusionMicrofiber_SheenRoughness", 0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldBool>("Invert;roughness", &invert,
                                         "material_diffusionMicrofiber_SheenRoughnessInvert"),
             "0000");
  addLaidOut(makeReference<MatFieldBool>("Use Microsurface", &useMicrosurface,
                                         "material_diffusionMicrofiber_UseMicrosurface"),
             "1000");
  // The changed wrap mode on both axes is for the lookup table alone; the white texture is loaded
  // with the default description.
  cpr::TextureDesc lookup;
  lookup.sampler.wrap[0] = lookup.sampler.wrap[1] = 0;
  m_sheenAlbedo = loadDefault("data/texture/sheenalbedo.dds", lookup);
  m_white = loadDefault("data/texture/white.tga");
  // Adds passes 3, 7, 10, 11 and 12 (0x8 + 0x80 + 0x400 + 0x800 + 0x1000). The bits are or-ed in,
  // so those set by the base constructor stay, unlike in the other diffusion models here.
  m_enabledPasses |= 0x1c88;
}

SRDiffusionMicrofiber::~SRDiffusionMicrofiber() {
  m_sheenAlbedo = nullptr;
  m_white = nullptr;
  m_roughnessMap = nullptr;
  m_sheenMap = nullptr;
}

void SRDiffusionMicrofiber::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass == 3) {
    // Must equal SAMPLE_COUNT: bindUniforms uploads that many entries to "uSheenRands", and the
    // text here doesn't follow the constant by itself.
    r_defines.addDefine({"SHEEN_IMPORTANCE_SAMPLES", "32", ""});
    r_defines.groups.push_back({"diffusion/lightMicrofiber", {}});
    r_defines.groups.push_back({"sheen/sheenMap", {}});
  } else if (p_pass == 6) {
    r_defines.groups.push_back({"diffusion/exportMicrofiber", {}});
  } else if (p_pass == 7) {
    r_defines.groups.push_back({"sheen/sheenMap", {}});
  } else if (isTracePass(p_pass)) {
    r_defines.groups.push_back({"diffusion/sampleMicrofiber", {}});
    r_defines.groups.push_back({"sheen/sheenMap", {}});
  }
}

// Works in stages, each pass leaving once it has what it needs: sheen colour and map for all sheen
// passes, then roughness and the albedo lookup for all but pass 6, then the sky and sample table
// for the light pass alone. A new uniform belongs above the return of the first pass that doesn't
// need it.
void SRDiffusionMicrofiber::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  const bool sheenPass = p_pass == 3 || p_pass == 6 || p_pass == 7 || isTracePass(p_pass);
  if (!sheenPass) return;
  // Hiding the albedo zeroes the sheen colour in the light pass only; the stored field is
  // untouched and the other passes keep the full strength.
  const float s = p_pass == 3 && albedoHidden(p_context) ? 0.0f : sheen;
  // Strength is folded into the colour, while the tint travels unscaled in the fourth component.
  // Sheen 0.5 with colour (1, 0.5, 0) and tint 0.5 gives (0.5, 0.25, 0, 0.5).
  const float color[4] = {s * sheenColor[0], s * sheenColor[1], s * sheenColor[2], sheenTint};
  cpr::Render::setVec4Array("uSheenColor", color, 1);
  const TextureResource* sheenTexture = either(m_sheenMap, m_white);
  cpr::Render::setTexture("tSheenMap", gpuTexture(sheenTexture));
  cpr::Render::setInt("uSheenGrayscale", grayscale(sheenTexture));
  if (p_pass == 6) return;
  const TextureResource* roughnessTexture = either(m_roughnessMap, m_white);
  cpr::Render::setTexture("tSheenRoughnessMap", gpuTexture(roughnessTexture));
  const float r = clamp01(sheenRoughness);
  // Read as v * scale + bias, this inverts without a shader branch. With r = 0.5, a texel of 1
  // gives 0.5 either way, while a texel of 0 gives 0 normally and 1 inverted. As r is clamped,
  // texels in 0..1 stay in that range.
  const float scaleBias[2] = {invert ? -r : r, invert ? 1.0f : 0.0f};
  cpr::Render::setVec2Array("uSheenRoughnessScaleBias", scaleBias, 1);
  float swizzle[4];
  channelSwizzle(roughnessTexture, roughnessChannel, swizzle);
  cpr::Render::setVec4Array("uSheenRoughnessSwizzle", swizzle, 1);
  cpr::Render::setInt("uSheenUseMicrosurface", useMicrosurface ? 1 : 0);
  cpr::Render::setTexture("tMicrofiberSheenAlbedoLUT", gpuTexture(m_sheenAlbedo.get()));
  if (p_pass != 3) return;
  SRDiffusionLambertian::bindDiffuseLightSphere(p_context);
  const SkyBoxResource* sky = p_context.sky.get();
  // Without a sky the cube map is unbound and the brightness is 0, matching the zero light sphere.
  cpr::Render::setTexture("tSheenReflectionCubeMap", sky ? gpuTexture(sky->reflectionTexture.get()) : nullptr);
  cpr::Render::setFloat("uSheenReflectionBrightness", sky ? sky->brightness : 0.0f);
  // Only the low byte is used, so the value cycles through 0..255: a counter at 300 sends 44.
  cpr::Render::setFloat("uSheenDither", float(p_context.dither & 0xffu));
  // The two-dimensional array is contiguous, so its first element serves as the start of 32
  // float4.
  cpr::Render::setVec4Array("uSheenRands", &samples[0][0], SAMPLE_COUNT);
}

// Maps the "Fuzz" names to the sheen fields that hold these values now. Other names give null.
SmartReference<MatField> SRDiffusionMicrofiber::findLegacyField(const std::string& p_name) {
  if (p_name == "Fuzz") return findField("Sheen");
  if (p_name == "Fuzz Color") return findField("Sheen Color");
  if (p_name == "Fuzz Map") return findField("Sheen Map");
  return nullptr;
}

// --- Shadow catcher ---------------------------------------------------------------------------

SRDiffusionShadowCatcher::SRDiffusionShadowCatcher(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_enabledPasses = 0x8;
  addLaidOut(makeReference<MatFieldBool>("Sky Shadow", &skyShadow, ""), "1010");
  addLaidOut(makeReference<MatFieldBool>("Indirect Shadow", &indirectShadow, ""), "1010");
}

void SRDiffusionShadowCatcher::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass == 0) r_defines.groups.push_back({"diffusion/prepassShadowCatcher", {}});
  // Passes 3 and 13 share one group, so an edit to that shader affects both.
  if (p_pass == 3 || p_pass == 13) r_defines.groups.push_back({"diffusion/lightShadowCatcher", {}});
  if (p_pass == 10 || p_pass == 11) {
    r_defines.groups.push_back({"diffusion/sampleLambertian", {}});
    r_defines.groups.push_back({"albedo/shadowCatcher", {}});
  }
}

void SRDiffusionShadowCatcher::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  if (p_pass != 10 && p_pass != 11) return;
  const float brightness = p_context.sky ? p_context.sky->brightness : 0.0f;
  // The result goes into the context as well as the uniform, so it changes state beyond this draw
  // call. Brightness is capped at 1: 0.25 stays 0.25 and 3 becomes 1. A switched-off field, a
  // missing sky or a brightness of 1e-8 or less gives 0.
  p_context.shadowCatcherSkyShadow = skyShadow && brightness > 1e-8f ? std::min(brightness, 1.0f) : 0.0f;
  cpr::Render::setFloat("uShadowCatcherSkyShadow", p_context.shadowCatcherSkyShadow);
  cpr::Render::setInt("uShadowCatcherIndirect", indirectShadow ? 1 : 0);
  const cpr::Texture* mainColor = p_context.frameBacking ? validOrNull(p_context.frameBacking->mainColor) : nullptr;
  // Pass 11 takes its background from the main colour texture and needs none of the sky settings
  // below, which are for pass 10.
  if (p_pass == 11) {
    cpr::Render::setTexture("tShadowCatcherBackground", mainColor);
    return;
  }
  const float* background = p_context.shadowCatcherBackground;
  // The sky mode rides in the fourth component as a float, beside the background colour.
  const float value[4] = {background[0], background[1], background[2], float(p_context.shadowCatcherSkyMode)};
  cpr::Render::setVec4Array("uShadowCatcherBackground", value, 1);
  if (p_context.sky) {
    // The sky resource applies its own brightnesses; the record's is the strength.
    SkyModeSettings record;
    record.mode = uint32_t(p_context.shadowCatcherSkyMode);
    record.blur = p_context.shadowCatcherSkyBlur;
    record.brightness = p_context.shadowCatcherSkyStrength;
    p_context.sky->setShadowCatcherUniforms(record);
  }
  if (p_context.shadowCatcherBackdrop) {
    cpr::Render::setTexture("tShadowCatcherBackdrop", mainColor);
    // Takes whatever projection is on top of the matrix stack now, so the pass's camera projection
    // must already be pushed when this runs.
    cpr::Render::setMatrix("uShadowCatcherBackdropProjection", cpr::Mat::getTop(cpr::Mat::PROJECTION));
  }
}

}  // namespace orvo
