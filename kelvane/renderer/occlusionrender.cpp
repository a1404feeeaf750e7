// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/occlusionrender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "render/framebacking.h"
#include "renderer/ldnoisetextures.h"
#include "renderer/tracebackend.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "render/viewreconstruction.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

// Produces ambient occlusion for the frame either by a three-vertex draw over the prepass images
// or by a compute dispatch through the trace backend, whose result filter() can smooth.
// buildTraceShaders must have supplied a backend before renderRayTraced does anything, and
// filter() reads the temporary and distance images that a renderRayTraced call with
// p_rasterLighting leaves. The passes take their matrices from the current matrix stacks and set
// values on the current shader, so each selects its shader first. A pass whose frame backing or
// shader is absent returns without drawing.
constexpr const char* kFullscreen = "data/shader/scene/fullscreenAuto.vert";
constexpr const char* kOcclusionRT = "data/shader/scene/occlusionRT.frag";
constexpr uint32_t kTraceBindingSlot = 5;

// Spiral turns that spread n samples best over a disc, by sample count 0-99.
constexpr int32_t kSpiralTurns[100] = {
    1,  1,  1,  2,  3,  2,  5,  2,  3,  2,  3,  3,  5,  5,  3,  4,  7,  5,  5,  7,  9,  8,  5,  5,  7,
    7,  7,  8,  5,  8,  11, 12, 7,  10, 13, 8,  11, 8,  7,  14, 11, 11, 13, 12, 13, 19, 17, 13, 11, 18,
    19, 11, 11, 14, 17, 21, 15, 16, 17, 18, 13, 17, 11, 17, 19, 18, 25, 18, 19, 19, 29, 21, 19, 27, 31,
    29, 21, 18, 17, 29, 31, 31, 23, 18, 25, 26, 25, 23, 19, 34, 19, 27, 21, 25, 39, 29, 17, 21, 27, 29};

// Takes the member by reference, so a failure empties it and later calls return false at once. The
// trace shaders can come back through buildTraceShaders; the screen-space and filter shaders are
// requested only in the constructor.
bool waitFor(SmartReference<ShaderResource>& r_shader) {
  if (!r_shader) return false;
  if (r_shader->waitForShader()) return true;
  r_shader = nullptr;  // a failed compile is not tried again every frame
  return false;
}

// Uses whatever projection is on top of the stack, so that matrix must be in place and agree with
// p_options.projection.
void setUnproject(const SceneRenderOptions& p_options) {
  float unproject[4];
  const bool perspective = p_options.projection == PROJECTION_PERSPECTIVE;
  occlusionUnproject(cpr::Mat::getTop(cpr::Mat::PROJECTION), perspective,
                     cpr::Render::getPlatformInfo().flipVertical, unproject);
  cpr::Render::setVec4Array("uUnproject", unproject, 1);
  cpr::Render::setInt("uPerspective", perspective ? 1 : 0);
}

void setScreenSize(const SceneRenderOptions& p_options) {
  const int32_t size[2] = {int32_t(p_options.width), int32_t(p_options.height)};
  cpr::Render::setInt2Array("uScreenSize", size, 1);
  // A zero size gives an inverse of 0 instead of a division by zero.
  const float inverse[2] = {p_options.width ? 1.0f / float(p_options.width) : 0.0f,
                            p_options.height ? 1.0f / float(p_options.height) : 0.0f};
  cpr::Render::setVec2Array("uInvScreenSize", inverse, 1);
}

// Rounds up so that a partial block of 8 pixels still gets a group: 1080 gives 135, 1081 gives
// 136.
uint32_t groups(uint32_t p_size) { return (p_size + 7) / 8; }

}  // namespace

// The count only picks the level: 0 or 1 gives level 0, 100 rounds up to 128 and gives 7, and 129
// or more gives 8. The scramble and rank arrays indexed by it therefore need nine entries.
LDSamplerValues ldSamplerValues(uint32_t p_base, uint32_t p_sampleIndex, uint32_t p_sampleCount, uint32_t p_seed) {
  LDSamplerValues out;
  const uint32_t count = std::min<uint32_t>(p_sampleCount, 256);
  uint32_t x = 1;
  while (x < count) x <<= 1;
  while ((1u << out.level) < x) ++out.level;
  out.params[0] = p_sampleIndex < 256 ? p_base : 256;
  out.params[1] = p_sampleIndex;
  // Only the low 8 bits of the seed count, so 3 and 259 both give 1.854102. The float's bits are
  // copied unchanged because the parameters travel as one integer array.
  const float seed = float(p_seed & 255u) * 0.618034f;
  std::memcpy(&out.params[2], &seed, sizeof(seed));
  return out;
}

void setLDSamplerParams(const LDNoiseTextures& p_noise, uint32_t p_base, uint32_t p_sampleIndex,
                        uint32_t p_sampleCount, uint32_t p_seed) {
  const LDSamplerValues values = ldSamplerValues(p_base, p_sampleIndex, p_sampleCount, p_seed);
  cpr::Render::setInt3Array("uLDSamplerParams", reinterpret_cast<const int32_t*>(values.params), 1);
  auto texture = [](const SmartReference<TextureResource>& p_resource) -> const cpr::Texture* {
    return p_resource ? &p_resource->texture() : nullptr;
  };
  cpr::Render::setTexture("tLDSamplerSobol", texture(p_noise.sobol));
  cpr::Render::setTexture("tLDSamplerScramble", texture(p_noise.scramble[values.level]));
  cpr::Render::setTexture("tLDSamplerRank", texture(p_noise.rank[values.level]));
}

// Repeats every 100 samples, taking the odd table entries first and then the even ones: sample 7
// reads entry 15 (4 turns), sample 57 reads entry 14 (3 turns). A negative index counts as 0, and
// the computed entry stays within 0 to 99.
int32_t spiralTurnsFor(int32_t p_sampleIndex) {
  const int32_t n = p_sampleIndex < 0 ? 0 : p_sampleIndex;
  const int32_t j = (2 * (n % 50) + (n % 100 < 50 ? 1 : 0)) % 100;
  return kSpiralTurns[j];
}

void occlusionUnproject(const float* p_p, bool p_perspective, bool p_flipVertical, float (&r_values)[4]) {
  const ViewReconstruction r = p_perspective ? computeViewReconstructionPerspective(p_p, p_flipVertical)
                                             : computeViewReconstructionOrthographic(p_p, p_flipVertical);
  r_values[0] = r.scaleX;
  r_values[1] = r.scaleY;
  r_values[2] = r.offsetX;
  r_values[3] = r.offsetY;
}

// Bytes 2 to 4 pass through unchanged: key {1, 1, 2, 0, 3} gives {1, 0, 2, 0, 3} and {0, 0, 2, 0,
// 3}.
void occlusionTraceKeys(const uint8_t p_key[5], uint8_t (&r_firstHit)[5], uint8_t (&r_closestHit)[5]) {
  std::memcpy(r_firstHit, p_key, 5);
  std::memcpy(r_closestHit, p_key, 5);
  r_firstHit[0] = 1;
  r_firstHit[1] = 0;
  r_closestHit[0] = 0;
  r_closestHit[1] = 0;
}

OcclusionParams rayTracedOcclusionParams(const SceneRenderOptions& p_options) {
  const bool view = p_options.viewMode == VIEW_AMBIENT_OCCLUSION;
  const float strength = view ? p_options.componentView.occlusionStrength : p_options.rtOcclusionStrength;
  const bool useDistance =
      view ? p_options.componentView.occlusionUseRayDistance : p_options.rtOcclusionUseRayDistance;
  const float distance = view ? p_options.componentView.occlusionRayDistance : p_options.rtOcclusionRayDistance;
  OcclusionParams out;
  out.strength = strength;
  // The floor keeps 0 free to mean no distance: when the distance is in use, a setting of 0 or
  // below becomes 0.001.
  out.rayDistance = useDistance ? std::max(distance, 0.001f) : 0.0f;
  return out;
}

OcclusionRender::OcclusionRender() {
  // Not drawn by a default first frame: compiled when first used, or after the first present.
  DeferredShaderCompiles deferred;
  m_ssaoShader = getShaderResource(kFullscreen, "data/shader/scene/occlusion.frag");
  m_bilateralShader = getShaderResource(std::string("data/shader/post/bilateralFilter.comp"));
  cpr::SamplerDesc sampler;
  sampler.minifyFilter = 0;
  sampler.magnifyFilter = 0;
  sampler.wrap[0] = 2;
  sampler.wrap[1] = 2;
  m_prepassSampler.create(sampler);
}

OcclusionRender::~OcclusionRender() = default;

// Keeps the backend pointer without owning it, so the backend must outlive its use here.
void OcclusionRender::buildTraceShaders(TraceBackend* p_backend, const uint8_t p_key[5]) {
  m_backend = p_backend;
  std::memcpy(m_traceKey, p_key, 5);
  occlusionTraceKeys(p_key, m_firstHitKey, m_closestHitKey);
  // The old shaders are dropped before the null check, so a call without a backend leaves
  // hasTraceShaders() false and renderRayTraced idle.
  m_prepassRTAOShader = m_rtaoShader = m_rtaoDistanceShader = nullptr;
  if (!p_backend) return;
  // Remembered so that renderRayTraced can tell when the shaders no longer match the backend.
  m_traceLayout = p_backend->traceRayLibraryLayout();
  // Not drawn by a default first frame: compiled when first used, or after the first present.
  DeferredShaderCompiles deferred;
  const std::string file = kOcclusionRT;
  ShaderDefines prepass;
  prepass.addDefine({"OCCLUSION_PREPASS_RTAO", "", ""});
  p_backend->addTraceRayLibrary(prepass, traceRayOptions(m_firstHitKey));
  m_prepassRTAOShader = getShaderResource(file, prepass);
  ShaderDefines closest;
  p_backend->addTraceRayLibrary(closest, traceRayOptions(m_closestHitKey));
  m_rtaoShader = getShaderResource(file, closest);
  ShaderDefines distance;
  distance.addDefine({"WITH_OCCLUSION_DISTANCE", "", ""});
  p_backend->addTraceRayLibrary(distance, traceRayOptions(m_closestHitKey));
  m_rtaoDistanceShader = getShaderResource(file, distance);
}

void OcclusionRender::renderScreenSpace(const SceneRenderOptions& p_options, SceneRenderContext& r_context) {
  FrameBacking* backing = r_context.frameBacking;
  if (!backing || !waitFor(m_ssaoShader)) return;
  cpr::Render::setOutput(&backing->aoOutput);
  cpr::Render::setShader(&m_ssaoShader->shader());
  cpr::Render::setTexture("tDepth", r_context.screenDepth ? r_context.screenDepth : validOrNull(backing->prepassDepth));
  cpr::Render::setTexture("tNormal", validOrNull(backing->prepassNormal));
  setUnproject(p_options);
  // An infinite strength would make open pixels (no occluder: 0 x infinity) black too.
  cpr::Render::setFloat("uStrength", std::min(p_options.occlusionStrength, std::numeric_limits<float>::max()));
  cpr::Render::setFloat("uRadius", p_options.occlusionSize);
  // Keeps 13 bits, so the seed runs from 0 to 8191 and converts to float exactly; 8192 starts
  // again at 0.
  cpr::Render::setFloat("uRandomSeed", float(r_context.frameRandom & 8191u));
  cpr::Render::setVertexLayout(nullptr);
  // No vertex layout is set, so the vertex shader has to form the three positions itself. The AO
  // output is still current on return.
  cpr::Render::draw(3);
}

void OcclusionRender::renderRayTraced(const SceneRenderOptions& p_options, SceneRenderContext& r_context,
                                      bool p_rasterLighting) {
  FrameBacking* backing = r_context.frameBacking;
  if (!backing || !m_backend) return;
  if (m_backend->traceRayLibraryLayout() != m_traceLayout) {
    // The local copy is needed because buildTraceShaders copies its argument into m_traceKey;
    // passing the member itself would make that memcpy overlap.
    const uint8_t key[5] = {m_traceKey[0], m_traceKey[1], m_traceKey[2], m_traceKey[3], m_traceKey[4]};
    buildTraceShaders(m_backend, key);
  }
  const bool view = p_options.viewMode == VIEW_AMBIENT_OCCLUSION;
  // True only in the occlusion view with ray tracing on and no raster lighting; this variant reads
  // the feature texture in place of tNormal.
  const bool prepassVariant = !p_rasterLighting && p_options.rayTracing && view;
  // A reference to the member, not a copy, so that waitFor can clear the member itself when the
  // compile fails.
  SmartReference<ShaderResource>& shader =
      p_rasterLighting ? m_rtaoDistanceShader : prepassVariant ? m_prepassRTAOShader : m_rtaoShader;
  if (!waitFor(shader)) return;
  // Raster lighting goes to the temporary output even in the occlusion view, since filter() later
  // chooses between the main and the ordinary AO output.
  cpr::Render::setOutput(p_rasterLighting ? &backing->aoTemporaryOutput : view ? &backing->aoMainOutput : &backing->aoOutput);
  cpr::Render::setShader(&shader->shader());
  cpr::Render::setTexture("tDepth", r_context.screenDepth ? r_context.screenDepth : validOrNull(backing->prepassDepth));
  cpr::Render::setTexture("tVertexNormal", validOrNull(backing->prepassVertex));
  if (prepassVariant) {
    cpr::Render::setTexture("tFeatures", validOrNull(backing->rtOutput.featureTexture));
  } else {
    cpr::Render::setTexture("tNormal", validOrNull(backing->prepassNormal));
    // The occlusion view's prepass left its normal in the features' form.
    cpr::Render::setInt("uNormalFromFeatures", view ? 1 : 0);
  }
  setScreenSize(p_options);
  setUnproject(p_options);
  cpr::Render::setMatrix("uInvViewMatrix", cpr::Mat::getInverseView());
  cpr::Render::setFloat("uNormalAdjust", r_context.normalAdjust);
  const OcclusionParams params = rayTracedOcclusionParams(p_options);
  const float occlusion[4] = {params.strength, params.rayDistance, r_context.shadowRayOffset,
                              float(r_context.frameRandom & 8191u)};
  cpr::Render::setVec4Array("uOcclusionParams", occlusion, 1);
  // The cast is unchecked, so a non-null noiseTextures must point to an LDNoiseTextures. Null
  // skips the sampler values for this dispatch.
  if (const auto* noise = static_cast<const LDNoiseTextures*>(r_context.noiseTextures))
    setLDSamplerParams(*noise, 0, uint32_t(r_context.sampleIndex), p_options.accumulationCount, p_options.samplerSeed);
  m_backend->bindTraceRay(kTraceBindingSlot, traceRayOptions(p_rasterLighting ? m_closestHitKey : m_firstHitKey));
  cpr::Render::dispatch(groups(p_options.width), groups(p_options.height), 1);
  // Released so that filter() can bind the images just written as its inputs.
  cpr::Render::setOutput(nullptr);
}

void OcclusionRender::filter(const SceneRenderOptions& p_options, SceneRenderContext& r_context) {
  FrameBacking* backing = r_context.frameBacking;
  if (!backing || !waitFor(m_bilateralShader)) return;
  const bool view = p_options.viewMode == VIEW_AMBIENT_OCCLUSION;
  cpr::Render::setOutput(view ? &backing->aoMainOutput : &backing->aoOutput);
  cpr::Render::setShader(&m_bilateralShader->shader());
  cpr::Render::setTexture("tInput", validOrNull(backing->aoTemporary));
  cpr::Render::setTexture("tAverageDist", validOrNull(backing->aoDistance));
  cpr::Render::setTexture("tDepth", r_context.screenDepth ? r_context.screenDepth : validOrNull(backing->prepassDepth));
  cpr::Render::setTexture("tNormal", validOrNull(backing->prepassNormal));
  cpr::Render::setSampler("sPrepassSampler", &m_prepassSampler);
  setUnproject(p_options);
  setScreenSize(p_options);
  cpr::Render::setVec4Array("uProjection", cpr::Mat::getTop(cpr::Mat::PROJECTION), 1);
  // Choosing the turns by sample index lets accumulated frames use different spiral patterns
  // instead of repeating one.
  cpr::Render::setInt("uSpiralTurnsCount", spiralTurnsFor(r_context.sampleIndex));
  cpr::Render::dispatch(groups(p_options.width), groups(p_options.height), 1);
  cpr::Render::setOutput(nullptr);
}

}  // namespace orvo
