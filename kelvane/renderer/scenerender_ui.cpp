// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene UI passes and the upscale step of SceneRender.
//
// renderUI draws the viewport's editing aids into the frame's main colour after renderFrame:
// the viewport's own guide, the scene's guides in order and the active tool. Aids that are
// depth-tested against the scene need a depth buffer without the frame's sub-pixel jitter: when
// any of them asks, the scene's items are drawn again into the main depth first. The aids then
// draw with a depth bias of -2 steps toward the camera, so that a line lying on a surface wins
// the depth test against it. renderUIOverlay draws the aids that lie on top of everything; it
// reads nothing of the renderer. upscale hands the frame to the upscaler when the options ask
// for one.
#include "renderer/scenerender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "renderer/drawmeshitems.h"
#include "renderer/imageupscalerdlss.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "scene/scene.h"
#include "scene/vpguide.h"
#include "scene/vptool.h"

namespace orvo {

namespace {

// Whether any aid wants the unjittered depth pass: the scene's guides in order, then the
// viewport's own guide, then the current tool; the walk stops at the first that does. Each aid
// is held by a reference while it answers.
bool uiWantsDepth(const SceneRenderOptions& p_options, const VPDrawRecord& p_record, VPGuide* p_viewportGuide) {
  Scene* scene = p_record.scene;
  if (scene) {
    const std::vector<SmartReference<VPGuide>> guides = scene->viewportGuides;
    for (const SmartReference<VPGuide>& guide : guides)
      if (guide && guide->needsDepthPass(p_record)) return true;
  }
  if (p_viewportGuide) {
    SmartReference<VPGuide> guide(p_viewportGuide);
    if (guide->needsDepthPass(p_record)) return true;
  }
  if (scene) {
    SmartReference<VPTool> tool = scene->toolSlot.currentTool();
    if (tool && tool->needsDepthPass(p_options)) return true;
  }
  return false;
}

void copyMatrix(const float* p_from, float* r_to) { std::memcpy(r_to, p_from, 16 * sizeof(float)); }

void copyVector(const float* p_from, float* r_to) { std::memcpy(r_to, p_from, 3 * sizeof(float)); }

}  // namespace

void SceneRender::renderUI(const SceneRenderOptions& p_options, const VPDrawRecord& p_record,
                           VPGuide* p_viewportGuide) {
  if (!frameBacking.mainOutput.valid()) {
    static bool s_reported = false;
    if (!s_reported) {
      s_reported = true;
      logError("SceneRender::renderUI - no mainBuffer");
    }
    return;
  }
  Scene* scene = p_record.scene;
  // Zones of the viewport's frame when its profiler records one (GPU debug events always).
  ProfileScope zone("Scene UI", profiler);

  if (uiWantsDepth(p_options, p_record, p_viewportGuide)) {
    ProfileScope depthZone("Depth Pass", profiler);
    {
      SceneRenderContext context(p_options);
      cpr::Render::setOutput(&frameBacking.depthOnlyOutput);
      cpr::Render::clear(cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
      pushCamera(p_options, 0.0f, false);
      if (scene) drawMeshItems(0, scene->subMeshDrawList, context, nullptr, &rasterStates[1], true);
      popCamera();
    }
  }

  cpr::Render::setOutput(&frameBacking.mainOutput);
  pushCamera(p_options, -2.0f, false);
  if (p_viewportGuide) {
    SmartReference<VPGuide> guide(p_viewportGuide);
    guide->drawUI(p_record);
  }
  if (scene) {
    const std::vector<SmartReference<VPGuide>> guides = scene->viewportGuides;
    for (const SmartReference<VPGuide>& guide : guides)
      if (guide) guide->drawUI(p_record);
    SmartReference<VPTool> tool = scene->toolSlot.currentTool();
    if (tool) tool->drawSceneUI(p_options);
  }
  popCamera();
  cpr::Render::setOutput(nullptr);
}

void SceneRender::renderUIOverlay(const SceneRenderOptions& p_options, const VPDrawRecord& p_record) {
  ProfileScope zone("Scene UI Overlay", profiler);
  // Without jitter the camera push reads nothing of the renderer.
  pushCamera(p_options, 0.0f, false);

  if (Scene* scene = p_record.scene) {
    const std::vector<SmartReference<VPGuide>> guides = scene->viewportGuides;
    for (const SmartReference<VPGuide>& guide : guides)
      if (guide) guide->drawUIOverlay(p_record);
    // The tool draws its overlay only into an interactive view of a viewport.
    SmartReference<VPTool> tool = scene->toolSlot.currentTool();
    if (tool && p_record.viewport && !p_record.finalRender && !p_record.suppressOverlays)
      tool->drawSceneOverlay(p_options);
  }
  popCamera();
}

cpr::Output* SceneRender::auxMaskOutput() {
  if (!frameBacking.mainOutput.valid() || !frameBacking.mainDepth.valid()) return nullptr;
  const uint32_t width = frameBacking.width, height = frameBacking.height;
  if (!auxMaskColor.valid() || auxMaskColor.getDesc().width != width || auxMaskColor.getDesc().height != height) {
    auxMaskColor.destroy();
    cpr::TextureDesc desc;
    desc.width = uint16_t(std::min<uint32_t>(width, 0xFFFFu));
    desc.height = uint16_t(std::min<uint32_t>(height, 0xFFFFu));
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_POINT;
    if (!auxMaskColor.createWithData(desc, nullptr)) return nullptr;
    auxMaskColor.setName("auxMask");
  }
  // Built again on every request: the main depth may have been made again since.
  auxMask.destroy();
  cpr::OutputDesc desc;
  desc.render[0].texture = &auxMaskColor;
  desc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = &frameBacking.mainDepth;
  if (!auxMask.create(desc)) return nullptr;
  return &auxMask;
}

void SceneRender::upscale(const SceneRenderOptions& p_options) {
  if (!p_options.upscaler.isActive()) return;
  ProfileScope zone(upscalerKindName(uint32_t(p_options.upscaler.kind)), profiler);
  pushCamera(p_options, 0.0f, false);

  const float width = float(std::max(1u, p_options.width));
  const float height = float(std::max(1u, p_options.height));
  UpscalerInputs inputs;
  copyMatrix(cpr::Mat::getTop(cpr::Mat::PROJECTION), inputs.projection);
  copyMatrix(cpr::Mat::getInverseProjection(), inputs.inverseProjection);
  copyMatrix(cpr::Mat::getInverseProjection(), inputs.clipToPrevClip);
  copyMatrix(cpr::Mat::getInverseProjection(), inputs.prevClipToClip);
  inputs.jitterOffset[0] = 2.0f / width * jitter[0];
  inputs.jitterOffset[1] = 2.0f / height * jitter[1];
  inputs.motionVectorScale[0] = 1.0f / width;
  inputs.motionVectorScale[1] = 1.0f / height;
  // The camera matrix's columns are its right, up and backward axes and its position.
  copyVector(p_options.cameraMatrix + 12, inputs.cameraPosition);
  copyVector(p_options.cameraMatrix + 4, inputs.cameraUp);
  copyVector(p_options.cameraMatrix + 0, inputs.cameraRight);
  copyVector(p_options.cameraMatrix + 8, inputs.cameraForward);
  inputs.nearDistance = p_options.nearDistance();
  inputs.farDistance = INFINITY;
  inputs.verticalFov = p_options.fieldOfView * 0.017453292f;
  inputs.aspect = p_options.aspect > 0.0f ? p_options.aspect : width / height;
  inputs.color = &frameBacking.mainColor;
  inputs.output = &frameBacking.outputTexture;
  inputs.motionVectors = &frameBacking.motionVectors;
  inputs.depth = &frameBacking.mainDepth;
  if (upscalerInstance) upscalerInstance->evaluate(inputs);

  popCamera();
}

}  // namespace orvo
