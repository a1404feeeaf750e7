// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/scenerendercontext.h"

#include <cmath>

#include "resource/skyboxresource.h"

namespace orvo {

namespace {

// The lighting component views narrow what the frame traces and shows: direct-only views drop
// the bounces, indirect-only views keep only indirect light, and the diffuse views may hide
// refractive meshes from the camera.
void applyLightingView(const SceneRenderOptions& p_options, SceneRenderContext& r_context) {
  const uint32_t mode = p_options.viewMode;
  // Only the cases that read scatter or refraction dereference this pointer, so flagsOf has to
  // give a record for each of those modes.
  const LightingViewFlags* flags = p_options.componentView.flagsOf(mode);
  // Scatter needs one transmission bounce to survive: with it on the counts become 0 reflection
  // and 1 transmission, with it off 0 and 0.
  auto directOnly = [&r_context](bool p_scatter) {
    r_context.reflectionBounces = 0;
    r_context.transmissionBounces = p_scatter ? 1 : 0;
    r_context.scatter = p_scatter;
  };
  // The skip bit is only ever added; passing false leaves materialSkipMask as it was.
  auto hideRefraction = [&r_context](bool p_hide) {
    r_context.hideRefraction = p_hide;
    if (p_hide) r_context.materialSkipMask |= kMaterialSkipRefraction;
  };
  auto indirectOnly = [&r_context] {
    for (uint32_t& bit : r_context.indirectOnly) bit = 1;
  };
  switch (mode) {
    case VIEW_LIGHTING_DIRECT:
      directOnly(flags->scatter);
      break;
    case VIEW_LIGHTING_INDIRECT:
      indirectOnly();
      break;
    case VIEW_DIFFUSE_COMPLETE:
      hideRefraction(flags->refraction);
      break;
    case VIEW_DIFFUSE_DIRECT:
      directOnly(flags->scatter);
      hideRefraction(flags->refraction);
      break;
    case VIEW_DIFFUSE_INDIRECT:
      hideRefraction(flags->refraction);
      indirectOnly();
      break;
    case VIEW_SPECULAR_COMPLETE:
      r_context.specularRefraction = flags->refraction;
      break;
    case VIEW_SPECULAR_DIRECT:
      r_context.reflectionBounces = 0;
      r_context.transmissionBounces = 0;
      break;
    case VIEW_SPECULAR_INDIRECT:
      indirectOnly();
      r_context.specularRefraction = flags->refraction;
      break;
    default:
      break;
  }
}

}  // namespace

SceneRenderContext::SceneRenderContext(const SceneRenderOptions& p_options) : options(&p_options), view(&p_options) {
  // The option is an exponent: 0 gives 1 sample, 3 gives 8.
  samplesPerPixel = int32_t(std::pow(2.0, double(p_options.raysPerPixelLog2)));
  reflectionBounces = int32_t(p_options.reflectionBounces);
  transmissionBounces = int32_t(p_options.transmissionBounces);
  mediumIOR = p_options.mediumIOR;
  if (p_options.rayTracing) {
    const uint32_t mode = p_options.viewMode;
    // The range test relies on the component views being numbered without a gap from
    // VIEW_LIGHTING_DIRECT to VIEW_SPECULAR_INDIRECT.
    rayTracedLighting = mode == VIEW_FULL_QUALITY || (mode >= VIEW_LIGHTING_DIRECT && mode <= VIEW_SPECULAR_INDIRECT);
    rayTracedOcclusionView = mode == VIEW_AMBIENT_OCCLUSION;
    cameraTrace = rayTracedLighting && p_options.depthOfFieldMode == 2;
    clearsMainBuffer = !cameraTrace;
  }
  const DenoiseSettings& settings = p_options.denoise;
  denoise = p_options.rayTracing && settings.mode > 0;
  // Real-time denoising waits for startAt samples; otherwise the target is the whole accumulation
  // count.
  denoiseSampleTarget = settings.realTime ? settings.startAt : int32_t(p_options.accumulationCount);
  featureOutput = denoise && settings.quality >= 1;
  accumulate = p_options.accumulationCount > 1 || denoise;
  accumulationComplete = false;
  // Offline rendering accumulates even for a count of 1 and turns denoise off, while
  // featureOutput, worked out above, keeps its value.
  if (p_options.offlineRender) {
    accumulate = true;
    denoise = false;
  }
  // Has to come after the bounce counts are copied from the options, because the direct-only views
  // overwrite them; run earlier, their zeros would be lost.
  applyLightingView(p_options, *this);
}

SceneRenderContext::~SceneRenderContext() { lightTextures.destroy(); }

}  // namespace orvo
