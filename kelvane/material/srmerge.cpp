// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srmerge.h"

#include <cmath>
#include <cstring>

#include "cpr/mat.h"
#include "material/lightbinding.h"
#include "material/materialresource.h"
#include "material/matfield.h"
#include "material/raytracingservices.h"
#include "render/framebacking.h"
#include "render/passpermutations.h"
#include "render/scenerendercontext.h"
#include "cpr/render.h"
#include "resource/skyboxresource.h"

namespace orvo {

namespace {

// Supplies the shader frame that a material's other subroutines plug into and binds the state a
// draw needs in each pass. addShaderSources picks a group from this table by pass number, where
// null means no group, and for pass 13 it also fills the sample table that bindComponentView
// uploads later. bindUniforms drives the binding: it brings the sampler up to date, binds the
// light space, then adds either the trace state (passes 10 to 12) or the viewport scale. The
// component view must come after the light space, because it replaces some of the same uniforms.
constexpr const char* kMergeGroups[MATERIAL_PASS_COUNT] = {
    "merge/prepassMerge",   "merge/prepassMergeRT", "merge/prepassMergeRTAO", "merge/lightMerge",
    "merge/wireframeMerge", "merge/shadowMapMerge", "merge/exportMerge",      "merge/paintMerge",
    "merge/scatterMerge",   nullptr,                "merge/raytraceMerge",    "merge/raytraceMerge",
    "merge/raytraceMerge",  nullptr /* 13: its groups below */, nullptr};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Matrices below are cpr::Mat storage: the four floats at 4r are what the renderer's row-vector
// notation calls row r. A row-vector product "X · Y" (X first) is cpr's Y × X.
void product(const float* p_first, const float* p_second, float* r_out) {
  cpr::Mat::multiplyUnaligned(p_second, p_first, r_out);
}

// The row vector p (four floats) times m.
void transformRow(const float* p_row, const float* p_m, float* r_out) {
  // A fourth component of 1 adds the translation in floats 12 to 14, as a point needs; 0 leaves it
  // out, as a direction needs. r_out must not overlap p_row, which is still read after the first
  // result is written.
  for (int c = 0; c < 4; ++c) r_out[c] = p_row[0] * p_m[c] + p_row[1] * p_m[4 + c] + p_row[2] * p_m[8 + c] + p_row[3] * p_m[12 + c];
}

void setVec4(const char* p_name, float p_x, float p_y, float p_z, float p_w) {
  const float v[4] = {p_x, p_y, p_z, p_w};
  cpr::Render::setVec4Array(p_name, v, 1);
}

void setVec2(const char* p_name, float p_x, float p_y) {
  const float v[2] = {p_x, p_y};
  cpr::Render::setVec2Array(p_name, v, 1);
}

void setInt2(const char* p_name, int32_t p_x, int32_t p_y) {
  const int32_t v[2] = {p_x, p_y};
  cpr::Render::setInt2Array(p_name, v, 1);
}

// Zero maps to zero, so an empty viewport or a frame without options yields a scale of 0 rather
// than infinity.
float reciprocal(float p_value) { return p_value != 0.0f ? 1.0f / p_value : 0.0f; }

// Mirrors the low 16 bits and drops the rest: 1 becomes 0x8000, 2 becomes 0x4000, 3 becomes
// 0xc000. Consecutive indices thus land far apart, which spreads the sample angles in
// addShaderSources.
uint32_t reverse16(uint32_t p_value) {
  uint32_t result = 0;
  for (int bit = 0; bit < 16; ++bit)
    if (p_value & (1u << bit)) result |= 1u << (15 - bit);
  return result;
}

const cpr::Texture* textureOf(const TextureResource* p_texture) { return p_texture ? &p_texture->texture() : nullptr; }

}  // namespace

SRMerge::SRMerge(const SubroutinePlacement& p_placement) : MaterialSubroutine(p_placement) {
  // Bits 0, 1, 2, 4, 5 and 10 to 13. The light pass (3) is not among them, so it has to be
  // switched on by another subroutine, as the emissive ones do.
  m_enabledPasses = 0x3c37;
  cpr::SamplerDesc desc;
  desc.anisotropy = 4;
  // Gives sampler() a description to start from; it later changes only the filters, the wrap modes
  // and the anisotropy.
  m_sampler.create(desc);
  // Stands in for the occlusion and reflection mask textures in bindLightSpace when the context
  // has none.
  m_white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  addField(makeReference<MatFieldFloat>("Texture Tiling", &tiling, "material_texture_tile", 0.0f, 100.0f, 3.0f), true,
           false, true, false);
  addField(makeReference<MatFieldFloat>("Tile U", &tileU, "material_texture_tileU", 0.0f, 10.0f, 2.0f), false, false,
           true, false);
  addField(makeReference<MatFieldFloat>("Offset U", &offsetU, "material_texture_offsetU", -1.0f, 1.0f, 1.0f), true,
           false, true, false);
  addField(makeReference<MatFieldFloat>("Tile V", &tileV, "material_texture_tileV", 0.0f, 10.0f, 2.0f), false, false,
           true, false);
  addField(makeReference<MatFieldFloat>("Offset V", &offsetV, "material_texture_offsetV", -1.0f, 1.0f, 1.0f), true,
           false, true, false);
  // The position in this list is used directly as the sampler's wrap code, so reordering the names
  // would change how existing materials sample.
  addField(makeReference<MatFieldEnum>("Wrap", &wrap, std::vector<std::string>{"Clamp", "Repeat", "Mirror"},
                                       "material_texture_wrap"),
           false, false, true, false);
  // The stored value is the power of two, not the factor: "8x" is index 3, and sampler() computes
  // 1 << 3 = 8.
  addField(makeReference<MatFieldEnum>("Aniso", &aniso, std::vector<std::string>{"1x", "2x", "4x", "8x", "16x"},
                                       "material_texture_aniso"),
           false, false, true, false);
  addField(makeReference<MatFieldBool>("Filter", &filter, "material_texture_filter"), true, false, true, false);
}

SRMerge::~SRMerge() = default;

// Brings a loaded index back into the five choices: 7 becomes 4 and -1 becomes 0. The wrap mode is
// left as loaded, since sampler() handles a bad one itself.
void SRMerge::afterLoad() {
  if (aniso < 0) aniso = 0;
  if (aniso > 4) aniso = 4;
}

void SRMerge::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  // Guards the table lookup below, which has one entry per pass.
  if (p_pass >= MATERIAL_PASS_COUNT) return;
  if (kMergeGroups[p_pass]) r_defines.groups.push_back({kMergeGroups[p_pass], {}});
  if (p_pass == 4) r_defines.addDefine({"ORVO_WIREFRAME", "", ""});
  if (p_pass == 6) r_defines.addDefine({"ORVO_EXPORT", "", ""});
  if (p_pass >= 10 && p_pass <= 12) r_defines.groups.push_back({"surface/normalAdjust", {}});
  if (p_pass == 13) {
    r_defines.groups.push_back({"merge/componentViewMerge", {}});
    r_defines.groups.push_back({"diffusion/lightLambertian", {}});
    ShaderDefineGroup ggx{"reflection/lightGGX", {}};
    addNameDefines(ggx, {"ReflectionGGXEnv", "ReflectionGGXLight"});
    // This count is fixed as text, while the table filled below is sized by kGGXSampleCount; a
    // change to one calls for checking the other.
    ggx.defines.push_back({"GGX_IMPORTANCE_SAMPLES", "34", ""});
    r_defines.groups.push_back(std::move(ggx));
    if (!isSecondary()) r_defines.addDefine({"REFLECTION_ROUGH", "", ""});
    // assign resets the whole table, so calling this again rebuilds it instead of appending.
    m_ggxSamples.assign(3 * kGGXSampleCount, 0.0f);
    for (uint32_t i = 0; i < kGGXSampleCount; ++i) {
      // Each sample is a radius and the cosine and sine of an angle. The root of i / N spreads the
      // points evenly over a disc's area, and the reversed bits spread the angles. Sample 0 is (0,
      // 1, 0); for sample 1 the angle is 2π · 32768 / 65535, almost exactly π, so its cosine is
      // about -1.
      const double angle = 2.0 * M_PI * double(reverse16(i)) / 65535.0;
      m_ggxSamples[3 * i] = float(std::sqrt(double(i) / kGGXSampleCount));
      m_ggxSamples[3 * i + 1] = float(std::cos(angle));
      m_ggxSamples[3 * i + 2] = float(std::sin(angle));
    }
  }
  // Added for every pass in range, including those whose table entry is null.
  r_defines.addDefine({materialPassName(p_pass), "", ""});
}

// Returns the member sampler, recreating it only when a setting has changed, so calling it on
// every draw is cheap. The settings are read afresh and limited here as well, because afterLoad
// does not cover later changes.
const cpr::Sampler& SRMerge::sampler() {
  // An unknown wrap value falls back to 1, "Repeat".
  const int32_t wrapCode = (wrap >= 0 && wrap <= 2) ? wrap : 1;
  const int32_t level = aniso < 0 ? 0 : (aniso > 4 ? 4 : aniso);
  // Without filtering the anisotropy is forced to 1 whatever the choice is; with it, level 2 gives
  // 4.
  const uint8_t anisotropy = filter ? uint8_t(1u << level) : uint8_t(1);
  const uint8_t filterCode = filter ? cpr::FILTER_LINEAR : cpr::FILTER_POINT;
  const cpr::SamplerDesc& current = m_sampler.getDesc();
  // One axis and one filter stand for all three of each, because the block below writes them
  // together.
  if (!m_sampler.valid() || current.anisotropy != anisotropy || current.wrap[0] != wrapCode ||
      current.magnifyFilter != filterCode) {
    cpr::SamplerDesc desc = current;
    desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = filterCode;
    desc.wrap[0] = desc.wrap[1] = desc.wrap[2] = uint8_t(wrapCode);
    desc.anisotropy = anisotropy;
    m_sampler.create(desc);
  }
  return m_sampler;
}

// The same sampler with anisotropy 1. It calls sampler() first so that it compares against current
// settings, and returns that sampler itself when its anisotropy is already 1. Anisotropy needs no
// check of its own below, as the plain sampler is only ever created with 1.
const cpr::Sampler& SRMerge::plainSampler() {
  const cpr::SamplerDesc& settings = sampler().getDesc();
  if (settings.anisotropy <= 1) return m_sampler;
  const cpr::SamplerDesc& current = m_plainSampler.getDesc();
  if (!m_plainSampler.valid() || current.minifyFilter != settings.minifyFilter ||
      current.magnifyFilter != settings.magnifyFilter || current.mipFilter != settings.mipFilter ||
      current.wrap[0] != settings.wrap[0]) {
    cpr::SamplerDesc plain = settings;
    plain.anisotropy = 1;
    m_plainSampler.create(plain);
  }
  // If creation failed, the anisotropic sampler serves instead, so the caller gets a sampler
  // either way.
  return m_plainSampler.valid() ? m_plainSampler : m_sampler;
}

// Binds the same uniform names with a different meaning of "light space" per pass: sky space for
// 3, 8 and 13, view space for 0, 1, 2 and 5, world space for the rest. The matrices and the camera
// position must always come from the same space, so change them together.
void SRMerge::bindLightSpace(uint32_t p_pass, SceneRenderContext& p_context) {
  const float* model = cpr::Mat::getTop(cpr::Mat::MODEL);
  const float* inverseView = cpr::Mat::getInverseView();
  const bool orthographic = p_context.options && p_context.options->projection != 0;
  const SkyBoxResource* sky = p_context.sky.get();
  // Without a sky both matrices are the identity, and sky space coincides with world space.
  const float* worldToSky = sky ? sky->worldToSky : kIdentity;
  const float* skyToWorld = sky ? sky->skyToWorld : kIdentity;
  float m[16];

  if (p_pass == 3 || p_pass == 8 || p_pass == 13) {
    cpr::Render::setTexture("tShadow", p_context.shadowMaskTexture);
    cpr::Render::setTexture("tSceneOcclusion",
                            p_context.occlusionTexture ? p_context.occlusionTexture : textureOf(m_white.get()));
    cpr::Render::setInt("uOcclusionComposite", occlusionCompositeBits(p_context));
    const float* color = p_context.options ? p_context.options->occlusionColor : kIdentity + 1;  // zeros
    const float occlusionColor[3] = {color[0], color[1], color[2]};
    cpr::Render::setVec3Array("uOcclusionColor", occlusionColor, 1);
    cpr::Render::setTexture("tSceneReflectionMask",
                            p_context.reflectionMaskTexture ? p_context.reflectionMaskTexture : textureOf(m_white.get()));
    cpr::Render::setMatrix("uModelMatrix", model);
    product(model, worldToSky, m);
    cpr::Render::setMatrix("uModelLightMatrix", m);
    // The inverse of "model, then world to sky" undoes the steps in reverse order: sky to world
    // first, then the inverse model.
    product(skyToWorld, cpr::Mat::getInverseModel(), m);
    cpr::Render::setMatrix("uInvModelLightMatrix", m);
    const float* normal = cpr::Mat::getNormalMatrix();
    product(normal, worldToSky, m);
    cpr::Render::setMatrix("uModelInverseTransposeLightMatrix", m);
    cpr::Render::setMatrix("uModelInverseTransposeMatrix", normal);
    float position[4];
    // The fourth component tells the two projections apart. An orthographic camera has no eye
    // point, so its axis is sent as a direction with 0; a perspective camera sends its position
    // with 1. The translation is cleared because a direction must only be rotated.
    if (orthographic) {
      const float axis[4] = {inverseView[8], inverseView[9], inverseView[10], 0.0f};
      float rotation[16];
      std::memcpy(rotation, worldToSky, sizeof(rotation));
      rotation[12] = rotation[13] = rotation[14] = 0.0f;
      transformRow(axis, rotation, position);
      position[3] = 0.0f;
    } else {
      const float eye[4] = {inverseView[12], inverseView[13], inverseView[14], 1.0f};
      transformRow(eye, worldToSky, position);
    }
    cpr::Render::setVec4Array("uLightSpaceCameraPosition", position, 1);
    bindMaterialLights(p_context, worldToSky);
    if (p_pass == 3) cpr::Render::setInt("uShadingComponents", p_context.componentMask);
    cpr::Render::setMatrix("uModelViewProjectionMatrix", cpr::Mat::getModelViewProjection());
    return;
  }

  if (p_pass == 0 || p_pass == 1 || p_pass == 2 || p_pass == 5) {
    // In view space the camera sits at the origin looking along the z axis, which is why its
    // position below is a constant.
    cpr::Render::setMatrix("uModelLightMatrix", cpr::Mat::getModelView());
    cpr::Render::setMatrix("uInvModelLightMatrix", cpr::Mat::getInverseModelView());
    cpr::Render::setMatrix("uModelInverseTransposeLightMatrix", cpr::Mat::getModelViewNormalMatrix());
    if (orthographic)
      setVec4("uLightSpaceCameraPosition", 0, 0, 1, 0);
    else
      setVec4("uLightSpaceCameraPosition", 0, 0, 0, 1);
    const MaterialResource* material = getMaterial();
    if (p_pass == 0) {
      const bool reflection = material && (material->getSubroutine(5) || material->getSubroutine(8));
      // Slot 3 counts only while slot 4 is empty. Without a material both flags are 0.
      const bool diffusion = material && material->getSubroutine(3) && !material->getSubroutine(4);
      cpr::Render::setInt("uPrepassHasReflection", reflection ? 1 : 0);
      cpr::Render::setInt("uPrepassHasDiffusion", diffusion ? 1 : 0);
      cpr::Render::setInt("uShadingComponents", p_context.componentMask);
    } else if (p_pass == 1) {
      cpr::Render::setInt("uRTObjectIndex", p_context.itemIndex);
    } else if (p_pass == 2) {
      cpr::Render::setInt("uPrepassRayTraceEnabled", p_context.options && p_context.options->rayTracing ? 1 : 0);
    }
    cpr::Render::setMatrix("uModelViewProjectionMatrix", cpr::Mat::getModelViewProjection());
    return;
  }

  cpr::Render::setMatrix("uModelLightMatrix", model);
  cpr::Render::setMatrix("uInvModelLightMatrix", cpr::Mat::getInverseModel());
  cpr::Render::setMatrix("uModelInverseTransposeLightMatrix", cpr::Mat::getNormalMatrix());
  // Row 2 of the inverse view is the camera's axis and row 3 its position; the fourth float of the
  // row supplies the 0 or 1 that the other branches write by hand.
  const float* row = inverseView + (orthographic ? 8 : 12);
  cpr::Render::setVec4Array("uLightSpaceCameraPosition", row, 1);
  if (p_pass != 10 && p_pass != 12)
    cpr::Render::setMatrix("uModelViewProjectionMatrix", cpr::Mat::getModelViewProjection());
}

// Called by bindUniforms for passes 10 to 12 only. Options and frame may both be null: sizes then
// become 0 and the frame's buffers are bound as null.
void SRMerge::bindTraceState(uint32_t p_pass, SceneRenderContext& p_context) {
  const SceneRenderOptions* options = p_context.options;
  const uint32_t w = options ? options->width : 0;
  const uint32_t h = options ? options->height : 0;
  const FrameBacking* frame = p_context.frameBacking;
  cpr::Render::setInt("uRTObjectIndex", p_context.itemIndex);
  // The number of pixels in the frame, for example 1920 × 1080 = 2073600.
  cpr::Render::setInt("uRTBufferStride", int32_t(w * h));
  // A light bake's indirect views leave out what the primary hit adds itself.
  const bool bakeIndirect = p_pass == 10 && options && options->lightBake && p_context.indirectOnly[2] != 0;
  cpr::Render::setInt("uTraceIndirectOnly", bakeIndirect ? 1 : 0);
  // The radiance stride pair exists only for the buffer form of the radiance output.
  if (frame && frame->rtOutput.radianceBuffer.valid())
    setInt2("uRadianceStride", int32_t(frame->width * frame->height), int32_t(frame->width));
  cpr::Render::setInt("uRandomSeed", int32_t(p_context.randomSeed));
  bindTraceFrameResources(p_context);
  if (const SkyBoxResource* sky = p_context.sky.get()) {
    cpr::Render::setTexture("tSkyTexture", textureOf(sky->reflectionTexture.get()));
    cpr::Render::setFloat("uSkyBrightness", sky->brightness);
    cpr::Render::setMatrix("uWorldToSkyTransform", sky->worldToSky);
    cpr::Render::setMatrix("uSkyToWorldTransform", sky->skyToWorld);
    if (const TextureResource* importance = sky->importanceTexture.get()) {
      const cpr::TextureDesc& desc = importance->desc();
      cpr::Render::setTexture("tSkyImportanceMap", &importance->texture());
      setVec4("uSkyImportanceMapDimensions", float(desc.width), float(desc.height), 1.0f / float(desc.width),
              1.0f / float(desc.height));
      // The highest level index, one less than the count: 9 levels give 8.
      cpr::Render::setInt("uSkyImportanceMapMaxLevel", int32_t(desc.mipLevels) - 1);
    }
  }
  bindMaterialTraceLights(p_context);
  const float* inverseView = cpr::Mat::getInverseView();
  if (p_pass == 10 && getMaterial() && getMaterial()->getTraceFlags() != 0) {
    const float fov = options ? options->fieldOfView : 0.0f;
    // The size of one pixel at distance 1, from the field of view across the height: 90 degrees
    // and 1000 rows give 2 · tan(45°) / 1000 = 0.002. It scales the first two rows of the inverse
    // view, and a height of 0 gives 0.
    const float k = h ? float(2.0 * std::tan(fov * M_PI / 180.0 * 0.5) / double(h)) : 0.0f;
    const float up[3] = {k * inverseView[0], k * inverseView[1], k * inverseView[2]};
    const float right[3] = {k * inverseView[4], k * inverseView[5], k * inverseView[6]};
    cpr::Render::setVec3Array("uRayDifferentialViewUp", up, 1);
    cpr::Render::setVec3Array("uRayDifferentialViewRight", right, 1);
  }
  if (p_pass == 10 || p_pass == 11) {
    setInt2("uOutputChannel", p_context.outputChannel, 0);
    setVec2("uShadingIntensity", options ? options->diffuseIntensity : 1.0f, options ? options->reflectionIntensity : 1.0f);
    cpr::Render::setMatrix("uViewMatrix", cpr::Mat::getTop(cpr::Mat::VIEW));
    cpr::Render::setFloat("uRadianceClamp", options ? options->directClamp : 0.0f);
    if (options && options->viewMode != 0) cpr::Render::setInt("uShadingComponents", p_context.componentMask);
  }
  cpr::Render::setInt("uTraceFlags", p_context.traceFlags);
  setVec2("uScreenTexCoordScale", reciprocal(float(w)), reciprocal(float(h)));
  cpr::Render::setFloat("uRayOriginBias", p_context.rayOriginBias);
  cpr::Render::setVec3Array("uSceneMediumExtinction", p_context.mediumExtinction, 1);
  cpr::Render::setFloat("uSceneMediumScatter", p_context.mediumScatter);
  cpr::Render::setFloat("uSceneMediumAnisotropy", p_context.mediumAnisotropy);
  const uint32_t regularize = options ? options->causticsQuality : 0;
  // Quality 0, 1 and 2 select 0.1, 0.05 and 0; missing options count as 0. The test also keeps the
  // index inside the table, and a higher quality leaves the uniform unset.
  if (regularize <= 2) {
    static const float kThresholds[3] = {0.1f, 0.05f, 0.0f};
    cpr::Render::setFloat("uGGXRegularizeThresholdLow", kThresholds[regularize]);
  }
  if (p_pass == 10 || p_pass == 12) {
    cpr::Render::setBuffer("bObjectIndices", frame ? validOrNull(frame->objectIndices) : nullptr);
    cpr::Render::setBuffer("bIndirectHits", frame ? validOrNull(frame->indirectHits) : nullptr);
  }
  // Pass 12 has its own channel pair and uses the indirect clamp, where passes 10 and 11 use the
  // direct one.
  if (p_pass == 12) {
    setInt2("uOutputChannel", p_context.secondaryOutputChannel[0], p_context.secondaryOutputChannel[1]);
    cpr::Render::setFloat("uRadianceClamp", options ? options->indirectClamp : 0.0f);
    // The two path state buffers alternate: iteration 1 reads buffer 0, iteration 2 buffer 1,
    // iteration 3 buffer 0 again. Raising 0 to 1 keeps the unsigned n - 1 from wrapping round.
    const uint32_t n = p_context.pathIteration < 1 ? 1 : p_context.pathIteration;
    cpr::Render::setBuffer("bInPathState", frame ? validOrNull(frame->pathState[(n - 1) % 2]) : nullptr);
  }
  if (p_pass >= 10 && p_pass <= 12) {
    // These two accompany the "surface/normalAdjust" group that addShaderSources adds for the same
    // passes.
    cpr::Render::setFloat("uNormalAdjust", p_context.normalAdjust);
    cpr::Render::setInt("uNormalStrict", p_context.normalStrict ? 1 : 0);
  }
}

void SRMerge::bindComponentView(SceneRenderContext& p_context) {
  const SceneRenderOptions* options = p_context.options;
  // Missing options give mode 0, so the cases below may use options without a test: a mode they
  // match can only have come from it.
  const int32_t mode = options ? options->viewMode : 0;
  if (SkyBoxResource* sky = p_context.sky.get()) {
    const float b = sky->brightness;
    cpr::Render::setVec4Array("uDiffuseLightSphere", sky->lightingCoefficients.premultiplyBasis(b, b, b, 1.0f), 9);
    cpr::Render::setTexture("tReflectionCubeMap", textureOf(sky->reflectionTexture.get()));
    cpr::Render::setFloat("uReflectionBrightness", b);
  }
  // The table is empty until addShaderSources has run for pass 13 on this object. Each sample
  // takes three floats, hence the division.
  if (!m_ggxSamples.empty())
    cpr::Render::setVec3Array("uGGXRands", m_ggxSamples.data(), uint32_t(m_ggxSamples.size() / 3));
  // Modes above 4 switch from the sky space bound by bindLightSpace to world space, so this must
  // run after it. Modes 0 to 4 keep the sky space.
  if (mode > 4) {
    cpr::Render::setMatrix("uModelLightMatrix", cpr::Mat::getTop(cpr::Mat::MODEL));
    cpr::Render::setMatrix("uModelInverseTransposeLightMatrix", cpr::Mat::getNormalMatrix());
    const bool orthographic = options && options->projection != 0;
    cpr::Render::setVec4Array("uLightSpaceCameraPosition", cpr::Mat::getInverseView() + (orthographic ? 8 : 12), 1);
  }
  cpr::Render::setInt("uComponentMode", mode);
  // Modes without a case below send these zeros and the identity, so nothing is left over from an
  // earlier draw.
  int32_t data = 0;
  float scalar0[4] = {0, 0, 0, 0};
  float scalar1[4] = {0, 0, 0, 0};
  const float* matrix = kIdentity;
  const Bounds& bounds = p_context.sceneBounds;
  const float box[6] = {bounds.minimum.x, bounds.minimum.y, bounds.minimum.z,
                        bounds.maximum.x, bounds.maximum.y, bounds.maximum.z};
  switch (mode) {
    case 6: {
      data = options->componentView.depthNormalization;
      float axis[3] = {options->cameraMatrix[8], options->cameraMatrix[9], options->cameraMatrix[10]};
      const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
      // A zero-length axis stays zero instead of dividing by zero.
      for (float& a : axis) a = length > 0.0f ? a / length : 0.0f;
      float dmin = 0.0f, dmax = 0.0f, squared = 0.0f;
      bool empty = false;
      for (int i = 0; i < 3; ++i) {
        const float a = axis[i] * box[i], b = axis[i] * box[3 + i];
        // Adding the smaller product per axis gives the box's nearest extent along the camera axis
        // without visiting its eight corners, and the larger one the farthest. For axis (0, 0, -1)
        // and z from -2 to 3 the products are 2 and -3, so dmin is -3 and dmax is 2.
        dmin += std::fmin(a, b);
        dmax += std::fmax(a, b);
        const float extent = box[3 + i] - box[i];
        squared += extent * extent;
        // A minimum above its maximum marks a box with nothing in it, whose radius is then sent as
        // 0.
        if (box[i] > box[3 + i]) empty = true;
      }
      scalar0[0] = dmin;
      scalar0[1] = dmax;
      // Half the box's diagonal, the radius of the sphere around it: extents (2, 4, 4) give a
      // squared sum of 36, a quarter of that is 9, and the root is 3.
      scalar0[2] = empty ? 0.0f : std::sqrt(0.25f * squared);
      scalar0[3] = options->componentView.depthDither ? 1.0f : 0.0f;
      matrix = cpr::Mat::getTop(cpr::Mat::VIEW);
      break;
    }
    case 8:
      data = options->componentView.normalSpace;
      for (int i = 0; i < 3; ++i) scalar0[i] = options->componentView.normalFlip[i] ? -1.0f : 1.0f;
      matrix = cpr::Mat::getTop(cpr::Mat::VIEW);
      break;
    case 9:
      data = options->componentView.positionNormalization;
      for (int i = 0; i < 3; ++i) {
        // The two vectors carry the box's minimum and maximum; the spare fourth float of the first
        // holds the dither switch.
        scalar0[i] = box[i];
        scalar1[i] = box[3 + i];
      }
      scalar0[3] = options->componentView.positionDither ? 1.0f : 0.0f;
      break;
    case 10:
      data = p_context.itemId;
      break;
    case 11:
      data = p_context.itemIndex;
      break;
    case 12:
      data = options->componentView.albedoEnergyConservation ? 1 : 0;
      break;
    default:
      break;
  }
  cpr::Render::setInt("uComponentData", data);
  cpr::Render::setVec4Array("uComponentScalar0", scalar0, 1);
  cpr::Render::setVec4Array("uComponentScalar1", scalar1, 1);
  cpr::Render::setMatrix("uComponentMat", matrix);
}

void SRMerge::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  if (p_pass >= MATERIAL_PASS_COUNT) return;
  // Settled before anything else, so that both bindings at the end refer to a sampler with the
  // current settings.
  const cpr::Sampler& materialSampler = sampler();
  bindLightSpace(p_pass, p_context);
  const bool trace = p_pass >= 10 && p_pass <= 12;
  if (!trace) {
    const cpr::Rect& viewport = cpr::Render::getViewport();
    // The offset is in pixels, not a fraction of the viewport: a 1920 × 1080 viewport at (100, 50)
    // sends (1/1920, 1/1080, -100, -50). Subtracting from 0.0f avoids a negative zero.
    setVec4("uScreenTexCoordScaleBias", reciprocal(float(viewport.width)), reciprocal(float(viewport.height)),
            0.0f - float(viewport.x), 0.0f - float(viewport.y));
  } else {
    bindTraceState(p_pass, p_context);
  }
  if (p_pass == 4) cpr::Render::setVec4Array("uWireframeColor", p_context.drawColor, 1);
  if (p_pass == 13) bindComponentView(p_context);
  // The common tiling multiplies the scales but not the offsets: tiling 4 with Tile U 0.5 gives a
  // scale of 2.
  const float scaleBias[4] = {tiling * tileU, tiling * tileV, offsetU, offsetV};
  cpr::Render::setVec4Array("uTexCoordScaleBias", scaleBias, 1);
  if (p_pass == 7) cpr::Render::setVec4Array("uMaterialScaleBias", scaleBias, 1);
  cpr::Render::setSampler("sMaterialNormalSampler", &materialSampler);
  // Normal maps keep the anisotropic sampler in any case; the other maps drop to the plain one
  // when every subroutine reads only flat maps.
  cpr::Render::setSampler("sMaterialSampler", materialReadsOnlyFlatMaps() ? &plainSampler() : &materialSampler);
}

// True when no filled slot objects; empty slots are skipped and the first refusal ends the search.
// Without a material the answer is false, which keeps the full sampler.
bool SRMerge::materialReadsOnlyFlatMaps() const {
  const MaterialResource* material = getMaterial();
  if (!material) return false;
  for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot) {
    const SmartReference<MaterialSubroutine> subroutine = material->getSubroutine(slot);
    if (subroutine && !subroutine->readsOnlyFlatMaps()) return false;
  }
  return true;
}

}  // namespace orvo
