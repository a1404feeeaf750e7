// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SceneRender::renderLightingRT: the ray-traced lighting of a frame, a wavefront path tracer.
// For each sample of the frame it produces the primary hits (the baker's copied hits, a camera
// trace, or the raster primary-hit pass), then alternates the trace backend's direct-light,
// direct-scattering and indirect traces with the materials' hit-shading dispatches bounce by
// bounce until the bounce limits are reached; the radiance of several samples is accumulated
// into the colour copy and finally composited into the main colour.
//
// The random stream advances once per sample, once per camera trace, once per trace call and
// once per bounce, so the same seed gives the same frame.
#include <cstdio>
#include <vector>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "material/raytracingservices.h"
#include "render/lightingcomponentmask.h"
#include "render/lightpacking.h"
#include "render/scenerendercontext.h"
#include "render/traceframeoutput.h"
#include "renderer/dispatchargshelper.h"
#include "renderer/drawmeshitems.h"
#include "renderer/scenerender.h"
#include "renderer/splightingrt.h"
#include "renderer/tracelens.h"
#include "resource/shaderdefines.h"

namespace orvo {

namespace {

constexpr int32_t kPrimaryHitPass = 10;
constexpr int32_t kPrimaryHitRasterPass = 11;
constexpr int32_t kSecondaryHitPass = 12;
constexpr int32_t kHitCounter = 12;
constexpr uint64_t kHitArgumentsOffset = kHitCounter * 4;

// The arguments that cover the hit list (word 12), with an optional clear.
void hitDispatchSetup(cpr::Output* p_output, int32_t p_clearOffset, uint32_t p_clearCount) {
  DispatchArgsHelper helper;
  helper.setGroupSize(64, 1, 1);
  helper.setCountArgsOffset(kHitCounter);
  if (p_clearOffset >= 0) helper.setClear(p_clearOffset, p_clearCount);
  helper.run(p_output, -1);
}

// The lighting permutation with the path buffers of the frame: the materials' hit shading
// writes its rays and radiance only with "MATERIAL_TRACE_PATH".
class PathPermutation : public ShaderPermutation {
 public:
  explicit PathPermutation(const SPLightingRT& p_lighting) : m_lighting(p_lighting) {}
  void addDefines(ShaderDefines& r_defines) const override {
    m_lighting.addDefines(r_defines);
    r_defines.addDefine({"MATERIAL_TRACE_PATH", "", ""});
  }
  uint64_t getKey() const override { return m_lighting.getKey() | (uint64_t(1) << 40); }

 private:
  const SPLightingRT& m_lighting;
};

void setInt2(const char* p_name, int32_t p_x, int32_t p_y) {
  const int32_t values[2] = {p_x, p_y};
  cpr::Render::setInt2Array(p_name, values, 1);
}

}  // namespace

void SceneRender::renderLightingRT(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context) {
  // 1.
  TraceableSceneView* traceable = traceableSceneOf(r_scene);
  if (r_context.accumulationComplete || !traceable || traceable->meshCount() == 0 || !traceBackend ||
      !traceFrameStorage)
    return;
  ProfileScope lightingZone("Lighting RT", profiler);
  // The materials' hit shading writes the radiance in the form the frame output holds.
  setRayTracingRadianceTexture(radianceOutputIsTexture());

  // 2-3.
  SPLightingRT permutation(r_scene, r_context);
  const PathPermutation path(permutation);
  if (!permutation.hasTransmissiveMaterials) r_context.transmissionBounces = -1;
  const int32_t dimensionsPerBounce =
      int32_t(4 * permutation.maxLightSamplingCandidates + 4 + (permutation.hasDiffusionTransmission ? 4 : 0));

  // 4. The lights in world space.
  const matrix identity = matrix::identity();
  packTraceLights(r_context.lights.data(), uint32_t(r_context.lights.size()), identity, r_context.sceneBounds,
                  r_context.sceneUnit, lightBuffers);
  r_context.lightBuffers = lightBuffers;

  // 5.
  std::vector<SubMeshDrawItem*> items;
  for (size_t i = 0; i < traceable->instanceCount(); ++i) traceable->instanceItems(i, items);

  // 6.
  r_context.componentMask = lightingComponentMask(p_options.viewMode, p_options.componentView, 0);
  r_context.shadowRayOffset = p_options.heldShadowBias() * r_context.unitScale * 0.0001f;

  // 7.
  TraceBackend& backend = *traceBackend;
  TraceBackendFrameStorage& frame = *traceFrameStorage;
  if (backend.type() == 1) r_context.dxrBackend = true;
  if (r_context.lightTextures.valid()) r_context.lightTextures.bind();
  backend.bindGlobals();

  const uint32_t rayCount = p_options.width * p_options.height;
  const bool backdrop = r_context.sceneHasBackdrops;
  const TraceLensParams lens =
      computeTraceLensParams(p_options, r_context.sceneUnit, whiteTexture ? &whiteTexture->texture() : nullptr,
                             backdrop ? &frameBacking.mainColor
                                      : (blackTransparentTexture ? &blackTransparentTexture->texture() : nullptr));
  // A light bake's indirect views keep their radiance in channel 0: its primary hits leave out
  // their own share (uTraceIndirectOnly of the materials' hit shading).
  const uint32_t c = p_options.lightBake ? 0u : r_context.indirectOnly[2];
  // One scramble of the hit shading's low-discrepancy samples for the whole accumulation (it
  // changes with the seeds only, so later frames continue the same sequences).
  r_context.samplerScramble = (p_options.randomSeed * 0x9e3779b9u) ^ (p_options.samplerSeed * 0x85ebca6bu + 0xc2b2ae35u);

  // 8.
  const bool sampleJitter = !p_options.lightBake && !r_context.cameraTrace && r_context.samplesPerPixel > 1;
  for (int32_t t = 0; t < r_context.samplesPerPixel; ++t) {
    r_context.traceIteration = t;
    char sampleName[32];
    std::snprintf(sampleName, sizeof(sampleName), "Sample %d", t + 1);
    if (r_context.samplesPerPixel > 1) cpr::Render::beginDebugEvent(sampleName);
    // b.
    r_context.bounce = 0;
    r_context.samplerDimension = 0;
    r_context.bounceRandom = nextRandom();
    r_context.pathFlags = (r_context.transmissionBounces > 0 ? 2u : 0u) + (r_context.reflectionBounces > 0 ? 1u : 0u);
    // c.
    if (t > 0) permutation.setFlag(LRT_OUTPUT_FEATURES, false);
    // d. Primary hits.
    if (p_options.lightBake) {
      ProfileScope zone("Bake Primary Hit", profiler);
      // The baker's texel hits into the hit list (the counters start again), in the camera
      // trace's place.
      const int32_t bits = frameBacking.desc.objectIndexBits;
      ShaderResource* copy = bakePrimaryHitShaders[bits == 8 ? 1 : bits == 16 ? 2 : 0].get();
      cpr::Render::setOutput(&frame.hitOutput);
      cpr::Render::clear(cpr::Render::CLEAR_LOAD_STORE0, 0, 0, 0, 0, 1.0f, 0);
      if (copy && copy->waitForShader() && bakePrimaryHits[2].valid()) {
        cpr::Render::setShader(&copy->shader());
        setInt2("uScreenSize", int32_t(p_options.width), int32_t(p_options.height));
        cpr::Render::setInt("uRadianceChannelCount", int32_t(frameBacking.desc.radianceChannels));
        if (frameBacking.rtOutput.radianceBuffer.valid())
          setInt2("uRadianceStride", int32_t(rayCount), int32_t(p_options.width));
        cpr::Render::setBuffer("bBakeHitObjects", &bakePrimaryHits[0]);
        cpr::Render::setBuffer("bBakeHitPositions", &bakePrimaryHits[1]);
        cpr::Render::setBuffer("bBakeHitFrames", &bakePrimaryHits[2]);
        cpr::Render::dispatch((p_options.width + 7) / 8, (p_options.height + 7) / 8, 1);
      }
      hitDispatchSetup(&frameBacking.argumentsOutput, -1, 0);
      cpr::Render::setOutput(&frameBacking.pathStateOutput[0]);
      dispatchMeshItemsRT(kPrimaryHitPass, items, r_context, &path, &frameBacking.arguments, kHitArgumentsOffset);
    } else if (r_context.cameraTrace) {
      {
        ProfileScope zone("Camera Trace", profiler);
        // Each sample's ray takes its own offset in its pixel (the trace draws it from the
        // pixel filter): the frame's shared jitter stays out of the projection.
        pushCamera(p_options, 0.0f, false);
        backend.traceCamera(frame, r_context, lens, nextRandom());
        popCamera();
        if (lens.lens[0] > 0.0f) r_context.samplerDimension += 4;
      }
      ProfileScope zone("Primary Hit", profiler);
      hitDispatchSetup(&frameBacking.argumentsOutput, -1, 0);
      cpr::Render::setOutput(&frameBacking.pathStateOutput[0]);
      dispatchMeshItemsRT(kPrimaryHitPass, items, r_context, &path, &frameBacking.arguments, kHitArgumentsOffset);
    } else {
      // Several samples of one frame each see the scene through their own sub-pixel jitter (that of
      // their index in the whole accumulation): the prepass runs again under it, its stencil
      // cleared, so that every sample's primary hits lie at its own point of the pixels.
      if (sampleJitter) {
        const uint32_t s = uint32_t(r_context.sampleIndex) * uint32_t(r_context.samplesPerPixel) + uint32_t(t);
        const float frameJitter[2] = {jitter[0], jitter[1]};
        jitter[0] = s > 0 ? sceneJitterFilter(radicalInverse2(s)) : 0.0f;
        jitter[1] = s > 0 ? sceneJitterFilter(radicalInverse3(s)) : 0.0f;
        pushCamera(p_options, 0.0f, true);
        jitter[0] = frameJitter[0];
        jitter[1] = frameJitter[1];
        renderPrepass(p_options, r_scene, r_context);
      }
      ProfileScope zone("Primary Hit", profiler);
      cpr::Render::pushDepthStencilState(&depthStates[3]);
      cpr::Render::setStencilRef(sampleJitter ? 0 : uint8_t(r_context.traceIteration & 0xFF));
      cpr::Render::setOutput(&frameBacking.primaryHitOutput);
      // The radiance starts again with every sample whose coverage may differ from the first's.
      cpr::Render::clear(t == 0 || sampleJitter ? 0x21000u : 0x1000u, 0, 0, 0, 0, 1.0f, 0);
      drawMeshItems(kPrimaryHitRasterPass, items, r_context, &path, &rasterStates[1], false);
      cpr::Render::popDepthStencilState();
      if (sampleJitter) popCamera();
    }

    // e. Bounces (an entry under key 0 of the mesh table ends the sample at its primary hits).
    if (!traceable->hasMeshKeyZero()) {
      for (;;) {
        const int32_t n = r_context.bounce;
        profileScopeBegin(profiler, "Ray Trace");
        {
          ProfileScope zone("Direct Light Trace", profiler);
          backend.traceDirect(frame, rayCount, nextRandom());
        }
        if (n == r_context.reflectionBounces || n == r_context.transmissionBounces || n > 1 ||
            (n == 0 && p_options.diffuseIntensity == 0.0f)) {
          ProfileScope zone("Direct Scattering Trace", profiler);
          backend.traceDirectScattering(frame, rayCount, nextRandom());
        }
        if (n >= r_context.reflectionBounces && n >= r_context.transmissionBounces) {
          profileScopeEnd(profiler, false);
          break;
        }
        if (permutation.hasScatteringMedium) {
          ProfileScope zone("Indirect Volumetric Trace", profiler);
          backend.traceIndirectVolumetric(frame, rayCount, nextRandom(), uint32_t(n % 2));
        } else {
          ProfileScope zone("Indirect Trace", profiler);
          backend.traceIndirect(frame, rayCount, nextRandom());
        }
        profileScopeEnd(profiler, false);
        ProfileScope hitZone("Secondary Hit", profiler);
        // The ray lists of the bounce before are spent: their counters start again.
        hitDispatchSetup(&frameBacking.argumentsOutput, 0, 12);
        SPLightingRT secondary = permutation;
        secondary.setFlag(LRT_COMPONENT_SHADING, false);
        secondary.setFlag(LRT_OUTPUT_FEATURES, false);
        r_context.bounce += 1;
        const int32_t m = r_context.bounce;
        // The hit shading reads the path state of the bounce before (parity m - 1).
        r_context.pathIteration = uint32_t(m);
        r_context.bounceRandom = nextRandom();
        r_context.samplerDimension += dimensionsPerBounce;
        uint32_t flags = (m < r_context.transmissionBounces ? 2u : 0u) + (m < r_context.reflectionBounces ? 1u : 0u) +
                         (m > 7 ? 8u : 0u) + (m > 1 ? 4u : 0u);
        if (m == 1 && (r_context.indirectOnly[0] || r_context.indirectOnly[1])) flags += 16u;
        r_context.pathFlags = flags;
        cpr::Render::setOutput(&frameBacking.pathStateOutput[m & 1]);
        const PathPermutation secondaryPath(secondary);
        dispatchMeshItemsRT(kSecondaryHitPass, items, r_context, &secondaryPath, &frameBacking.arguments,
                            kHitArgumentsOffset);
      }
    }

    // f.
    if (r_context.samplesPerPixel > 1) {
      ProfileScope zone("Accumulate Radiance", profiler);
      cpr::Render::setOutput(&frameBacking.rtCopyOutput);
      if (t > 0) cpr::Render::pushBlendState(&blendStates[0]);
      const float weight = 1.0f / float(r_context.samplesPerPixel);
      drawFullscreenPass(radianceWriteShader.get(), [&] {
        setInt2("uRadianceChannels", int32_t(c), int32_t(c));
        cpr::Render::setFloat("uRadianceSampleWeight", weight);
        frameBacking.rtOutput.bindRadiance();
      });
      if (t > 0) cpr::Render::popBlendState();
    }
    if (r_context.samplesPerPixel > 1) cpr::Render::endDebugEvent();
  }

  // 9.
  backend.unbindGlobals();
  if (r_context.lightTextures.isBound()) r_context.lightTextures.unbind();
  // The frame's own prepass again, for the passes after the lighting.
  if (sampleJitter) renderPrepass(p_options, r_scene, r_context);

  // 10.
  ProfileScope compositeZone("Composite Radiance", profiler);
  cpr::Render::setOutput(&frameBacking.rtMainOutput);
  const bool blend = !r_context.cameraTrace;
  // The radiance is premultiplied by its alpha: samples of their own jitter cover a pixel's edge
  // in part, and a shadow catcher adds the light the scene sends it over what it leaves of the
  // background (every other hit covers its pixel, every miss is transparent black). The camera
  // trace replaces the frame's colour; where backdrop pictures were drawn into it this frame
  // (over a cleared buffer), its alpha lies over theirs.
  const cpr::BlendState* composite =
      blend ? &blendStates[2] : r_context.sceneHasBackdrops ? &cameraTraceCompositeState : nullptr;
  if (composite) cpr::Render::pushBlendState(composite);
  if (r_context.samplesPerPixel <= 1) {
    drawFullscreenPass(radianceWriteShader.get(), [&] {
      setInt2("uRadianceChannels", int32_t(c), p_options.outputAlpha ? 0 : int32_t(c));
      cpr::Render::setFloat("uRadianceSampleWeight", 1.0f);
      frameBacking.rtOutput.bindRadiance();
    });
  } else {
    drawFullscreenPass(radianceCopyShader.get(),
                       [&] { cpr::Render::setTexture("tRadiance", &frameBacking.rtSampleSum); });
  }
  if (composite) cpr::Render::popBlendState();
}

}  // namespace orvo
