// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srtransmission.h"

#include <algorithm>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "material/materialevents.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "resource/skyboxresource.h"

namespace orvo {

namespace {

// Feeds the shaders for light passing through a surface: a shared mask, a refracting medium and a
// thin translucent sheet. The base class handles the mask, the strict-normals switch and the
// background texture; the derived classes run its bindUniforms first, then upload their own
// values, and append its shader group after theirs. Passes 10 to 12 count as trace passes, and
// pass 3 is where both derived classes read the background behind the surface. Refraction also
// converts older materials: findLegacyField collects outdated values while fields are looked up,
// and afterLoad folds them into the current ones.
bool isTracePass(uint32_t p_pass) { return p_pass >= 10 && p_pass <= 12; }

// Limits a value to the range from -p_limit to p_limit, so p_limit must not be negative.
float clampUnit(float p_value, float p_limit) { return std::max(-p_limit, std::min(p_limit, p_value)); }

}  // namespace

// Without options the mode counts as 0, which hides nothing. The callers here ask only in pass 3,
// so trace passes keep their scatter in these view modes.
bool hidesScatter(const SceneRenderContext& p_context) {
  const int32_t mode = p_context.options ? p_context.options->viewMode : 0;
  return mode == 20 || mode == 23 || mode == 26;
}

// --- Transmission base ------------------------------------------------------------------------

bool SRTransmission::isTransmissionPass(uint32_t p_pass) { return (0x3cc8u >> p_pass) & 1u; }

SRTransmission::SRTransmission(const SubroutinePlacement& p_placement, bool p_hasStrictNormalsOption)
    : SRBase(p_placement), hasStrictNormalsOption(p_hasStrictNormalsOption) {
  // Stands in for the mask and also for the refraction maps that are not set; white leaves the
  // scalar next to each map in charge.
  m_defaultTexture = loadDefault("data/texture/white.tga");
}

SRTransmission::~SRTransmission() {
  m_blackTexel.reset();
  m_maskTexture = nullptr;
  m_defaultTexture = nullptr;
}

// Called by the derived constructors rather than the base one, so that each can place the mask at
// its own point in the field order.
void SRTransmission::addMaskFields() {
  MatFieldTexture* maskMap =
      addTexture("Mask Map", &m_maskTexture, "material_transmission_maskMap", false, "0010", true);
  // Setting a map resets the mask strength to 1, whatever it was, so the map takes full effect at
  // once.
  maskMap->setOnTextureSet([this]() { setFloatField("Mask", 1.0f); });
  addLaidOut(makeReference<MatFieldEnum>("Channel;Mask", &maskChannel, std::vector<std::string>{"R", "G", "B", "A"},
                                         "material_transmission_maskChannel"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Mask", &mask, "material_transmission_mask", 0.0f, 1.0f, 1.0f), "1010");
  addLaidOut(makeReference<MatFieldBool>("Invert;Mask", &maskInvert, "material_transmission_maskInvert"), "0000");
  addLaidOut(makeReference<MatFieldBool>("Use Albedo Alpha", &useAlbedoAlpha, "material_transmission_maskUseAlbedoAlpha"),
             "1000");
  if (hasStrictNormalsOption)
    addLaidOut(makeReference<MatFieldBool>("Strict Normals", &strictNormals, "material_transmission_strictNormals"),
               "1010");
}

void SRTransmission::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  // The bits of 0x3cc8 select passes 3, 6, 7 and 10 to 13. The test shifts a 32-bit value, so the
  // pass number must stay below 32.
  if (!isTransmissionPass(p_pass)) return;
  r_defines.groups.push_back({"transmissivity/transmissivityBase", {}});
  if (hasStrictNormalsOption) r_defines.addDefine({"WithStrictNormals", "", ""});
}

void SRTransmission::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  if (!isTransmissionPass(p_pass)) return;
  const TextureResource* texture = either(m_maskTexture, m_defaultTexture);
  cpr::Render::setTexture("tTransmissivityMap", gpuTexture(texture));
  cpr::Render::setInt("uTransmissivityUseAlbedoAlpha", useAlbedoAlpha ? 1 : 0);
  const float m = clamp01(mask);
  // Used as texel * scale + bias, this yields t * m, or 1 - t * m when inverted. A texel of 0.5
  // with mask 0.8 gives 0.4, inverted 0.6; an inverted mask of 0 gives 1 everywhere.
  const float scaleBias[2] = {maskInvert ? -m : m, maskInvert ? 1.0f : 0.0f};
  cpr::Render::setVec2Array("uTransmissivityScaleBias", scaleBias, 1);
  float swizzle[4];
  channelSwizzle(texture, maskChannel, swizzle);
  cpr::Render::setVec4Array("uTransmissivitySwizzle", swizzle, 1);
  // Outside the trace passes, or without the option, the context's value is left as it was.
  if (hasStrictNormalsOption && isTracePass(p_pass)) p_context.normalStrict = strictNormals;
}

// Returns the context's background if there is one, otherwise a black texture made on first use
// and kept by this object. The result can be null when creation fails, and callers must not delete
// it.
const cpr::Texture* SRTransmission::backgroundTexture(const SceneRenderContext& p_context) {
  if (p_context.refractionBackground) return p_context.refractionBackground;
  if (!m_blackTexel) {
    m_blackTexel = std::make_unique<cpr::Texture>();
    cpr::TextureDesc desc;
    // Opaque black: the set high byte is alpha. Only this single 32-bit texel is handed over, so
    // the description must not ask for more data.
    const uint32_t black = 0xff000000u;
    if (!m_blackTexel->createWithData(desc, &black)) {
      // Dropping the failed texture makes the next call try again instead of returning an unusable
      // one.
      m_blackTexel.reset();
      return nullptr;
    }
  }
  return m_blackTexel.get();
}

// --- Refraction -------------------------------------------------------------------------------

SRTransmissionRefraction::SRTransmissionRefraction(const SubroutinePlacement& p_placement)
    : SRTransmission(p_placement, true) {
  addTexture("Depth Map", &m_depthMap, "material_refraction_depthMap", true, "0011", true);
  addLaidOut(makeReference<MatFieldBool>("Use Albedo", &useAlbedo, "material_refraction_tintColorUseAlbedo"), "1000");
  SmartReference<MatField> depthField =
      makeReference<MatFieldFloat>("Depth (cm)", &depth, "material_refraction_depth", 0.0f, 1000.0f, 3.0f);
  // The raw pointer is taken before the move, since depthField must not be used once its reference
  // has been handed over.
  MatField* depthRaw = depthField.get();
  addLaidOut(std::move(depthField), "0010");
  // Depth decides whether the scatter fields are enabled, so each commit refreshes them and posts
  // the material change.
  depthRaw->setOnCommit([this]() { updateScatterFields(true); });
  addLaidOut(makeReference<MatFieldColor>("Tint", tint, "material_refraction_tintColor", 2), "1110");
  MatFieldTexture* scatterMap =
      addTexture("Scatter Map", &m_scatterMap, "material_refraction_scatterMap", true, "1010", true);
  // A new map raises scatter to 1 only if it was 0, so that the map shows; a value already chosen
  // is kept. The mask and index callbacks overwrite theirs regardless.
  scatterMap->setOnTextureSet([this]() {
    if (scatter == 0.0f) setFloatField("Scatter;v2", 1.0f);
  });
  // The plain name "Scatter" belongs to the older value that findLegacyField handles, so the
  // current field needs a different one.
  addLaidOut(makeReference<MatFieldFloat>("Scatter;v2", &scatter, "material_refraction_scatter", 0.0f, 1.0f, 1.0f),
             "0010");
  addLaidOut(makeReference<MatFieldColor>("Scatter Color", scatterColor, "material_refraction_scatterColor", 14), "1110");
  addLaidOut(makeReference<MatFieldFloat>("Scatter Anisotropy", &scatterAnisotropy, "material_refraction_anisotropy",
                                          -1.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Roughness Bias", &roughnessBias, "material_refraction_roughnessBias", -1.0f,
                                          1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Distortion Limit", &distortionLimit, "material_refraction_squash", 0.0f,
                                          1.0f, 1.5f),
             "1010");
  addMaskFields();
  SmartReference<MatField> deriveField = makeReference<MatFieldBool>(
      "Derive Refractive Index from Reflectivity", &indexFromReflectivity, "material_refraction_indexUseReflectivity");
  MatField* deriveRaw = deriveField.get();
  addLaidOut(std::move(deriveField), "1010");
  deriveRaw->setOnCommit([this]() { updateIndexFields(true); });
  MatFieldTexture* indexMap =
      addTexture("Refractive Index Map", &m_indexMap, "material_refraction_indexMap", false, "0010", true);
  indexMap->setOnTextureSet([this]() { setFloatField("Refractive Index", 1.0f); });
  addLaidOut(makeReference<MatFieldEnum>("Channel;index", &indexChannel, std::vector<std::string>{"R", "G", "B", "A"}, ""),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Refractive Index", &refractiveIndex, "material_refraction_index", 1.0f, 5.0f,
                                          2.0f),
             "1010");
  // Sets the initial enabled state once all fields exist, as they are looked up by name. Nothing
  // is posted during construction.
  updateScatterFields(false);
  updateIndexFields(false);
}

SRTransmissionRefraction::~SRTransmissionRefraction() {
  m_deprecated = nullptr;
  m_indexMap = nullptr;
  m_scatterMap = nullptr;
  m_depthMap = nullptr;
}

// Reports scattering in the medium, not refraction as such: a clear medium returns false. Scatter
// 0.5 over depth 10 gives 0.05 and counts, while a depth of 0 gives density 0 and avoids the
// division.
bool SRTransmissionRefraction::hasTransmission() const {
  const float density = depth > 0.0f ? scatter / depth : 0.0f;
  return density >= 1e-6f;
}

// Scatter needs a medium with depth, so these fields are enabled only above 0; a name that is not
// found is skipped. Only the commit handler passes true.
void SRTransmissionRefraction::updateScatterFields(bool p_post) {
  for (const char* name : {"Scatter Map", "Scatter;v2", "Scatter Color", "Scatter Anisotropy"})
    if (SmartReference<MatField> field = findField(name)) field->setEnabled(depth > 0.0f);
  // The change is tagged with this slot's bit: slot 4 gives 1 << 4 = 16.
  if (p_post) postMaterialChange(getMaterial(), 1u << getSlot(), false, false, true);
}

// The index fields are editable only while the index is not derived from reflectivity. Their
// values are kept and still uploaded, next to the flag that says which source applies.
void SRTransmissionRefraction::updateIndexFields(bool p_post) {
  for (const char* name : {"Refractive Index Map", "Channel;index", "Refractive Index"})
    if (SmartReference<MatField> field = findField(name)) field->setEnabled(!indexFromReflectivity);
  if (p_post) postMaterialChange(getMaterial(), 1u << getSlot(), false, false, true);
}

// The branches together cover exactly the passes that isTransmissionPass accepts, so the base
// group joins each of these sets. A pass added to one place has to be added to the other.
void SRTransmissionRefraction::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  auto add = [&r_defines](const char* p_group) { r_defines.groups.push_back({p_group, {}}); };
  if (p_pass == 3 || p_pass == 13) {
    add("transmission/scatterRefraction");
    add("transmission/refraction");
    add("transmissivity/refractionRaster");
    add("medium/refractionRaster");
  } else if (p_pass == 6) {
    add("transmissivity/refractionRaster");
  } else if (p_pass == 7) {
    add("transmissivity/refractionRaster");
    add("medium/refractionDepth");
  } else if (isTracePass(p_pass)) {
    add("transmission/sampleRefraction");
    add("transmissivity/refraction");
    add("medium/refraction");
  }
  SRTransmission::addShaderSources(p_pass, r_defines);
}

void SRTransmissionRefraction::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRTransmission::bindUniforms(p_pass, p_context);
  // Set before the early return, so it takes effect in passes without transmission too.
  p_context.normalAdjust = 1.0f;
  if (!isTransmissionPass(p_pass)) return;
  const TextureResource* indexTexture = either(m_indexMap, m_defaultTexture);
  cpr::Render::setTexture("tRefractionIORMap", gpuTexture(indexTexture));
  // An index below 1 is raised to 1, even if it was set past the field's range.
  cpr::Render::setFloat("uRefractionIOR", std::max(1.0f, refractiveIndex));
  cpr::Render::setFloat("uRefractionMediumIOR", p_context.heldMediumIOR());
  cpr::Render::setInt("uRefractionUseReflectivityIOR", indexFromReflectivity ? 1 : 0);
  // Gloss runs opposite to roughness, hence the sign: a roughness bias of 0.2 uploads as -0.2.
  cpr::Render::setFloat("uRefractionGlossBias", -roughnessBias);
  float swizzle[4];
  channelSwizzle(indexTexture, indexChannel, swizzle);
  cpr::Render::setVec4Array("uRefractionIORSwizzle", swizzle, 1);
  const float mediumTint[4] = {tint[0], tint[1], tint[2], useAlbedo ? 1.0f : 0.0f};
  cpr::Render::setVec4Array("uMediumTint", mediumTint, 1);
  // The depth scalar that accompanies this map depends on the scene unit: at one metre per unit,
  // 250 cm becomes 250 / (1 / 0.01) = 2.5 units.
  const TextureResource* depthTexture = either(m_depthMap, m_defaultTexture);
  cpr::Render::setTexture("tMediumDepth", gpuTexture(depthTexture));
  cpr::Render::setInt("uMediumDepthMapGrayscale", grayscale(depthTexture));
  // Centimetres into scene units.
  cpr::Render::setFloat("uMediumDepth", float(double(depth) / (metresPerUnit(p_context.sceneUnit) / 0.01)));
  const float s = p_pass == 3 && hidesScatter(p_context) ? 0.0f : scatter;
  // The colour is already multiplied by the scatter amount, so an amount of 0 clears all three
  // channels. The anisotropy field reaches -1 and 1, but the uploaded value stops at -0.99 and
  // 0.99.
  const float mediumScatter[4] = {s * scatterColor[0], s * scatterColor[1], s * scatterColor[2],
                                  clampUnit(scatterAnisotropy, 0.99f)};
  cpr::Render::setVec4Array("uMediumScatter", mediumScatter, 1);
  const TextureResource* scatterTexture = either(m_scatterMap, m_defaultTexture);
  cpr::Render::setTexture("tMediumScatter", gpuTexture(scatterTexture));
  cpr::Render::setInt("uMediumScatterMapGrayscale", grayscale(scatterTexture));
  if (p_pass == 3 || p_pass == 13) bindBackground(p_context);
  if (p_pass == 3 || p_pass == 6 || p_pass == 7 || p_pass == 13) {
    cpr::Render::setFloat("uRefractionIORSquash", 1.0f - distortionLimit);
    const float* box = p_context.bounds2;
    // The bounds hold the three minima, then the three maxima. The thickness is 0.8 times the mean
    // side: a box of 1 by 2 by 3 gives 0.8 * 6 / 3 = 1.6.
    const float extent = (box[3] - box[0]) + (box[4] - box[1]) + (box[5] - box[2]);
    cpr::Render::setFloat("uRefractionThickness", 0.8f * extent / 3.0f);
  }
}

void SRTransmissionRefraction::bindBackground(SceneRenderContext& p_context) {
  float sphere[36];
  skyRadianceSphere(p_context.sky.get(), sphere);
  cpr::Render::setVec4Array("uRefractionLightSphere", sphere, 9);
  const cpr::Texture* background = backgroundTexture(p_context);
  // With no background texture, the size and mip count used below come from a default description.
  const cpr::TextureDesc desc = background ? background->getDesc() : cpr::TextureDesc();
  cpr::Render::setTexture("tRefractionBackground", background);
  const float pixelSize[2] = {1.0f / float(desc.width), 1.0f / float(desc.height)};
  cpr::Render::setVec2Array("uRefractionPixelSize", pixelSize, 1);
  float skyToWorld[16];
  // Identity serves when there is no sky, so the matrix below is then the plain view projection.
  // With a sky, the product takes sky-space positions through world space to clip space.
  cpr::Mat::identity(skyToWorld);
  if (p_context.sky) std::copy(p_context.sky->skyToWorld, p_context.sky->skyToWorld + 16, skyToWorld);
  float viewProjection[16];
  cpr::Mat::multiplyUnaligned(skyToWorld, cpr::Mat::getViewProjection(), viewProjection);
  cpr::Render::setMatrix("uRefractionViewProjection", viewProjection);
  const FrameBacking* frame = p_context.frameBacking;
  // Without a frame this is 0, which makes the level bias below -1.
  const float backing = frame ? float(std::max(frame->width, frame->height)) : 0.0f;
  // A lens scale of 0 is treated as 1, since it is used as a divisor.
  const float lensScale = p_context.options && p_context.options->lensScale[0] != 0.0f
                              ? p_context.options->lensScale[0]
                              : 1.0f;
  // With 11 mip levels, a background 1920 wide and a frame of the same size, this gives (7, 0). A
  // lens scale of 2 halves the ratio and the bias becomes -0.5.
  const float lod[2] = {float(desc.mipLevels) - 4.0f,
                        backing / lensScale / float(std::max(desc.width, desc.height)) - 1.0f};
  cpr::Render::setVec2Array("uRefractionLodScaleBias", lod, 1);
  // Only the low byte counts, mapped to 0 through 1: 255 gives 1 and 256 wraps to 0.
  cpr::Render::setFloat("uRefractionDither", float(p_context.dither & 0xffu) * (1.0f / 255.0f));
}

void SRTransmissionRefraction::updateDerivedValues() { updateScatterFields(false); }

// Folds the collected older values into depth and scatter. Density 0.5 gives c = 0.025, so depth
// becomes 40 if absorption is above 0, and an old scatter of 0.8 becomes 0.02. With no density or
// absorption, depth keeps its loaded value, but scatter is still replaced.
void SRTransmissionRefraction::afterLoad() {
  if (m_deprecated) {
    const float c = m_deprecated->density * 0.05f;
    if (c > 0.0f && m_deprecated->absorption > 0.0f) depth = 1.0f / c;
    scatter = clamp01(c * m_deprecated->scatter);
    // Released so that a second call does not convert again and overwrite later edits.
    m_deprecated = nullptr;
  }
  // Runs after the conversion, because the new depth decides which fields are enabled.
  updateScatterFields(false);
  updateIndexFields(false);
}

// Maps outdated field names to current fields, or to temporary fields that write into
// m_deprecated. Those hold raw pointers into it, so they must not be written to once afterLoad has
// released it. Unknown names return null.
SmartReference<MatField> SRTransmissionRefraction::findLegacyField(const std::string& p_name) {
  if (p_name == "Alpha Map") {
    // An alpha map is high where the surface is opaque, so it has to be inverted to serve as a
    // transmission mask.
    setBoolField("Use Albedo", false);
    setBoolField("Invert;Mask", true);
    return findField("Mask Map");
  }
  if (p_name == "Channel") return findField("Channel;Mask");
  if (p_name == "Anisotropy") return findField("Scatter Anisotropy");
  float* value = nullptr;
  // Created by whichever of the three names comes first and shared by the others, so afterLoad
  // sees their values together whatever the order.
  if (!m_deprecated && (p_name == "Density" || p_name == "Absorption" || p_name == "Scatter"))
    m_deprecated = makeReference<DeprecatedValues>();
  if (p_name == "Density") value = &m_deprecated->density;
  if (p_name == "Absorption") value = &m_deprecated->absorption;
  if (p_name == "Scatter") value = &m_deprecated->scatter;
  if (!value) return nullptr;
  return makeReference<MatFieldFloat>(p_name, value, "", 0.0f, 1.0f, 1.0f);
}

// --- Thin surface -----------------------------------------------------------------------------

SRTransmissionThinSurface::SRTransmissionThinSurface(const SubroutinePlacement& p_placement)
    : SRTransmission(p_placement, true) {
  // Bit 3 is set, matching pass 3, the only pass outside the trace passes for which this class
  // adds groups of its own.
  m_enabledPasses = 0x8;
  m_white = loadDefault("data/texture/white.tga");
  addTexture("Translucency Map", &m_translucencyMap, "material_thinsurface_transMap", true, "0010", true);
  addLaidOut(makeReference<MatFieldColor>("Color", color, "material_thinsurface_transColor", 14), "1010");
  addLaidOut(makeReference<MatFieldBool>("Use Albedo", &useAlbedo, "material_thinsurface_useAlbedo"), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Scatter", &scatter, "material_thinsurface_scatter", 0.0f, 1.0f, 1.0f),
             "1010");
  addMaskFields();
}

SRTransmissionThinSurface::~SRTransmissionThinSurface() {
  m_white = nullptr;
  m_translucencyMap = nullptr;
}

// Passes 6, 7 and 13 get only the base group, and bindUniforms likewise stops after the base's
// uniforms there.
void SRTransmissionThinSurface::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (isTracePass(p_pass)) {
    r_defines.groups.push_back({"transmission/sampleThinSurface", {}});
    r_defines.groups.push_back({"transmissivity/thinSurface", {}});
  } else if (p_pass == 3) {
    r_defines.groups.push_back({"transmission/lightThinSurface", {}});
    r_defines.groups.push_back({"transmissivity/thinSurface", {}});
  }
  SRTransmission::addShaderSources(p_pass, r_defines);
}

void SRTransmissionThinSurface::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRTransmission::bindUniforms(p_pass, p_context);
  p_context.normalAdjust = 1.0f;
  if (p_pass != 3 && !isTracePass(p_pass)) return;
  cpr::Render::setFloat("uThinSurfaceScatter", p_pass == 3 && hidesScatter(p_context) ? 0.0f : scatter);
  cpr::Render::setVec3Array("uThinSurfaceTranslucency", color, 1);
  cpr::Render::setInt("uThinSurfaceUseAlbedo", useAlbedo ? 1 : 0);
  cpr::Render::setTexture("tThinSurfaceTranslucency", gpuTexture(either(m_translucencyMap, m_white)));
  // The background and sky uniforms below serve pass 3 alone; the trace passes stop here.
  if (p_pass != 3) return;
  const cpr::Texture* background = backgroundTexture(p_context);
  const cpr::TextureDesc desc = background ? background->getDesc() : cpr::TextureDesc();
  cpr::Render::setTexture("tThinSurfaceBackground", background);
  const float pixelSize[2] = {1.0f / float(desc.width), 1.0f / float(desc.height)};
  cpr::Render::setVec2Array("uThinSurfacePixelSize", pixelSize, 1);
  float skyToWorld[16];
  cpr::Mat::identity(skyToWorld);
  if (p_context.sky) std::copy(p_context.sky->skyToWorld, p_context.sky->skyToWorld + 16, skyToWorld);
  float viewProjection[16];
  cpr::Mat::multiplyUnaligned(skyToWorld, cpr::Mat::getViewProjection(), viewProjection);
  cpr::Render::setMatrix("uThinSurfaceViewProjection", viewProjection);
  // Matches the first level value of refraction: 11 mip levels give 7.
  cpr::Render::setFloat("uThinSurfaceMaxLOD", float(desc.mipLevels) - 4.0f);
  cpr::Render::setFloat("uThinSurfaceDither", float(p_context.dither & 0xffu) * (1.0f / 255.0f));
  // The sky's radiance convolved with the cosine lobe (irradiance over pi).
  float sphere[36] = {};
  // Without a sky the zeroed array is uploaded, so no sky light is added.
  if (SkyBoxResource* sky = p_context.sky.get()) {
    // Works on a copy, because the convolution changes the coefficients in place and the sky's own
    // must stay as they are.
    SphericalHarmonics convolved = sky->skyCoefficients;
    convolved.convolveCosine();
    const float b = sky->brightness;
    // Brightness scales red, green and blue, while the fourth factor stays 1. The result is 36
    // floats, nine vectors of four.
    const float* premultiplied = convolved.premultiplyBasis(b, b, b, 1.0f);
    std::copy(premultiplied, premultiplied + 36, sphere);
  }
  cpr::Render::setVec4Array("uThinSurfaceSH", sphere, 9);
}

}  // namespace orvo
