// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/scenerender.h"

#include <algorithm>
#include <cstdio>

#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "renderer/imageupscalerdlss.h"
#include "render/scenerenderoptions.h"
#include "render/traceframeoutput.h"

namespace orvo {

namespace {

// The full-screen triangle's vertex shaders: the pass's own layout, and the one that builds
// the triangle from the vertex index.
constexpr const char* kFullscreen = "data/shader/scene/fullscreen.vert";
constexpr const char* kFullscreenAuto = "data/shader/scene/fullscreenAuto.vert";

// Indexed by the scatter parameter enum: finishScatterBlur looks up entry i and stores the result
// in scatterBlurParameters[i], so the order here must follow the enum's.
constexpr const char* kScatterBlurParameterNames[SceneRender::SCATTER_PARAMETER_COUNT] = {
    "tLightTex", "tColorTex", "tDirTex", "tNormalTex", "tNoise",
    "uSampleAspect", "uNoiseScaleBias", "uBlurPolarity", "uMillimeterScale"};

// Position xyz and texture uv; the triangle covers the clip square with uv 0..1 across it.
constexpr float kFullscreenTriangle[15] = {-1, -1, 0.5f, 0, 0, 3, -1, 0.5f, 2, 0, -1, 3, 0.5f, 0, 2};

// The failure bits a freed allocation elsewhere may cure.
constexpr int32_t kAllocationFailures =
    SCENE_RENDER_FAILED_FRAME_BACKING | SCENE_RENDER_FAILED_TRACE_STORAGE | SCENE_RENDER_FAILED_DENOISE_STORAGE;

// A function-local static is built at the first call, so the list exists however early a renderer
// is constructed. The pointers are not owned: the constructor adds its renderer and the destructor
// takes it out.
std::vector<SceneRender*>& liveRenderers() {
  static std::vector<SceneRender*> renderers;
  return renderers;
}

// A null p_define loads the shader without defines; otherwise the name is defined with empty
// strings for the rest.
SmartReference<ShaderResource> loadShader(const char* p_vertex, const char* p_fragment, const char* p_define = nullptr) {
  ShaderDefines defines;
  if (p_define) defines.addDefine(ShaderDefine{p_define, "", ""});
  return getShaderResource(p_vertex, p_fragment, defines);
}

SmartReference<TextureResource> loadTexture(const char* p_path, const cpr::TextureDesc& p_desc) {
  return getTextureResource(p_path, p_desc, 0, true);
}

// One step of a linear congruential generator. Unsigned overflow wraps, which gives the modulus of
// 2^32; state 0 steps to 2531011.
constexpr uint32_t lcgStep(uint32_t p_state) { return 214013u * p_state + 2531011u; }

}  // namespace

// ---- Noise textures ----

std::string LDNoiseTextures::sobolPath() { return "data/texture/noise/sobol256.dds"; }

// The file name carries the power of two, not the level: level 3 reads scramble8.dds.
std::string LDNoiseTextures::scramblePath(uint32_t p_level) {
  return "data/texture/noise/scramble" + std::to_string(1u << p_level) + ".dds";
}

std::string LDNoiseTextures::rankPath(uint32_t p_level) {
  return "data/texture/noise/rank" + std::to_string(1u << p_level) + ".dds";
}

void LDNoiseTextures::load() {
  // Noise is read texel by texel: no filtering, no mips.
  cpr::TextureDesc desc;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  sobol = getTextureResource(sobolPath().c_str(), desc, TEXTURE_FLAG_SINGLE_LEVEL, true);
  for (uint32_t i = 0; i < kLevels; ++i)
    scramble[i] = getTextureResource(scramblePath(i).c_str(), desc, TEXTURE_FLAG_SINGLE_LEVEL, true);
  for (uint32_t i = 0; i < kLevels; ++i)
    rank[i] = getTextureResource(rankPath(i).c_str(), desc, TEXTURE_FLAG_SINGLE_LEVEL, true);
}

// Lets the textures go in the reverse of the order load took them. The test i-- > 0 compares
// before it decrements, so the unsigned index runs from kLevels - 1 down to 0 and the loop ends
// without using a wrapped value.
void LDNoiseTextures::release() {
  for (uint32_t i = kLevels; i-- > 0;) rank[i] = nullptr;
  for (uint32_t i = kLevels; i-- > 0;) scramble[i] = nullptr;
  sobol = nullptr;
}

// ---- Construction and destruction ----

SceneRender::SceneRender(int32_t p_lightweight) : frameBacking(p_lightweight) {
  // The parameters stay unresolved until finishScatterBlur has a compiled program to look them up
  // in.
  std::fill(std::begin(scatterBlurParameters), std::end(scatterBlurParameters), cpr::Shader::kNotFound);
  noiseTextures.load();
  liveRenderers().push_back(this);

  const cpr::TextureDesc defaults;
  whiteTexture = loadTexture("data/texture/white.tga", defaults);
  blackTexture = loadTexture("data/texture/black.tga", defaults);
  blackTransparentTexture = loadTexture("data/texture/blackTransparent.tga", defaults);
  cpr::TextureDesc pointSampled;
  pointSampled.sampler.minifyFilter = pointSampled.sampler.magnifyFilter = cpr::FILTER_POINT;
  rotationNoiseTexture = loadTexture("data/texture/rotationNoise.tga", pointSampled);

  // A single-layer array, for shaders that sample an array texture. All 32 bits of the texel are
  // set, so it is white whatever the channel order.
  cpr::TextureDesc arrayDesc;
  arrayDesc.type = cpr::TEXTURE_ARRAY;
  arrayDesc.depth = 1;
  arrayDesc.format = 0;
  const uint32_t white = 0xFFFFFFFFu;
  whiteArray.createWithData(arrayDesc, &white);

  createStates();

  // The screen-space passes, the ray-traced radiance, motion blur and the bake's programs are not
  // drawn by a default first frame: compiled when first used, or after the first present. The
  // scatter blur, whose program the full-screen passes' layout is made from, is waited for where
  // a full-screen pass is first drawn (finishScatterBlur).
  DeferredShaderCompiles deferred;
  scatterBlurShader = loadShader(kFullscreen, "data/shader/scene/scatterBlur.frag");
  // A missing program is not fatal here: construction goes on, and finishScatterBlur then returns
  // false.
  if (!scatterBlurShader) logWarning("Warning: Scatter Blur Shader did not load");
  reflectionShader = loadShader(kFullscreen, "data/shader/scene/reflection.frag");
  reflectionGatherShader = loadShader(kFullscreen, "data/shader/scene/reflectionGather.frag");
  reflectionCompositeShader = loadShader(kFullscreen, "data/shader/scene/reflectionComposite.frag");
  // The same fragment source as the composite above, compiled a second time with COMPOSITE_DUAL
  // defined.
  reflectionCompositeDualShader = loadShader(kFullscreen, "data/shader/scene/reflectionComposite.frag", "COMPOSITE_DUAL");
  diffuseBounceShader = loadShader(kFullscreen, "data/shader/scene/diffuseBounce.frag");
  indirectMaskShader = loadShader(kFullscreenAuto, "data/shader/scene/indirectMask.frag");

  cpr::BufferDesc triangle;
  triangle.data = kFullscreenTriangle;
  triangle.size = sizeof(kFullscreenTriangle);
  triangle.type = cpr::BUFFER_VERTEX;
  fullscreenTriangle.create(triangle);

  ShaderDefines radianceDefines;
  radianceDefines.addDefine(ShaderDefine{"RT_SANITIZE_RADIANCE", "", ""});
  addRadianceTextureDefine(radianceDefines);
  radianceWriteShader =
      getShaderResource(kFullscreenAuto, "data/shader/scene/raytracing/radianceWrite.frag", radianceDefines);
  radianceCopyShader = loadShader(kFullscreenAuto, "data/shader/scene/raytracing/radianceCopy.frag");
  clearFeaturesShader = loadShader(kFullscreenAuto, "data/shader/scene/clearFeatures.frag");
  backgroundCopyShader = loadShader(kFullscreenAuto, "data/shader/scene/fullscreenBlit.frag");
  motionBlurAccumulationShader = getShaderResource("data/shader/post/motionbluraccumulation.comp");
  // Only a lightweight renderer loads the bake programs. All three come from one source: index 0
  // has no store define, 1 and 2 add the one at their own index. In other renderers the three
  // references stay null.
  if (p_lightweight) {
    const char* const indexDefines[3] = {"", "TypedObjectIndexStore8", "TypedObjectIndexStore16"};
    for (int i = 0; i < 3; ++i) {
      ShaderDefines bakeDefines;
      addRadianceTextureDefine(bakeDefines);
      if (i > 0) bakeDefines.addDefine({indexDefines[i], "", ""});
      bakePrimaryHitShaders[i] = getShaderResource("data/shader/trace/traceBakePrimary.comp", bakeDefines);
    }
  }
  motionBlurFinalizeShader =
      loadShader("data/shader/post/fullscreentriangle.vert", "data/shader/post/motionblurfinalize.frag");
}

// Waits for the deferred compile and tells whether the program can be used. The first call also
// resolves the parameters and builds the full-screen layout; scatterBlurWaited keeps later calls
// from repeating that, so they only report usability.
bool SceneRender::finishScatterBlur() {
  const bool usable = scatterBlurShader && scatterBlurShader->waitForShader();
  if (scatterBlurWaited) return usable;
  scatterBlurWaited = true;
  if (!usable) return false;
  for (uint32_t i = 0; i < SCATTER_PARAMETER_COUNT; ++i)
    scatterBlurParameters[i] = scatterBlurShader->shader().findParameter(kScatterBlurParameterNames[i]);
  // The layout is checked against a shader that reads it: the scatter blur's, when it built.
  if (fullscreenTriangle.valid()) {
    // The attributes mirror kFullscreenTriangle's five floats a vertex, three of position and then
    // two of uv; a change to that array needs the same change here.
    cpr::VertexLayoutDesc layout;
    layout.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
    layout.add(1, cpr::ATTRIB_FORMAT_FLOAT2, 0);
    fullscreenLayout.createFromVertexBuffer(layout, &scatterBlurShader->shader(), &fullscreenTriangle);
  }
  // The result speaks for the program alone: an invalid vertex buffer skips the layout but does
  // not turn it false.
  return true;
}

// Fills the state tables that passes pick from by index. Descriptors are reused from one state to
// the next, so a field set for one carries into those after it until the descriptor is reset;
// reordering these lines changes the states.
void SceneRender::createStates() {
  cpr::RasterStateDesc raster;
  raster.polyWinding = cpr::WINDING_CW;
  rasterStates[0].create(raster);
  raster = cpr::RasterStateDesc();
  raster.cullMode = cpr::CULL_NONE;
  rasterStates[1].create(raster);
  // The reset drops the disabled culling of state 1. State 3 is then made from this descriptor
  // without a reset, so it keeps both depth offsets and adds only the disabled culling.
  raster = cpr::RasterStateDesc();
  raster.depthOffset = -1.0f;
  raster.depthSlopeOffset = -0.1f;
  rasterStates[2].create(raster);
  raster.cullMode = cpr::CULL_NONE;
  rasterStates[3].create(raster);

  // State 0 turns off depth writes, state 1 the depth test as well, and state 2 is the plain
  // default.
  cpr::DepthStencilStateDesc depth;
  depth.depthWrite = 0;
  depthStates[0].create(depth);
  depth.depthTest = 0;
  depthStates[1].create(depth);
  depthStates[2].create(cpr::DepthStencilStateDesc());
  // State 4 comes before state 3 because 3 is the same equal-depth test without writes, extended
  // by the stencil.
  depth = cpr::DepthStencilStateDesc();
  depth.depthWrite = 0;
  depth.depthTestFunc = cpr::COMPARE_EQUAL;
  depthStates[4].create(depth);
  depth.stencilTest = 1;
  // Both faces pass only where the stencil equals the reference, and passing increments it, so a
  // pixel is drawn once. With reference 0 over a stencil of 0, the first fragment raises it to 1
  // and a second one at that pixel fails.
  for (int face = 0; face < 2; ++face) {
    depth.stencilFunc[face] = cpr::COMPARE_EQUAL;
    depth.stencilPass[face] = cpr::STENCIL_INCREMENT_WRAP;
  }
  depthStates[3].create(depth);

  // State 0 is additive: source plus destination, in colour and alpha alike.
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = blend.dstColor = blend.srcAlpha = blend.dstAlpha = cpr::BLEND_ONE;
  blendStates[0].create(blend);
  // State 1 is the usual "over" for colour not yet multiplied by alpha. Source alpha has a factor
  // of one so that coverage adds up properly: 0.5 over 0.5 gives 0.5 + 0.5 x 0.5 = 0.75.
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blendStates[1].create(blend);
  // State 2 differs from 1 in this factor alone: the source colour already contains its alpha and
  // must not be multiplied again.
  blend.srcColor = cpr::BLEND_ONE;
  blendStates[2].create(blend);
  // State 3 adds no source colour; it scales the destination by source alpha and keeps the
  // destination's alpha. A source alpha of 0.25 turns 0.8 into 0.2.
  blend.srcColor = cpr::BLEND_ZERO;
  blend.dstColor = cpr::BLEND_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ZERO;
  blend.dstAlpha = cpr::BLEND_ONE;
  blendStates[3].create(blend);
  cpr::BlendStateDesc colourOnly;
  colourOnly.writeMask = cpr::COLOR_WRITE_RED | cpr::COLOR_WRITE_GREEN | cpr::COLOR_WRITE_BLUE;
  backgroundAlphaKeptState.create(colourOnly);
  // The source colour replaces the destination outright, while alpha still accumulates as in
  // "over".
  cpr::BlendStateDesc replaceOver;
  replaceOver.blendEnable = 1;
  replaceOver.srcColor = cpr::BLEND_ONE;
  replaceOver.dstColor = cpr::BLEND_ZERO;
  replaceOver.srcAlpha = cpr::BLEND_ONE;
  replaceOver.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  cameraTraceCompositeState.create(replaceOver);
  // Reverse subtract computes destination minus source, the source weighted by one minus the
  // destination's alpha. With destination 0.7, its alpha 0.5 and source 0.4, the result is 0.7 -
  // 0.4 x 0.5 = 0.5. The write mask leaves that alpha unchanged.
  cpr::BlendStateDesc removed;
  removed.blendEnable = 1;
  removed.srcColor = cpr::BLEND_ONE_MINUS_DST_ALPHA;
  removed.dstColor = cpr::BLEND_ONE;
  removed.blendOpColor = cpr::BLEND_OP_REVERSE_SUBTRACT;
  removed.writeMask = cpr::COLOR_WRITE_RED | cpr::COLOR_WRITE_GREEN | cpr::COLOR_WRITE_BLUE;
  backgroundRemovedState.create(removed);
}

// The orvo:: qualifier is needed: without it the name would find this member and the call would
// recurse without end.
bool SceneRender::radianceOutputIsTexture() { return orvo::radianceOutputIsTexture(); }

SceneRender::~SceneRender() {
  // This renderer leaves the list first, so the loop below reaches only the others. Those that
  // failed for want of memory are told to allocate again, because the storage released by this
  // destructor may now make room for them.
  std::vector<SceneRender*>& renderers = liveRenderers();
  renderers.erase(std::remove(renderers.begin(), renderers.end(), this), renderers.end());
  for (SceneRender* other : renderers)
    if (other->failureFlags & kAllocationFailures) other->forceReallocate = true;
  upscalerInstance = nullptr;
  // The remaining members go in reverse declaration order: the pass shaders last to first,
  // the array and constant textures, the full-screen buffers, the light buffers, the noise
  // textures, the sub-renderers, the states, the profiler, the frame backing, then the denoise
  // and trace storage and backends.
}

const std::vector<SceneRender*>& SceneRender::registry() { return liveRenderers(); }

// ---- Backends ----

void SceneRender::setTraceBackend(SmartReference<TraceBackend>&& r_backend) {
  // Taking the reference first empties the caller's even when the backend turns out to be the
  // current one. On a real change the frame storage goes before the backend it was used with, and
  // the shader key is marked as changed.
  SmartReference<TraceBackend> taken(std::move(r_backend));
  if (taken.get() == traceBackend.get()) return;
  traceFrameStorage = nullptr;
  traceBackend = std::move(taken);
  traceShaderKeyChanged = true;
}

// Setting the current backend again changes nothing, including a recorded failure. A different
// one, or null, drops the old storage before the old backend and clears the denoiser's failure
// bit, so the new backend is not held to its predecessor's failure.
void SceneRender::setDenoiseBackend(std::shared_ptr<DenoiseBackend> p_backend) {
  if (p_backend.get() == denoiseBackend.get()) return;
  denoiseFrameStorage = nullptr;
  denoiseBackend = std::move(p_backend);
  denoiseStorageStale = true;
  failureFlags &= ~SCENE_RENDER_FAILED_DENOISER;
}

// Remakes the bake hit buffers when size, ray tracing or radiance layers differ from the last
// call, or when forced. Returns true if it did, false if everything was kept.
bool SceneRender::prepareFrameBacking(uint32_t p_width, uint32_t p_height, bool p_rayTraced, uint32_t p_radianceLayers,
                                      bool p_force) {
  const uint32_t key[4] = {p_width, p_height, p_rayTraced ? 1u : 0u, p_radianceLayers};
  // Ray tracing also needs the first buffer to exist, so after it failed to allocate, a call with
  // an unchanged key tries again.
  const bool made = bakePrimaryHits[0].valid() || !p_rayTraced;
  if (!p_force && made && std::equal(key, key + 4, bakePrimaryHitKey)) return false;
  std::copy(key, key + 4, bakePrimaryHitKey);
  // The old buffers go before the new ones are created, so the two sets do not take up memory
  // together.
  for (cpr::Buffer& buffer : bakePrimaryHits) buffer.destroy();
  if (p_rayTraced && p_width && p_height) {
    // Widened before multiplying, so the product is not limited to 32 bits. At 1920 x 1080 there
    // are 2,073,600 texels: 8,294,400 bytes for the objects, and 33,177,600 each for positions and
    // frames.
    const uint64_t texels = uint64_t(p_width) * p_height;
    const char* const names[3] = {"Light bake hit objects", "Light bake hit positions", "Light bake hit frames"};
    for (int i = 0; i < 3; ++i) {
      cpr::BufferDesc desc;
      desc.size = texels * (i == 0 ? 4 : 16);
      desc.shaderStride = i == 0 ? 4 : 16;
      desc.type = uint8_t(cpr::BUFFER_SHADER | cpr::BUFFER_LOAD_STORE);
      if (bakePrimaryHits[i].create(desc)) {
        bakePrimaryHits[i].setName(names[i]);
      } else {
        // A failure does not stop the loop. The bit set here is one of kAllocationFailures, so the
        // destruction of another renderer will request a new attempt.
        logError("out of memory when trying to allocate %s", names[i]);
        failureFlags |= SCENE_RENDER_FAILED_TRACE_STORAGE;
      }
    }
  }
  // A request already waiting is kept; this call can raise the flag but not clear it.
  forceReallocate = forceReallocate || p_force;
  // Accumulation starts over, since earlier samples belong to the previous configuration.
  sampleIndex = 0;
  return true;
}

// Shrinks the frame backing of every live renderer to a single pixel in a minimal format and drops
// its trace and denoise storage. The backends themselves stay.
void SceneRender::releaseAllFrameBackings() {
  FrameBackingDesc minimal;
  minimal.compactColor = true;
  minimal.compactColorCopy = true;
  minimal.radianceChannels = 1;
  minimal.objectIndexBits = 32;
  for (SceneRender* renderer : liveRenderers()) {
    renderer->frameBacking.allocate(1, 1, minimal, false);
    renderer->traceFrameStorage = nullptr;
    renderer->denoiseFrameStorage = nullptr;
  }
}

// ---- Progress, camera, random stream ----

float SceneRender::progress(const SceneRenderOptions& p_options) {
  // A count of 0 is taken as 1 to avoid dividing by zero. With 64 samples wanted and sampleIndex
  // at 15, progress is 16 / 64 = 0.25.
  const float count = float(std::max<uint32_t>(p_options.accumulationCount, 1));
  const float p = std::min(1.0f, float(sampleIndex + 1) / count);
  if (!p_options.rayTracing || p_options.denoise.mode <= 0) return p;
  // A denoise that finished without a result left the noisy accumulation in the frame: that
  // frame is not done, as the viewport's progress bar also shows it.
  const bool done = !denoiseFrameStorage || !denoiseBackend ||
                    (denoiseBackend->isDenoised(*denoiseFrameStorage) &&
                     !denoiseBackend->isDenoiseFailed(*denoiseFrameStorage));
  // Holds the value just below 1 while the denoised result is outstanding, so a caller testing for
  // 1 does not take the frame as complete.
  return std::min(p, done ? 1.0f : 0.99999f);
}

bool SceneRender::denoisePending() const {
  return denoiseBackend && denoiseFrameStorage && denoiseBackend->isDenoisePending(*denoiseFrameStorage);
}

bool SceneRender::denoiseFailed() const {
  return denoiseBackend && denoiseFrameStorage && denoiseBackend->isDenoiseFailed(*denoiseFrameStorage);
}

// Pushes one matrix on each of the projection, view and model stacks; popCamera must follow once
// for each call. Without jitter the projection gets zero offsets. The model matrix is identity, so
// a transform left by earlier drawing does not reach the pass.
void SceneRender::pushCamera(const SceneRenderOptions& p_options, float p_depthBias, bool p_useJitter) {
  p_options.pushProjection(p_depthBias, p_useJitter ? jitter[0] : 0.0f, p_useJitter ? jitter[1] : 0.0f);
  p_options.pushView();
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  float identity[16];
  cpr::Mat::identity(identity);
  cpr::Mat::pushMatrix(identity);
  cpr::Mat::setMode(mode);
}

void SceneRender::popCamera() {
  const uint32_t mode = cpr::Mat::getMode();
  // The stacks are separate, so the order of the pops does not matter, only that each is popped
  // once.
  for (uint32_t stack : {uint32_t(cpr::Mat::PROJECTION), uint32_t(cpr::Mat::VIEW), uint32_t(cpr::Mat::MODEL)}) {
    cpr::Mat::setMode(stack);
    cpr::Mat::pop();
  }
  cpr::Mat::setMode(mode);
}

// Joins the upper halves of two successive states, because the low bits of such a generator repeat
// after short periods. From state 0 the steps are 0x00269EC3 and 0x1E278E7A, giving 0x00261E27;
// the second step becomes the new state.
uint32_t SceneRender::nextRandom() {
  const uint32_t first = lcgStep(randomState);
  const uint32_t second = lcgStep(first);
  randomState = second;
  return (first & 0xFFFF0000u) | (second >> 16);
}

// Advances by the same two steps as nextRandom, so a skipped draw leaves the later numbers of the
// stream unchanged.
void SceneRender::skipRandom() { randomState = lcgStep(lcgStep(randomState)); }

}  // namespace orvo
