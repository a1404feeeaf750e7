// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The frame pipeline: sizes the frame backing for the options, keeps the trace and denoise
// storage in step with it, advances the accumulation (sample index, jitter, random stream)
// and runs the passes in their fixed order:
//
//   upscaler sizing ─ context ─ backing description ─ allocation ─ failures? ── skip frame
//        ─ accumulation state ─ clear + background ─ feature clear ─ camera (jittered)
//        ─ prepass + shadows ─ lighting (raster / ray traced / occlusion view / component view)
//        ─ guides ─ fog ─ wireframe ─ motion blur ─ depth of field ─ denoise ─ lens flare
//
// Every pass opens a zone on the renderer's profiler; the names are the GPU timing labels of
// the performance window.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/timesource.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "renderer/blackmanharrisfilter.h"
#include "renderer/drawmeshitems.h"
#include "renderer/imageupscalerdlss.h"
#include "renderer/scenedrawlists.h"
#include "renderer/scenerender.h"
#include "scene/documentsceneobject.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"
#include "scene/vpguide.h"

namespace orvo {

namespace {

constexpr int32_t kComponentViewPass = 13;

// A final render that keeps its alpha has a transparent background: no sky stays behind the
// scene in the pixels it writes (the sky still lights it).
bool transparentBackground(const SceneRenderOptions& p_options) {
  return p_options.offlineRender && p_options.outputAlpha;
}

// The frame's background pass draws the sky or backdrop colour behind the scene.
bool drawsBackground(const SceneRenderOptions& p_options, const SceneRenderContext& p_context) {
  return p_context.clearsMainBuffer && p_options.drawBackground && p_options.viewMode < VIEW_WIREFRAME;
}

// A transparent final render lit by the raster passes: its background is drawn and copied, so
// that glass and reflections read the world behind the surfaces, and taken out after the
// lighting. The traced lighting reads the sky itself and draws no background where its rays miss.
bool keepsBackgroundCopy(const SceneRenderOptions& p_options, const SceneRenderContext& p_context) {
  return transparentBackground(p_options) && drawsBackground(p_options, p_context) &&
         !p_context.rayTracedLighting && !p_context.rayTracedOcclusionView;
}

bool isIndirectOnlyMode(uint32_t p_mode) {
  return p_mode == VIEW_LIGHTING_INDIRECT || p_mode == VIEW_DIFFUSE_INDIRECT || p_mode == VIEW_SPECULAR_INDIRECT;
}

// The trace and denoise paths need a backend and a traceable scene; without them the frame is
// a raster frame, lit by the raster passes (and with nothing to denoise).
void fallBackToRaster(const SceneRenderOptions& p_options, SceneRenderContext& r_context) {
  r_context.rayTracedLighting = false;
  r_context.rayTracedOcclusionView = false;
  r_context.cameraTrace = false;
  r_context.clearsMainBuffer = true;
  r_context.denoise = false;
  r_context.featureOutput = false;
  r_context.accumulate = p_options.accumulationCount > 1 || p_options.offlineRender;
}

bool anyLightCastsFlare(const SceneRenderContext& p_context) {
  for (const Light* light : p_context.lights)
    if (light && light->lensFlare) return true;
  return false;
}

size_t traceableItemCount(const TraceableSceneView& p_scene) {
  std::vector<SubMeshDrawItem*> items;
  for (size_t i = 0; i < p_scene.instanceCount(); ++i) p_scene.instanceItems(i, items);
  return items.size();
}

bool anyTransparentItem(const SceneRenderContext& p_context) { return p_context.transparentItemCount > 0; }

}  // namespace

// ---- Jitter ----

// An offset in -1.5..+1.5 pixels distributed like the Blackman-Harris window spread over three
// pixels (the constant table's inverse, interpolated inside its interval).
float sceneJitterFilter(float p_u) { return sampleBlackmanHarrisOffset(p_u); }

float radicalInverse2(uint32_t p_index) {
  float result = 0.0f, weight = 0.5f;
  for (uint32_t d = p_index; d; d >>= 1, weight *= 0.5f)
    if (d & 1) result += weight;
  return result;
}

float radicalInverse3(uint32_t p_index) {
  constexpr float kThird = 0.33333334f;
  float result = 0.0f, weight = kThird;
  for (uint32_t d = p_index; d; d /= 3, weight *= kThird) result += float(d % 3) * weight;
  return result;
}

// ---- The frame ----

void SceneRender::renderFrame(SceneRenderOptions p_options, Scene& r_scene) {
  // 1. Upscaling: the scene renders at the size the upscaler asks for.
  const uint32_t outputWidth = p_options.width, outputHeight = p_options.height;
  const bool upscaling = p_options.upscaler.isActive();
  if (upscaling) {
    if (!upscalerInstance || upscalerInstance->kind != uint32_t(p_options.upscaler.kind))
      upscalerInstance = p_options.upscaler.kind == 1 ? new ImageUpscalerDLSS() : nullptr;
    p_options.denoise.mode = 2;
    p_options.denoise.quality = 1;
    p_options.denoise.strength = 1.0f;
    p_options.denoise.realTime = true;
    if (upscalerInstance) {
      const UpscalerRenderSize size =
          upscalerInstance->queryOptimalSettings(outputWidth, outputHeight, p_options.upscaler.preset);
      if (size.renderWidth && size.renderHeight) {
        p_options.width = size.renderWidth;
        p_options.height = size.renderHeight;
      }
    }
    r_scene.fitCameraClipPlanes(p_options);
  }

  // 2-3. The context with the scene's bounds, draw items and lights.
  SceneRenderContext context(p_options);
  TraceableSceneView* traceable = traceableSceneOf(r_scene);
  if (!traceBackend || !traceable) fallBackToRaster(p_options, context);
  context.sceneBounds = r_scene.computeMeshBounds();
  collectDrawItems(r_scene, context);
  collectLights(r_scene, context);
  context.sceneHasBackdrops = !r_scene.backdrops.empty();
  context.lensDepth = p_options.depthOfFieldMode == 1 || (p_options.depthOfFieldMode == 2 && !p_options.rayTracing) ||
                      anyLightCastsFlare(context);

  // 4-6. The frame backing's description.
  const bool rtLighting = context.rayTracedLighting;
  const uint32_t mode = p_options.viewMode;
  FrameBackingDesc desc;
  // Accumulated traced samples keep the half-float colour: a sample rounded to the packed
  // format's 6- and 5-bit mantissas carries the same rounding into every frame of the average,
  // a bias of up to 1.5 % that no number of samples removes.
  desc.compactColor = !((!context.clearsMainBuffer && context.sceneHasBackdrops) || p_options.outputAlpha ||
                        p_options.fullPrecisionOutput || (rtLighting && context.accumulate));
  desc.compactColorCopy = !(rtLighting && context.samplesPerPixel > 1);
  desc.indirectBuffers = !rtLighting && (mode == VIEW_LIGHTING_INDIRECT || mode == VIEW_DIFFUSE_COMPLETE ||
                                         mode == VIEW_DIFFUSE_INDIRECT || mode == VIEW_SPECULAR_COMPLETE ||
                                         mode == VIEW_SPECULAR_INDIRECT);
  desc.featureBuffers = context.featureOutput || context.rayTracedOcclusionView;
  desc.rayTracing = rtLighting;
  desc.occlusionViewOnly = context.rayTracedOcclusionView;
  desc.primitiveIds = rtLighting && !context.cameraTrace && anyTransparentItem(context);
  desc.accumulationBuffer = p_options.motionBlur && !p_options.offlineRender;
  desc.upscaling = upscaling;
  desc.backgroundCopy = keepsBackgroundCopy(p_options, context);
  desc.outputWidth = outputWidth;
  desc.outputHeight = outputHeight;
  if (rtLighting) {
    if (traceable) {
      const size_t items = traceableItemCount(*traceable);
      desc.objectIndexBits = items <= 256 ? 8 : items <= 65536 ? 16 : 32;
    }
    desc.radianceChannels = isIndirectOnlyMode(mode) ? 2 : 1;
    if (upscaling) context.denoise = true;
  }
  if (denoiseBackend) {
    if (!denoiseBackend->allowsPackedColorBuffer()) desc.compactColor = false;
    desc.globalTextures = denoiseBackend->needsSharedTextures();
  }

  // 7-12. Allocation, backend storage, accumulation restart.
  if (!prepareFrameStorage(p_options, r_scene, context, desc)) return;

  // 13. A frame without its backing is skipped; lost backend storage falls back.
  if (failureFlags & ~(SCENE_RENDER_FAILED_TRACE_STORAGE | SCENE_RENDER_FAILED_DENOISE_STORAGE)) return;
  if (failureFlags & SCENE_RENDER_FAILED_TRACE_STORAGE) {
    context.rayTracedLighting = false;
    context.rayTracedOcclusionView = false;
  }
  if (failureFlags & SCENE_RENDER_FAILED_DENOISE_STORAGE) context.denoise = false;
  denoising = context.denoise && denoiseFrameStorage && denoiseBackend;

  // 14-16.
  profiler.beginFrame("Scene Render", p_options.profile);
  coverageCull.beginFrame();
  beginAccumulationSample(p_options, context);
  fillFrameContext(p_options, r_scene, context, traceable);

  // 17. The upscaler reads motion vectors; the frame has none.
  if (upscaling && frameBacking.motionVectors.valid()) {
    cpr::Output motion;
    if (motion.createFromTexture(&frameBacking.motionVectors, nullptr)) {
      cpr::Render::setOutput(&motion);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
      cpr::Render::setOutput(&frameBacking.mainOutput);
    }
  }

  // 18-19.
  cpr::Render::setOutput(&frameBacking.mainOutput);
  clearAndDrawBackground(p_options, r_scene, context);
  if (context.featureOutput && context.clearsMainBuffer && !context.accumulationComplete &&
      frameBacking.featureBothOutput.valid()) {
    ProfileScope zone("Feature Buffer Clear", profiler);
    cpr::Render::setOutput(&frameBacking.featureBothOutput);
    drawFullscreenPass(clearFeaturesShader.get(), [this] {
      cpr::Render::setTexture("tBackground", validOrNull(frameBacking.mainColor));
    });
    cpr::Render::setOutput(&frameBacking.mainOutput);
  }

  // 20-22.
  pushCamera(p_options, 0.0f, true);
  renderPrepass(p_options, r_scene, context);
  renderFrameLighting(p_options, r_scene, context);
  if (keepsBackgroundBehind(p_options, context)) removeBackground();

  // 23-25.
  {
    ProfileScope zone("Viewport Guides", profiler);
    cpr::Render::setOutput(&frameBacking.mainOutput);
    cpr::Render::pushDepthStencilState(&depthStates[0]);
    cpr::Render::pushRasterState(&rasterStates[2]);
    drawGuidesIntoScene(p_options, r_scene, false);
    cpr::Render::popRasterState();
    cpr::Render::popDepthStencilState();
  }
  if (p_options.fog) {
    ProfileScope zone("Fog", profiler);
    fogRenderer.render(context, r_scene);
  }
  renderWireframe(p_options, r_scene, context);

  // 26-29.
  renderFrameEffects(p_options, r_scene, context);

  // 30-31.
  if (context.accumulate) ++sampleIndex;
  traceShaderKeyChanged = false;
  popCamera();
  cpr::Render::setOutput(nullptr);
  profiler.endFrame(false);
}

// Steps 7-12: the frame backing and the backends' storage for the description, and the restart
// of the accumulation when anything changed. False when the frame cannot go on at all (never
// at present: failures are recorded and step 13 decides).
bool SceneRender::prepareFrameStorage(const SceneRenderOptions& p_options, Scene& r_scene,
                                      SceneRenderContext& r_context, const FrameBackingDesc& p_desc) {
  // A backing that could not be made is tried again only when its description or size changes
  // or another renderer freed memory, so that each failed attempt is logged once.
  const bool failedBefore = (failureFlags & SCENE_RENDER_FAILED_FRAME_BACKING) != 0;
  const bool retry = !failedBefore || forceReallocate || p_desc != frameBacking.desc ||
                     p_options.width != frameBacking.width || p_options.height != frameBacking.height;
  const bool changed = retry && frameBacking.allocate(p_options.width, p_options.height, p_desc, forceReallocate);
  const bool flagsChanged = r_context.accumulate != lastAccumulate || r_context.featureOutput != lastFeatureOutput ||
                            r_context.lensDepth != lastRasterDepthOfField;
  if (changed || (p_options.rayTracing && !traceFrameStorage)) {
    if (frameBacking.mainOutput.valid()) {
      failureFlags &= ~SCENE_RENDER_FAILED_FRAME_BACKING;
    } else if (changed) {
      failureFlags |= SCENE_RENDER_FAILED_FRAME_BACKING;
      logError("out of memory when trying to allocate frame backing");
    }
    traceFrameStorage = nullptr;
    if (r_context.rayTracedLighting || r_context.rayTracedOcclusionView) {
      frameBacking.releaseShadowTargets();
      if (r_context.rayTracedLighting && traceBackend) {
        traceFrameStorage = traceBackend->createFrameStorage(frameBacking);
        if (traceFrameStorage) {
          failureFlags &= ~SCENE_RENDER_FAILED_TRACE_STORAGE;
        } else {
          failureFlags |= SCENE_RENDER_FAILED_TRACE_STORAGE;
          logError("out of memory when trying to allocate trace backend frame storage");
        }
      }
    }
    // The upscaling runtime's private-data tag on the output texture has no counterpart here:
    // the runtime is never initialised on this platform.
    forceReallocate = false;
  }
  if (changed || flagsChanged || denoiseStorageStale) {
    denoiseFrameStorage = nullptr;
    if (denoiseBackend && frameBacking.mainOutput.valid()) {
      denoiseFrameStorage = denoiseBackend->createFrameStorage(frameBacking, r_context);
      if (denoiseFrameStorage) {
        failureFlags &= ~SCENE_RENDER_FAILED_DENOISE_STORAGE;
      } else {
        failureFlags |= SCENE_RENDER_FAILED_DENOISE_STORAGE;
        logError("out of memory when trying to allocate denoise backend frame storage");
      }
    }
    lastSceneChangeCount = 0;
    lastAccumulate = r_context.accumulate;
    lastFeatureOutput = r_context.featureOutput;
    lastRasterDepthOfField = r_context.lensDepth;
    denoiseStorageStale = false;
  }
  TraceableSceneView* traceable = traceableSceneOf(r_scene);
  if (lastSceneChangeCount < r_scene.generation) {
    sampleIndex = 0;
    if (denoiseBackend && denoiseFrameStorage) denoiseBackend->resetAccumulation(*denoiseFrameStorage);
    if (traceable) {
      uint8_t key[5] = {0, 0, 0, 0, 0};
      traceable->stateBytes(key + 3);
      if (!std::equal(key, key + 5, traceShaderKey)) {
        std::copy(key, key + 5, traceShaderKey);
        traceShaderKeyChanged = true;
      }
    }
  }
  if (traceBackend && traceShaderKeyChanged) occlusionRenderer.buildTraceShaders(traceBackend.get(), traceShaderKey);
  lastSceneChangeCount = r_scene.generation;
  return true;
}

// Step 15: the sample this frame renders, its jitter and its random value.
void SceneRender::beginAccumulationSample(const SceneRenderOptions& p_options, SceneRenderContext& r_context) {
  const int32_t d = sampleIndex;
  r_context.sampleIndex = d;
  const bool motionDone = !p_options.motionBlur || p_options.motionBlurSample >= p_options.motionBlurSamples;
  r_context.accumulationComplete = d >= int32_t(p_options.accumulationCount) && motionDone;
  accumulating = (r_context.rayTracedLighting || r_context.rayTracedOcclusionView) && r_context.accumulate &&
                 !r_context.accumulationComplete && d > 1;
  if (d == 0 && p_options.randomSeed != 0) randomState = p_options.randomSeed;
  r_context.frameRandom = nextRandom();
  // The stream keeps running, but a finished accumulation draws every frame with the value of its
  // first finished frame: passes that place their noise by it (shadow kernels, fog dither,
  // occlusion) then leave the settled image unchanged.
  if (r_context.accumulationComplete) {
    if (!settledRandomHeld) settledRandom = r_context.frameRandom;
    settledRandomHeld = true;
    r_context.frameRandom = settledRandom;
  } else {
    settledRandomHeld = false;
  }
  // The materials' dither (dithered transparency, the lobes' sample rotations, the refraction
  // jitter) is the frame's random value, so that accumulated frames blend their patterns.
  r_context.dither = r_context.frameRandom;
  jitter[0] = jitter[1] = 0.0f;
  if (d > 0 && !r_context.accumulationComplete) {
    jitter[0] = sceneJitterFilter(radicalInverse2(uint32_t(d)));
    jitter[1] = sceneJitterFilter(radicalInverse3(uint32_t(d)));
  }
}

// Step 16: the rest of the context.
void SceneRender::fillFrameContext(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context,
                                   TraceableSceneView* p_traceable) {
  r_context.frameBacking = &frameBacking;
  r_context.lightBuffers = lightBuffers;
  r_context.mediumIOR = p_options.mediumIOR;
  const DocumentSceneObject* document = r_scene.document;
  const int32_t unit = document ? document->sceneUnits : 2;
  const float scale = document ? document->scale : 1.0f;
  r_context.sceneUnit = unit;
  r_context.sceneScale = scale;
  r_context.unitScale = float(unitMetres(unit)) * scale;
  r_context.time = applicationTime();
  r_context.animationTime = r_scene.timeline.time;
  r_context.traceableScene = p_traceable;
  r_context.traceBackend = traceBackend.get();
  r_context.noiseTextures = &noiseTextures;
  r_context.sky = r_scene.currentSkyResource;
  std::copy(p_options.backgroundColor, p_options.backgroundColor + 4, r_context.backgroundColor);
  if (p_options.drawBackground && r_scene.currentSky) {
    const SkyBoxSceneObject& sky = *r_scene.currentSky;
    std::copy(sky.backgroundColor, sky.backgroundColor + 4, r_context.backgroundColor);
    r_context.skyDrawValue[0] = float(sky.mode);
    r_context.skyDrawValue[1] = sky.blur;
    r_context.skyDrawValue[2] = 1.0f;
    r_context.skyDrawValue[3] = p_options.offlineRender ? 0.0f : 1.0f;
  }
  // A final render with alpha has a transparent background: nothing lies behind the scene (the
  // sky still lights it), so that its colour comes out premultiplied by the coverage, as image
  // files with alpha and compositors take it. The raster route draws it all the same and takes
  // it out after the lighting (removeBackground).
  if (transparentBackground(p_options) && !keepsBackgroundBehind(p_options, r_context)) {
    std::fill(r_context.backgroundColor, r_context.backgroundColor + 4, 0.0f);
    r_context.skyDrawValue[0] = 0.0f;
  }
  // The shadow catcher lies over the background the background pass draws (the sky's own mode,
  // or its colour in an orthographic view) and over the backdrop images.
  std::copy(r_context.backgroundColor, r_context.backgroundColor + 3, r_context.shadowCatcherBackground);
  r_context.shadowCatcherSkyMode =
      p_options.projection == PROJECTION_ORTHOGRAPHIC ? 0 : int32_t(r_context.skyDrawValue[0]);
  r_context.shadowCatcherSkyBlur = r_context.skyDrawValue[1];
  r_context.shadowCatcherSkyStrength = 1.0f;
  r_context.shadowCatcherBackdrop = r_context.sceneHasBackdrops;
  // Screen-space inputs the lighting reads before any pass has made them: nothing shadowed,
  // occluded or masked.
  r_context.shadowMaskTexture = &whiteArray;
  r_context.reflectionMaskTexture = whiteTexture ? &whiteTexture->texture() : nullptr;
  r_context.screenDepth = validOrNull(frameBacking.prepassDepth) ? &frameBacking.prepassDepth : nullptr;
}

// Step 18: the main buffer's clear and the sky and backdrop images behind the scene.
void SceneRender::clearAndDrawBackground(const SceneRenderOptions& p_options, Scene& r_scene,
                                         SceneRenderContext& r_context) {
  const uint32_t mode = p_options.viewMode;
  if (r_context.clearsMainBuffer) {
    {
      ProfileScope zone("Main Buffer Clear", profiler);
      const float* bg = r_context.backgroundColor;
      if (mode == VIEW_AMBIENT_OCCLUSION)
        cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 1, 1, 1, 1, 1.0f, 0);
      else if (mode > VIEW_UNTEXTURED)
        cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
      else
        cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, bg[0], bg[1], bg[2], 0, 1.0f, 0);
    }
    if (p_options.drawBackground && mode < VIEW_WIREFRAME) {
      pushCamera(p_options, 0.0f, false);
      {
        ProfileScope zone("Background", profiler);
        const bool kept = keepsBackgroundBehind(p_options, r_context);
        if (r_context.sky && r_scene.currentSky && (kept || !transparentBackground(p_options))) {
          SkyModeSettings record;
          record.mode = p_options.projection == PROJECTION_ORTHOGRAPHIC ? 0u : uint32_t(r_scene.currentSky->mode);
          record.blur = r_scene.currentSky->blur;
          record.brightness = 1.0f;  // the sky resource applies its own brightnesses
          record.dither = p_options.offlineRender ? 0 : 1;
          // With outputAlpha the background is transparent: the sky gives colour, no coverage.
          if (p_options.outputAlpha) cpr::Render::pushBlendState(&backgroundAlphaKeptState);
          r_context.sky->draw(record);
          if (p_options.outputAlpha) cpr::Render::popBlendState();
        }
        // The background alone, before the backdrop pictures, which stay in the image.
        if (kept)
          cpr::Render::copyOutputToTexture(&frameBacking.backgroundColor, cpr::Render::getOutputRect(), 0, 0, 0);
        backdropDrawer.draw(p_options, r_scene);
      }
      popCamera();
    }
  } else if (r_context.sceneHasBackdrops) {
    {
      ProfileScope zone("Main Buffer Clear", profiler);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
    }
    ProfileScope zone("Background", profiler);
    pushCamera(p_options, 0.0f, false);
    backdropDrawer.draw(p_options, r_scene);
    popCamera();
  }
}

bool SceneRender::keepsBackgroundBehind(const SceneRenderOptions& p_options,
                                        const SceneRenderContext& p_context) const {
  return keepsBackgroundCopy(p_options, p_context) && frameBacking.backgroundColor.valid();
}

// After the lighting of a frame that keeps its background behind the scene: the colour less the
// background times what nothing covers (one minus the alpha), which is the colour the frame
// would have had over nothing. The colour over an uncovered pixel is 0, an edge's is
// premultiplied by its coverage, and whatever was drawn over the background (glass showing the
// sky through it) keeps what it showed.
void SceneRender::removeBackground() {
  ProfileScope zone("Background Removal", profiler);
  cpr::Render::setOutput(&frameBacking.mainOutput);
  cpr::Render::pushDepthStencilState(&depthStates[1]);
  cpr::Render::pushRasterState(&rasterStates[1]);
  cpr::Render::pushBlendState(&backgroundRemovedState);
  drawFullscreenPass(backgroundCopyShader.get(),
                     [this] { cpr::Render::setTexture("tInput", validOrNull(frameBacking.backgroundColor)); });
  cpr::Render::popBlendState();
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
}

// Step 22: the lighting of the view mode.
void SceneRender::renderFrameLighting(const SceneRenderOptions& p_options, Scene& r_scene,
                                      SceneRenderContext& r_context) {
  const uint32_t mode = p_options.viewMode;
  if (r_context.rayTracedLighting) {
    renderLightingRT(p_options, r_scene, r_context);
  } else if (mode == VIEW_AMBIENT_OCCLUSION) {
    renderOcclusion(p_options, r_context);
  } else if (mode <= VIEW_DRAFT_QUALITY || mode >= VIEW_LIGHTING_DIRECT) {
    renderLighting(p_options, r_scene, r_context);
  } else {
    r_context.shadowMaskTexture = shadowMaskOf(r_context);
    r_context.refractionBackground = blackTexture ? &blackTexture->texture() : nullptr;
    if (mode != VIEW_WIREFRAME) {
      ProfileScope zone("Component View", profiler);
      cpr::Render::setOutput(&frameBacking.mainOutput);
      cpr::Render::pushDepthStencilState(&depthStates[mode < VIEW_WIREFRAME ? 0 : 2]);
      cpr::Render::pushRasterState(&rasterStates[2]);
      drawMeshItems(kComponentViewPass, r_scene.subMeshDrawList, r_context, nullptr, &rasterStates[3], true);
      cpr::Render::popRasterState();
      cpr::Render::popDepthStencilState();
    }
  }
}

// Steps 26-29: motion blur, depth of field, denoising and lens flare.
void SceneRender::renderFrameEffects(const SceneRenderOptions& p_options, Scene& r_scene,
                                     SceneRenderContext& r_context) {
  if (p_options.motionBlur && !p_options.offlineRender) {
    ProfileScope zone("Motion Blur", profiler);
    {
      ProfileScope accumulation("Accumulation", profiler);
      ShaderResource* shader = motionBlurAccumulationShader.get();
      if (frameBacking.accumulationOutput.valid() && shader && shader->waitForShader()) {
        cpr::Render::setOutput(&frameBacking.accumulationOutput);
        cpr::Render::setShader(&shader->shader());
        cpr::Render::setTexture("tInput", validOrNull(frameBacking.mainColor));
        cpr::Render::setInt("uSample", int32_t(p_options.motionBlurSample));
        cpr::Render::dispatch((p_options.width + 7) / 8, (p_options.height + 7) / 8, 1);
      }
    }
    if (p_options.motionBlurSamples == p_options.motionBlurSample + 1) {
      ProfileScope finalize("Finalize", profiler);
      cpr::Render::setOutput(&frameBacking.accumulationColorOutput);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
      cpr::Render::pushRasterState(&rasterStates[0]);
      cpr::Render::pushDepthStencilState(&depthStates[1]);
      drawFullscreenPass(motionBlurFinalizeShader.get(), [this] {
        cpr::Render::setTexture("tAccumulationBuffer", validOrNull(frameBacking.accumulation));
      });
      cpr::Render::popDepthStencilState();
      cpr::Render::popRasterState();
    }
    cpr::Render::setOutput(&frameBacking.mainOutput);
  }
  if (!(p_options.offlineRender && p_options.tiledOutput) && !p_options.skipLensEffects) {
    {
      ProfileScope zone("Depth of field", profiler);
      depthOfFieldRenderer.render(r_scene, p_options, &frameBacking.mainColor, &frameBacking.prepassDepth,
                                  &frameBacking.mainOutput, nullptr, nullptr, p_options.frameScaleY);
    }
    if (p_options.outputAlpha) {
      ProfileScope zone("Depth of field (alpha)", profiler);
      depthOfFieldRenderer.render(r_scene, p_options, &frameBacking.mainColor, &frameBacking.prepassDepth,
                                  &frameBacking.mainOutput, &frameBacking.mainColorCopy, &frameBacking.copyOutput,
                                  p_options.frameScaleY);
    }
  }
  if (denoiseFrameStorage && denoiseBackend) {
    ProfileScope zone("Accumulation/Denoise", profiler);
    if (!denoiseBackend->processFrame(*denoiseFrameStorage, r_context)) failureFlags |= SCENE_RENDER_FAILED_DENOISER;
  }
  if (!p_options.offlineRender && !p_options.skipLensEffects) {
    ProfileScope zone("Lens Flare", profiler);
    cpr::Render::setOutput(&frameBacking.mainOutput);
    cpr::Texture* depth = &frameBacking.prepassDepth;
    if (r_context.denoise && denoiseFrameStorage && denoiseFrameStorage->depthTexture())
      depth = denoiseFrameStorage->depthTexture();
    lensFlareRenderer.render(r_scene, p_options, depth);
  }
}

// The guides draw into the scene with the frame's camera; each is held while it draws.
void SceneRender::drawGuidesIntoScene(const SceneRenderOptions& p_options, Scene& r_scene, bool p_prepass) {
  if (r_scene.viewportGuides.empty()) return;
  VPDrawRecord record;
  static_cast<CameraView&>(record.camera) = static_cast<const CameraView&>(p_options);
  record.scene = &r_scene;
  record.pixelScale = 1.0f;
  record.showGuides = p_options.visibilityGuides;
  record.finalRender = p_options.offlineRender;
  record.perspectiveView = p_options.viewMode < VIEW_WIREFRAME;
  record.prepass = p_prepass;
  const std::vector<SmartReference<VPGuide>> guides = r_scene.viewportGuides;
  for (const SmartReference<VPGuide>& guide : guides)
    if (guide) guide->drawInScene(record);
}

cpr::Texture* SceneRender::shadowMaskOf(const SceneRenderContext& p_context) {
  if (p_context.shadowMaskLightCount > 0 && frameBacking.shadowTexture.valid()) return &frameBacking.shadowTexture;
  return &whiteArray;
}

void SceneRender::drawFullscreenPass(ShaderResource* p_shader, const std::function<void()>& p_bind) {
  if (!p_shader || !p_shader->waitForShader()) return;
  cpr::Render::setShader(&p_shader->shader());
  cpr::Render::setVertexLayout(nullptr);
  if (p_bind) p_bind();
  cpr::Render::draw(3);
}

}  // namespace orvo
