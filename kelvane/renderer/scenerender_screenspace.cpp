// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The screen-space passes of the raster frame: the subsurface-scatter prepass and its two-way
// blur, the screen-space reflection trace, its gather and composite, and the screen-space
// diffuse bounce. Each is one or two full-screen draws over the prepass targets of the frame
// backing; the shaders are the renderer's (data/shader/scene).
//
//   renderScatter              scatter targets <- material pass 8; temporary <- blur across;
//                              scatter light <- blur down (what the lit materials read)
//   renderReflectionTrace      trace coordinate + mask <- one reflection ray per pixel
//   renderReflectionComposite  scatter light <- gather of the traced hits; output += it
//   renderDiffuseBounce        scatter light <- bounced light; output += it
//
// A pass whose shader did not compile draws nothing; a pass whose targets the frame backing
// does not hold (a lightweight backing has no trace buffers) leaves the image as it is.
// Main thread only, inside renderFrame.
#include "renderer/scenerender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "material/materialresource.h"
#include "renderer/drawmeshitems.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "render/viewreconstruction.h"
#include "scene/meshdrawrecord.h"

namespace orvo {

namespace {

// The material pass that writes the scatter targets.
constexpr int32_t kScatterPass = 8;

bool ready(const SmartReference<ShaderResource>& p_shader) { return p_shader && p_shader->waitForShader(); }

// One step of the renderer's random generator.
uint32_t randomStep(uint32_t p_state) { return 214013u * p_state + 2531011u; }

// The float in [1, 2) whose 16 upper mantissa bits are the upper 16 bits of p_state.
float unitMantissa(uint32_t p_state) {
  const uint32_t bits = 0x3F800000u | ((p_state >> 16) << 7);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void drawFullscreen(SceneRender& r_renderer) {
  if (!r_renderer.scatterBlurWaited) r_renderer.finishScatterBlur();
  cpr::Render::setVertexLayout(&r_renderer.fullscreenLayout);
  cpr::Render::draw(3);
}

void setTextureIfFound(uint16_t p_index, const cpr::Texture* p_texture) {
  if (p_index != cpr::Shader::kNotFound) cpr::Render::setTextureAt(p_index, p_texture);
}

// "uUnproject" and "uPerspective" for the projection on top of the stack P (element k of the
// 16 floats, translation in 12-14): texture coordinates (top row at v = 0 on platforms whose
// targets are stored top row first) to a view-space ray, see data/shader/scene/screenspace.h.
void setUnproject(const SceneRenderOptions& p_options) {
  const float* p = cpr::Mat::getTop(cpr::Mat::PROJECTION);
  const bool perspective = p_options.projection == PROJECTION_PERSPECTIVE;
  const ViewReconstruction r = computeViewReconstruction(perspective, p);
  const float unproject[4] = {r.scaleX, r.scaleY, r.offsetX, r.offsetY};
  cpr::Render::setVec4Array("uUnproject", unproject, 1);
  cpr::Render::setInt("uPerspective", perspective ? 1 : 0);
}

// The low-discrepancy sampler of the current shader: "uLDSamplerParams" = (base, or 256 once
// the sample index reaches 256; the sample index; (seed AND 255) x 0.618034 as float bits) and
// the Sobol texture with the scramble and rank textures of the smallest power of two at least
// min(sample count, 256).
void bindSampler(const LDNoiseTextures& p_noise, uint32_t p_base, uint32_t p_sampleIndex, uint32_t p_sampleCount,
                 uint32_t p_seed) {
  const uint32_t count = std::min<uint32_t>(p_sampleCount, 256);
  uint32_t level = 0;
  while ((1u << level) < count) ++level;
  const float shift = float(p_seed & 255u) * 0.618034f;
  int32_t params[3] = {int32_t(p_sampleIndex < 256 ? p_base : 256), int32_t(p_sampleIndex), 0};
  std::memcpy(&params[2], &shift, sizeof(shift));
  cpr::Render::setInt3Array("uLDSamplerParams", params, 1);
  auto texture = [](const SmartReference<TextureResource>& p_resource) -> const cpr::Texture* {
    return p_resource ? &p_resource->texture() : nullptr;
  };
  cpr::Render::setTexture("tLDSamplerSobol", texture(p_noise.sobol));
  cpr::Render::setTexture("tLDSamplerScramble", texture(p_noise.scramble[level]));
  cpr::Render::setTexture("tLDSamplerRank", texture(p_noise.rank[level]));
}

// The screen trace's projection, length limit and screen size (the main colour's).
void setScreenTrace(const FrameBacking& p_backing, float p_maxDistance) {
  cpr::Render::setMatrix("uScreenTraceProjectionMatrix", cpr::Mat::getTop(cpr::Mat::PROJECTION));
  cpr::Render::setFloat("uScreenTraceMaxDistance", p_maxDistance);
  const float width = float(p_backing.width), height = float(p_backing.height);
  const float size[4] = {width, 1.0f / width, height, 1.0f / height};
  cpr::Render::setVec4Array("uScreenColorSize", size, 1);
}

// Hashed samples take over once the sample index passes the sampler's 256 points.
int32_t screenRandomSeed(const SceneRenderContext& p_context) {
  return p_context.sampleIndex >= 256 ? int32_t(p_context.frameRandom & 8191u) : -1;
}

void unbindTextures(std::initializer_list<const char*> p_names) {
  for (const char* name : p_names) cpr::Render::setTexture(name, nullptr);
  cpr::Render::setTexture("tLDSamplerSobol", nullptr);
  cpr::Render::setTexture("tLDSamplerScramble", nullptr);
  cpr::Render::setTexture("tLDSamplerRank", nullptr);
}

// Adds the gathered light in the scatter light buffer to p_output, times p_brightness. The
// brightness is held to 0..FLT_MAX: an infinite or NaN factor would turn the pixels that
// gathered nothing (the background too) into NaN, which the colour buffer stores as its
// largest value, and a negative one would take light away.
void compositeGather(SceneRender& r_renderer, ShaderResource& r_shader, cpr::Output* p_output, float p_brightness) {
  p_brightness = p_brightness > 0.0f ? std::min(p_brightness, std::numeric_limits<float>::max()) : 0.0f;
  cpr::Render::setOutput(p_output);
  cpr::Render::setShader(&r_shader.shader());
  cpr::Render::setTexture("tInput", &r_renderer.frameBacking.scatterLight);
  cpr::Render::setFloat("uBrightness", p_brightness);
  cpr::Render::pushBlendState(&r_renderer.blendStates[0]);
  cpr::Render::pushDepthStencilState(&r_renderer.depthStates[1]);
  drawFullscreen(r_renderer);
  cpr::Render::popDepthStencilState();
  cpr::Render::popBlendState();
  cpr::Render::setTexture("tInput", nullptr);
}

}  // namespace

void SceneRender::renderScatter(Scene&, SceneRenderContext& r_context) {
  std::vector<SubMeshDrawItem*> items = r_context.opaqueItems;
  items.insert(items.end(), r_context.shadowCatcherItems.begin(), r_context.shadowCatcherItems.end());
  items.insert(items.end(), r_context.refractiveItems.begin(), r_context.refractiveItems.end());
  bool scatters = false;
  for (const SubMeshDrawItem* item : items) {
    const MaterialResource* material = item ? item->effectiveMaterial() : nullptr;
    if (material && material->hasPass(kScatterPass)) scatters = true;
  }
  FrameBacking& backing = frameBacking;
  if (!scatters || !backing.scatterOutput.valid()) return;
  r_context.scatterTexture = &backing.scatterLight;
  ProfileScope zone("Scatter", profiler);
  {
    ProfileScope prepass("Scatter Prepass", profiler);
    cpr::Render::setOutput(&backing.scatterOutput);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    drawMeshItems(kScatterPass, items, r_context, nullptr, &rasterStates[3], true);
  }
  if (finishScatterBlur()) {
    const uint16_t* p = scatterBlurParameters;
    const float width = float(backing.width), height = float(backing.height);
    const cpr::Texture* noise = rotationNoiseTexture ? &rotationNoiseTexture->texture() : nullptr;
    const float noiseWidth = noise ? float(noise->getDesc().width) : 1.0f;
    const float noiseHeight = noise ? float(noise->getDesc().height) : 1.0f;
    const uint32_t first = randomStep(r_context.frameRandom), second = randomStep(first);
    const float noiseScaleBias[4] = {width / noiseWidth, height / noiseHeight,
                                     (unitMantissa(first) - 1.0f) * 0.5f * width,
                                     (unitMantissa(second) - 1.0f) * 0.5f * height};
    const float aspect[2] = {height / width, 1.0f};
    const float metres = r_context.sceneScale != 0.0f ? r_context.unitScale / r_context.sceneScale : r_context.unitScale;
    for (int step = 0; step < 2; ++step) {
      ProfileScope blur(step == 0 ? "Scatter Blur 1" : "Scatter Blur 2", profiler);
      cpr::Render::setOutput(&backing.scatterBlurOutput[step]);
      cpr::Render::setShader(&scatterBlurShader->shader());
      setTextureIfFound(p[SCATTER_LIGHT_TEX], step == 0 ? &backing.scatterLight : &backing.scatterTemporary);
      setTextureIfFound(p[SCATTER_COLOR_TEX], &backing.scatterColor);
      setTextureIfFound(p[SCATTER_DIR_TEX], &backing.scatterDirection);
      setTextureIfFound(p[SCATTER_NORMAL_TEX], &backing.prepassNormal);
      setTextureIfFound(p[SCATTER_NOISE], noise);
      if (p[SCATTER_NOISE_SCALE_BIAS] != cpr::Shader::kNotFound)
        cpr::Render::setVec4ArrayAt(p[SCATTER_NOISE_SCALE_BIAS], noiseScaleBias, 1);
      if (p[SCATTER_SAMPLE_ASPECT] != cpr::Shader::kNotFound) cpr::Render::setVec2ArrayAt(p[SCATTER_SAMPLE_ASPECT], aspect, 1);
      const float polarity[2] = {step == 0 ? 1.0f : 0.0f, step == 0 ? 0.0f : 1.0f};
      if (p[SCATTER_BLUR_POLARITY] != cpr::Shader::kNotFound) cpr::Render::setVec2ArrayAt(p[SCATTER_BLUR_POLARITY], polarity, 1);
      if (p[SCATTER_MILLIMETER_SCALE] != cpr::Shader::kNotFound)
        cpr::Render::setFloatAt(p[SCATTER_MILLIMETER_SCALE], metres / 0.001f);
      drawFullscreen(*this);
      // The next step draws into the buffer this one read.
      setTextureIfFound(p[SCATTER_LIGHT_TEX], nullptr);
    }
    for (uint32_t i = SCATTER_COLOR_TEX; i <= SCATTER_NOISE; ++i) setTextureIfFound(p[i], nullptr);
  }
  cpr::Render::setOutput(&backing.mainOutput);
}

void SceneRender::renderReflectionTrace(const SceneRenderOptions& p_options, SceneRenderContext& r_context) {
  FrameBacking& backing = frameBacking;
  if (!p_options.localReflections || !backing.reflectionTraceOutput.valid()) {
    // Without a trace nothing is masked: every pixel keeps its full reflection.
    r_context.reflectionMaskTexture = whiteTexture ? &whiteTexture->texture() : nullptr;
    return;
  }
  ProfileScope zone("Reflection Trace", profiler);
  cpr::Render::setOutput(&backing.reflectionTraceOutput);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  if (ready(reflectionShader)) {
    cpr::Render::setShader(&reflectionShader->shader());
    cpr::Render::setTexture("tScreenDepth", r_context.screenDepth);
    cpr::Render::setTexture("tNormal", &backing.prepassNormal);
    cpr::Render::setTexture("tReflectivity", &backing.prepassReflectivityGloss);
    bindSampler(noiseTextures, 0, uint32_t(r_context.sampleIndex), p_options.accumulationCount,
                p_options.samplerSeed);
    cpr::Render::setInt("uRandomSeed", screenRandomSeed(r_context));
    setUnproject(p_options);
    setScreenTrace(backing, std::numeric_limits<float>::infinity());
    drawFullscreen(*this);
    unbindTextures({"tScreenDepth", "tNormal", "tReflectivity"});
  }
  r_context.reflectionMaskTexture = &backing.reflectionTraceMask;
  cpr::Render::setOutput(&backing.mainOutput);
}

void SceneRender::renderReflectionComposite(const SceneRenderOptions& p_options, SceneRenderContext& r_context,
                                            cpr::Texture* p_screenColor, cpr::Output* p_output, bool p_dual) {
  FrameBacking& backing = frameBacking;
  if (!p_options.localReflections || !backing.reflectionTraceOutput.valid() || !backing.scatterBlurOutput[1].valid())
    return;
  ProfileScope zone("Reflection Composite", profiler);
  SmartReference<ShaderResource>& composite = p_dual ? reflectionCompositeDualShader : reflectionCompositeShader;
  if (!ready(reflectionGatherShader) || !ready(composite)) return;
  cpr::Render::setOutput(&backing.scatterBlurOutput[1]);
  cpr::Render::setShader(&reflectionGatherShader->shader());
  cpr::Render::setTexture("tReflectionCoord", &backing.reflectionTrace);
  cpr::Render::setTexture("tReflectionMask", &backing.reflectionTraceMask);
  cpr::Render::setTexture("tScreenColor", p_screenColor);
  cpr::Render::setTexture("tReflGloss", &backing.prepassReflectivityGloss);
  cpr::Render::setTexture("tNormal", &backing.prepassNormal);
  cpr::Render::setTexture("tDepth", r_context.screenDepth);
  const float pixel[2] = {1.0f / float(backing.width), 1.0f / float(backing.height)};
  cpr::Render::setVec2Array("uPixelSize", pixel, 1);
  setUnproject(p_options);
  drawFullscreen(*this);
  unbindTextures({"tReflectionCoord", "tReflectionMask", "tScreenColor", "tReflGloss", "tNormal", "tDepth"});
  compositeGather(*this, *composite, p_output, p_options.localReflectionBrightness);
}

void SceneRender::renderDiffuseBounce(const SceneRenderOptions& p_options, SceneRenderContext& r_context,
                                      cpr::Texture* p_screenColor, cpr::Output* p_output) {
  FrameBacking& backing = frameBacking;
  if (!p_options.localDiffuse || !backing.scatterBlurOutput[1].valid()) return;
  ProfileScope zone("Diffuse Bounce", profiler);
  if (!ready(diffuseBounceShader) || !ready(reflectionCompositeShader)) return;
  cpr::Render::setOutput(&backing.scatterBlurOutput[1]);
  cpr::Render::setShader(&diffuseBounceShader->shader());
  cpr::Render::setTexture("tScreenDepth", r_context.screenDepth);
  cpr::Render::setTexture("tNormal", &backing.prepassNormal);
  cpr::Render::setTexture("tAlbedo", &backing.prepassAlbedo);
  cpr::Render::setTexture("tScreenColor", p_screenColor);
  setUnproject(p_options);
  bindSampler(noiseTextures, 0, uint32_t(r_context.sampleIndex), p_options.accumulationCount,
              p_options.samplerSeed);
  cpr::Render::setInt("uRandomSeed", screenRandomSeed(r_context));
  const float distance = p_options.localDiffuseDistance;
  cpr::Render::setFloat("uDistance", std::max(1e-8f, 2.5f * distance * distance));
  const Bounds& bounds = r_context.sceneBounds;
  const float dx = bounds.maximum.x - bounds.minimum.x, dy = bounds.maximum.y - bounds.minimum.y,
              dz = bounds.maximum.z - bounds.minimum.z;
  setScreenTrace(backing, 2.0f * std::sqrt(dx * dx + dy * dy + dz * dz));
  drawFullscreen(*this);
  unbindTextures({"tScreenDepth", "tNormal", "tAlbedo", "tScreenColor"});
  compositeGather(*this, *reflectionCompositeShader, p_output, p_options.localDiffuseBrightness);
}

}  // namespace orvo
