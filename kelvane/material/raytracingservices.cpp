// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/raytracingservices.h"

#include "cpr/render.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "render/traceframeoutput.h"
#include "resource/shaderdefines.h"

namespace orvo {

namespace {
bool g_radianceTexture = false;
}

void addRayTracingDefines(ShaderDefines& r_defines) {
  // The materials write the radiance the frame output holds, so they follow its form.
  if (cpr::Render::isInitialized() ? radianceOutputIsTexture() : g_radianceTexture)
    r_defines.addDefine({"RT_RADIANCE_TEXTURE", "", ""});
}

void setRayTracingRadianceTexture(bool p_enabled) { g_radianceTexture = p_enabled; }

void bindTraceFrameResources(SceneRenderContext& p_context) {
  FrameBacking* frame = p_context.frameBacking;
  if (!frame || !frame->indirectHits.valid()) return;
  // The hit list, its object indices and the path state of the bounce before come with the
  // merge's trace bindings.
  cpr::Render::setInt("uRTWidth", int32_t(frame->width));
  cpr::Render::setInt("uBounceRandom", int32_t(p_context.bounceRandom));
  cpr::Render::setInt("uSamplerDimension", p_context.samplerDimension);
  // The sample's index over the whole accumulation: the frames before this one took
  // samplesPerPixel samples each.
  cpr::Render::setInt("uSampleIndex", p_context.sampleIndex * p_context.samplesPerPixel + p_context.traceIteration);
  cpr::Render::setInt("uSampleSeed", int32_t(p_context.samplerScramble));
  cpr::Render::setInt("uPathFlags", int32_t(p_context.pathFlags));
  cpr::Render::setFloat("uShadowRayOffset", p_context.shadowRayOffset);
}

}  // namespace orvo
