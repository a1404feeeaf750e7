// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SceneRender: renders scenes for one consumer (a 3D viewport, the final render output, the
// texture baker's light pass, the material previewer, the import previewer). It owns what
// lives from frame to frame: the frame backing, the trace and denoise backends with their
// per-renderer storage, the sub-renderers (shadow maps, ambient occlusion, fog, depth of
// field, lens flare, backdrop images), its GPU states and full-screen pass shaders, constant
// and low-discrepancy noise textures, the accumulation state (sample index, sub-pixel jitter,
// random stream) and a frame profiler.
//
// Per frame a viewport calls:
//
//   renderFrame(options, scene)      frame backing, context, prepass + shadows, lighting,
//        │                           component views, guides, fog, wireframe, motion blur,
//        │                           depth of field, denoise, lens flare -> main colour
//   renderUI(options, record, guide) guides and the active tool over the main colour
//   upscale(options)                 the upscaler, when the options ask for it
//   ... post-processing ...
//   renderUIOverlay(options, record) aids drawn on top of everything
//
// Every live renderer is in one process-wide registry (creation order), so that GPU memory can
// be taken back from all of them at once (releaseAllFrameBackings) and so that a renderer whose
// allocation failed tries again when another renderer goes away.
//
// GPU memory exhaustion is not fatal: failures are logged ("out of memory when trying to
// allocate ...") and kept in failureFlags; frames are skipped or drawn with fewer features
// until an allocation succeeds.
//
// Data members are public: viewports read sampleIndex, accumulating and failureFlags after a
// frame, previewers reset sampleIndex. Main thread only; the registry is not locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/profiler.h"
#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "cpr/texture.h"
#include "cpr/vertexlayout.h"
#include "denoise/denoisebackend.h"
#include "render/framebacking.h"
#include "renderer/backdroprenderer.h"
#include "renderer/coveragecull.h"
#include "renderer/depthoffieldrenderer.h"
#include "renderer/fogrenderer.h"
#include "renderer/ldnoisetextures.h"
#include "renderer/lensflarerenderer.h"
#include "renderer/occlusionrender.h"
#include "renderer/shadowrender.h"
#include "renderer/tracebackend.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace cpr {
class Output;
}

namespace orvo {

class ImageUpscalerDLSS;
class Scene;
class SceneRenderContext;
class SkyBoxResource;
class VPGuide;
struct SceneRenderOptions;
struct VPDrawRecord;

// Bits of SceneRender::failureFlags.
enum SceneRenderFailure : int32_t {
  SCENE_RENDER_FAILED_FRAME_BACKING = 1,    // the frame backing is out of memory
  SCENE_RENDER_FAILED_TRACE_STORAGE = 2,    // the trace backend's frame storage is out of memory
  SCENE_RENDER_FAILED_DENOISE_STORAGE = 8,  // the denoiser's frame storage is out of memory
  SCENE_RENDER_FAILED_DENOISER = 16,        // the denoiser reported a failure
};

// The accumulation's sub-pixel jitter: the radical inverses of the sample index in bases 2 and
// 3, each mapped to an offset in -1.5..+1.5 pixels distributed like the four-term
// Blackman-Harris window over three pixels (through a 2048-entry table of its normalised
// cumulative integral).
float radicalInverse2(uint32_t p_index);
float radicalInverse3(uint32_t p_index);
float sceneJitterFilter(float p_u);

class SceneRender : public SmartReferenceObject {
 public:
  // Builds every member and joins the registry. Not 0: the frame backing is lightweight (no
  // reflection-trace buffers, no shadow targets): the baker's light pass and the material
  // previewer pass 1.
  explicit SceneRender(int32_t p_lightweight = 0);
  // Leaves the registry; every other renderer with a failed allocation retries at its next
  // frame (memory has been freed).
  ~SceneRender() override;
  SceneRender(const SceneRender&) = delete;
  SceneRender& operator=(const SceneRender&) = delete;

  // ---- The object ----
  // Takes over the caller's reference, which is empty afterwards in every case. A different
  // backend drops the trace frame storage and marks the trace shader key changed.
  void setTraceBackend(SmartReference<TraceBackend>&& r_backend);
  // A different denoiser drops the denoise frame storage, rebuilds it at the next frame and
  // clears the denoiser-failure bit.
  void setDenoiseBackend(std::shared_ptr<DenoiseBackend> p_backend);
  // Shrinks every registered renderer's frame backing to 1 x 1 with the smallest description
  // and drops their trace and denoise storage (the final render output calls it before it
  // allocates its own targets).
  static void releaseAllFrameBackings();
  // The live renderers in creation order.
  static const std::vector<SceneRender*>& registry();
  // The sky's GGX-filtered reflection for frames of that dither, as the lit pass reads it (made
  // when the sky, the table or the dither changed); null when it cannot be made.
  static const cpr::Texture* prepareSkyReflection(SkyBoxResource& r_sky, uint32_t p_dither);
  // min(1, (sampleIndex + 1) / accumulationCount); while a ray-traced frame is denoised, at
  // most 0.99999 until the denoiser reports it is done, and after a denoise that failed.
  float progress(const SceneRenderOptions& p_options);
  // A denoise of the current accumulation was started and its result is not yet in the frame.
  bool denoisePending() const;
  // The denoise of the current accumulation finished without a result (the frame is noisy).
  bool denoiseFailed() const;
  // Projection (with the depth bias and, when p_useJitter, the current jitter), view and an
  // identity model pushed; popCamera pops all three.
  void pushCamera(const SceneRenderOptions& p_options, float p_depthBias, bool p_useJitter);
  void popCamera();
  // One 32-bit value of the random stream: two generator steps, the high halves of both
  // states. skipRandom advances the stream by the same two steps without a value.
  uint32_t nextRandom();
  void skipRandom();

  // ---- The frame (scenerender_frame.cpp) ----
  // Draws one frame of the scene into the frame backing's main colour. Failures are kept in
  // failureFlags and logged; a frame whose backing could not be made is skipped.
  void renderFrame(SceneRenderOptions p_options, Scene& r_scene);
  // The texture baker's light pass: (re)makes the bake primary-hit buffers for a frame of
  // p_width x p_height when the size, the ray-traced flag or the radiance layer count differs
  // from the last call, or when forced; true then (the caller fills them again and starts a new
  // accumulation with sampleIndex 0). Frames with the options' lightBake set start their paths
  // from these hits instead of camera rays. The frame backing itself follows at the next
  // renderFrame, from the frame's options.
  bool prepareFrameBacking(uint32_t p_width, uint32_t p_height, bool p_rayTraced, uint32_t p_radianceLayers,
                           bool p_force);
  // Ray-traced lighting in place of the raster passes; needs a trace backend.
  void renderLightingRT(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context);

  // ---- UI and upscaling (scenerender_ui.cpp) ----
  // p_viewportGuide may be null.
  void renderUI(const SceneRenderOptions& p_options, const VPDrawRecord& p_record, VPGuide* p_viewportGuide);
  void renderUIOverlay(const SceneRenderOptions& p_options, const VPDrawRecord& p_record);
  void upscale(const SceneRenderOptions& p_options);
  // The auxiliary mask target that UI passes render into and sample: one 8-bit colour texture
  // of the frame's size (auxMaskColor) over the main depth and stencil. Made on request and
  // kept while the frame size stays; null while there is no main buffer.
  cpr::Output* auxMaskOutput();
  cpr::Texture auxMaskColor;
  cpr::Output auxMask;

  // ---- Raster passes (scenerender_raster.cpp) ----
  void renderPrepass(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context);
  void renderLighting(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context);
  void drawLitMeshes(const SceneRenderOptions& p_options, SceneRenderContext& r_context, bool p_indirect);
  void renderOcclusion(const SceneRenderOptions& p_options, SceneRenderContext& r_context);
  void renderWireframe(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context);

  // ---- Screen-space passes (scenerender_screenspace.cpp) ----
  void renderScatter(Scene& r_scene, SceneRenderContext& r_context);
  void renderReflectionTrace(const SceneRenderOptions& p_options, SceneRenderContext& r_context);
  void renderReflectionComposite(const SceneRenderOptions& p_options, SceneRenderContext& r_context,
                                 cpr::Texture* p_screenColor, cpr::Output* p_output, bool p_dual);
  void renderDiffuseBounce(const SceneRenderOptions& p_options, SceneRenderContext& r_context,
                           cpr::Texture* p_screenColor, cpr::Output* p_output);
  // The scatter blur program, waited for where first bound rather than at construction: on the
  // first call its parameters are looked up and the fullscreen layout is checked against it.
  // Whether it is usable.
  bool finishScatterBlur();

  // ---- Members, in construction order ----
  SmartReference<TraceBackend> traceBackend;                 // may be null
  SmartReference<TraceBackendFrameStorage> traceFrameStorage;
  // Handed to the occlusion renderer when it changes: three zero bytes and the traceable
  // scene's two state bytes.
  uint8_t traceShaderKey[5] = {0, 0, 0, 0, 0};
  bool traceShaderKeyChanged = false;  // cleared at the end of every frame
  // The context flags of the last frame that decide whether the denoise storage is rebuilt.
  bool lastAccumulate = false;
  bool lastFeatureOutput = false;
  bool lastRasterDepthOfField = false;
  std::shared_ptr<DenoiseBackend> denoiseBackend;            // shared with other renderers; may be null
  SmartReference<DenoiseBackendFrameStorage> denoiseFrameStorage;
  bool denoiseStorageStale = false;
  FrameBacking frameBacking;
  Profiler profiler;
  bool forceReallocate = false;  // reallocate the frame backing at the next frame
  // [0] reverse winding; [1] no culling; [2] depth offset toward the camera; [3] [2] unculled.
  cpr::RasterState rasterStates[4];
  // [0] test, no write; [1] neither; [2] test and write; [3] equal test with stencil
  // increment; [4] equal test, no write.
  cpr::DepthStencilState depthStates[5];
  // [0] additive; [1] alpha over; [2] premultiplied over; [3] colour multiplied by the source
  // alpha, the alpha kept.
  cpr::BlendState blendStates[4];
  // Colour written, alpha left alone: the sky behind a frame with outputAlpha keeps the
  // cleared alpha 0, so that the alpha channel holds the scene's coverage.
  cpr::BlendState backgroundAlphaKeptState;
  // The camera trace's composite: its colour replaces the frame's, its alpha lies over the alpha
  // the background pass left (an opaque backdrop picture stays opaque where the rays miss).
  cpr::BlendState cameraTraceCompositeState;
  // Colour less the source times one minus the target's alpha, the alpha kept: takes a
  // background drawn behind the frame back out of it, leaving colour premultiplied by coverage.
  cpr::BlendState backgroundRemovedState;
  OcclusionRender occlusionRenderer;
  ShadowRender shadowRenderer;
  FogRenderer fogRenderer;
  BackdropRenderer backdropDrawer;
  DepthOfFieldRenderer depthOfFieldRenderer;
  LensFlareRenderer lensFlareRenderer;
  // The camera passes' triangles that can cover a pixel centre, on a device that is the CPU:
  // the prepass and the lit meshes draw those of large meshes only.
  CoverageCull coverageCull;
  uint32_t randomState = 0;
  LDNoiseTextures noiseTextures;
  int32_t sampleIndex = 0;        // 0 starts a new accumulation; callers may reset it
  float jitter[2] = {0.0f, 0.0f};  // sub-pixel offset of the current frame in pixels
  // The random value every frame of a finished accumulation reuses, so that a settled image
  // stays the same from frame to frame; held from the first finished frame on.
  uint32_t settledRandom = 0;
  bool settledRandomHeld = false;
  cpr::Buffer lightBuffers[2];     // the ray-traced lighting's light records
  // The light bake's primary hits, one entry per texel (data/shader/trace/traceBakePrimary.comp):
  // [0] the hit's lighting-scene number + 1 (0: no hit; 4 bytes), [1] its world position and
  // texel, [2] its normal, direction, texture coordinate and flags (16 bytes each).
  cpr::Buffer bakePrimaryHits[3];
  uint32_t bakePrimaryHitKey[4] = {0, 0, 0, 0};  // width, height, ray traced, radiance layers
  // Its program for 32-, 8- and 16-bit object indices.
  SmartReference<ShaderResource> bakePrimaryHitShaders[3];
  cpr::VertexLayout fullscreenLayout;
  cpr::Buffer fullscreenTriangle;  // three vertices: position xyz, texture uv
  SmartReference<TextureResource> whiteTexture;
  SmartReference<TextureResource> blackTexture;
  SmartReference<TextureResource> blackTransparentTexture;
  SmartReference<TextureResource> rotationNoiseTexture;
  cpr::Texture whiteArray;  // 1 x 1 array of one opaque white layer
  // The full-screen pass shaders; null when a file is missing.
  SmartReference<ShaderResource> scatterBlurShader;
  SmartReference<ShaderResource> reflectionShader;
  SmartReference<ShaderResource> reflectionGatherShader;
  SmartReference<ShaderResource> reflectionCompositeShader;
  SmartReference<ShaderResource> reflectionCompositeDualShader;
  SmartReference<ShaderResource> diffuseBounceShader;
  SmartReference<ShaderResource> indirectMaskShader;
  SmartReference<ShaderResource> radianceWriteShader;
  SmartReference<ShaderResource> radianceCopyShader;
  SmartReference<ShaderResource> clearFeaturesShader;
  SmartReference<ShaderResource> backgroundCopyShader;  // the background copy, texel for texel
  SmartReference<ShaderResource> motionBlurAccumulationShader;
  SmartReference<ShaderResource> motionBlurFinalizeShader;
  // The scatter blur's parameters, looked up once: tLightTex, tColorTex, tDirTex, tNormalTex,
  // tNoise, uSampleAspect, uNoiseScaleBias, uBlurPolarity, uMillimeterScale.
  enum ScatterBlurParameter : uint32_t {
    SCATTER_LIGHT_TEX = 0,
    SCATTER_COLOR_TEX,
    SCATTER_DIR_TEX,
    SCATTER_NORMAL_TEX,
    SCATTER_NOISE,
    SCATTER_SAMPLE_ASPECT,
    SCATTER_NOISE_SCALE_BIAS,
    SCATTER_BLUR_POLARITY,
    SCATTER_MILLIMETER_SCALE,
    SCATTER_PARAMETER_COUNT
  };
  uint16_t scatterBlurParameters[SCATTER_PARAMETER_COUNT];
  bool scatterBlurWaited = false;  // finishScatterBlur did its first-call work
  uint64_t lastSceneChangeCount = 0;  // the scene's change count at the last frame; 0 after a reallocation
  int32_t failureFlags = 0;           // SceneRenderFailure bits
  bool accumulating = false;          // the last frame belongs to an unfinished accumulation
  bool denoising = false;             // the last frame went through the denoiser
  SmartReference<ImageUpscalerDLSS> upscalerInstance;  // created on demand

 private:
  void createStates();
  // Pieces of renderFrame, in frame order.
  bool prepareFrameStorage(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context,
                           const FrameBackingDesc& p_desc);
  void beginAccumulationSample(const SceneRenderOptions& p_options, SceneRenderContext& r_context);
  void fillFrameContext(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context,
                        TraceableSceneView* p_traceable);
  void clearAndDrawBackground(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context);
  void renderFrameLighting(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context);
  // A final render with alpha on the raster route draws its background behind the scene for the
  // surfaces that show the frame behind them (refraction, screen-space reflections): true when
  // this frame does, with the background copy that takes it back out after the lighting.
  bool keepsBackgroundBehind(const SceneRenderOptions& p_options, const SceneRenderContext& p_context) const;
  void removeBackground();
  void renderFrameEffects(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context);
  // Pieces of the raster passes.
  void renderOcclusionViewPrepass(SceneRenderContext& r_context);
  void renderShadedPrepass(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context);
  void clearSurfaceLight();
  // Calls every viewport guide's drawScene with the frame's guide record.
  void drawGuidesIntoScene(const SceneRenderOptions& p_options, Scene& r_scene, bool p_prepass);
  // The screen-space shadow texture when the frame has shadow-mask lights, else white.
  cpr::Texture* shadowMaskOf(const SceneRenderContext& p_context);
  // The full-screen triangle with a shader that builds it from the vertex index; nothing when
  // the shader is missing or did not build. p_bind sets the parameters.
  void drawFullscreenPass(ShaderResource* p_shader, const std::function<void()>& p_bind);
  // Where the frame backing keeps the radiance output: a texture array (else a buffer).
  static bool radianceOutputIsTexture();
};

}  // namespace orvo
