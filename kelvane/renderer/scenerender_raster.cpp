// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The raster passes of the frame: the prepass (normals, linear depth, position, reflectivity
// and albedo for the screen-space effects, then the shadow maps), the lighting with its
// indirect split for the lighting component views, the lit mesh draws, the ambient-occlusion
// dispatch and the wireframe and visibility-guide overlays.
//
// They keep no state: they write the context's screen-space textures for the passes and
// material draws that follow, and the frame backing's targets.
#include <algorithm>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "material/srreflection.h"
#include "render/lightingcomponentmask.h"
#include "render/passpermutations.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "renderer/drawmeshitems.h"
#include "renderer/meshdrawitems.h"
#include "renderer/scenerender.h"
#include "resource/skyboxresource.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr int32_t kPrepassPass = 0;
constexpr int32_t kPrepassRTPass = 1;
constexpr int32_t kOcclusionPrepassPass = 2;
constexpr int32_t kLightingPass = 3;

// The prepass's far marker in its linear-depth and position targets.
constexpr float kFar = -1e12f;

// Clear masks of the prepass outputs: colour attachments by bit, then depth and stencil.
constexpr uint32_t kClearDepthStencil = cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL;
constexpr uint32_t kClearRTPrepass = 0x2 | kClearDepthStencil;                // 770
constexpr uint32_t kClearOcclusionPrepass = 0x1 | 0x4 | kClearDepthStencil;  // 773
constexpr uint32_t kClearPrepass = 0x1 | 0x4 | 0x8 | 0x10 | kClearDepthStencil;  // 797
constexpr uint32_t kClearAttachment0 = 0x1;
constexpr uint32_t kClearAttachment1 = 0x2;

// Clears a prepass output: the masked attachments and depth to their empty values, then
// attachment 1 (linear depth or the vertex target) to the far marker.
void clearPrepass(uint32_t p_mask) {
  cpr::Render::clear(p_mask, 0, 0, 0, 0, 1.0f, 0);
  cpr::Render::clear(kClearAttachment1, kFar, kFar, kFar, 0, 1.0f, 0);
}

bool isDirectOnly(uint32_t p_mode) {
  return p_mode == VIEW_LIGHTING_DIRECT || p_mode == VIEW_DIFFUSE_DIRECT || p_mode == VIEW_SPECULAR_DIRECT;
}

bool isIndirectOnly(uint32_t p_mode) {
  return p_mode == VIEW_LIGHTING_INDIRECT || p_mode == VIEW_DIFFUSE_INDIRECT || p_mode == VIEW_SPECULAR_INDIRECT;
}

void copyMainDepth(FrameBacking& r_backing) {
  if (r_backing.mainDepthCopy.valid() && r_backing.mainDepth.valid()) r_backing.mainDepthCopy.copyFrom(r_backing.mainDepth);
}

// Copies colour attachment 0 of the current output into the colour copy and rebuilds its mips
// (what refractive materials see through them).
void copyCurrentColor(FrameBacking& r_backing) {
  cpr::Texture& copy = r_backing.mainColorCopy;
  if (!copy.valid()) return;
  const cpr::Rect& rect = cpr::Render::getOutputRect();
  if (cpr::Render::copyOutputToTexture(&copy, rect, 0, 0, 0)) copy.generateMipmaps();
}

}  // namespace

// ---- Prepass ----

void SceneRender::renderPrepass(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context) {
  ProfileScope zone("Prepass", profiler);
  const uint32_t mode = p_options.viewMode;
  cpr::Render::pushDepthStencilState(&depthStates[2]);
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::setOutput(&frameBacking.prepassOutput);
  drawGuidesIntoScene(p_options, r_scene, true);

  if (r_context.rayTracedLighting) {
    cpr::Render::clear(kClearRTPrepass, 0, 0, 0, 0, 1.0f, 0);
    cpr::Render::clear(kClearAttachment0, kFar, kFar, kFar, 0, 1.0f, 0);
    std::vector<SubMeshDrawItem*> items;
    if (const TraceableSceneView* traceable = traceableSceneOf(r_scene))
      for (size_t i = 0; i < traceable->instanceCount(); ++i) traceable->instanceItems(i, items);
    SPPrepassRT permutation(r_context);
    permutation.writePrimitiveID = frameBacking.primitiveIds.valid();
    drawMeshItems(kPrepassRTPass, items, r_context, &permutation, &rasterStates[1], true);
  } else if (mode == VIEW_AMBIENT_OCCLUSION) {
    renderOcclusionViewPrepass(r_context);
  } else if ((mode >= VIEW_DEPTH && mode <= VIEW_TRANSPARENCY) ||
             (mode == VIEW_WIREFRAME && !(p_options.offlineRender && p_options.componentView.cullWireframe))) {
    // The component views draw their own depth: only empty targets and no shadow work.
    cpr::Render::setOutput(&frameBacking.smallPrepassOutput);
    clearPrepass(kClearPrepass);
    r_context.lights.clear();
    r_context.shadowMaskLightCount = 0;
    shadowRenderer.render(p_options, r_scene, r_context, frameBacking);
  } else {
    renderShadedPrepass(p_options, r_scene, r_context);
  }
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
  cpr::Render::setOutput(&frameBacking.mainOutput);
}

void SceneRender::renderOcclusionViewPrepass(SceneRenderContext& r_context) {
  r_context.screenDepth = validOrNull(frameBacking.prepassDepth) ? &frameBacking.prepassDepth : nullptr;
  if (r_context.featureOutput && frameBacking.featureOutput[0].valid()) {
    cpr::Render::setOutput(&frameBacking.featureOutput[0]);
    cpr::Render::clear(kClearAttachment0, 1, 1, 1, 0, 1.0f, 0);
    cpr::Render::setOutput(&frameBacking.prepassOutput);
  }
  clearPrepass(kClearOcclusionPrepass);
  drawMeshItems(kOcclusionPrepassPass, r_context.opaqueItems, r_context, nullptr, &rasterStates[1], true);
  if (!r_context.shadowCatcherItems.empty())
    drawMeshItems(kOcclusionPrepassPass, r_context.shadowCatcherItems, r_context, nullptr, &rasterStates[1], true);
  if (!r_context.refractiveItems.empty()) {
    copyMainDepth(frameBacking);
    cpr::Render::setOutput(&frameBacking.refractivePrepassOutput);
    drawMeshItems(kOcclusionPrepassPass, r_context.refractiveItems, r_context, nullptr, &rasterStates[1], true);
  }
}

void SceneRender::renderShadedPrepass(const SceneRenderOptions& p_options, Scene& r_scene,
                                      SceneRenderContext& r_context) {
  // Without screen-space lighting effects the reflectivity, gloss and albedo targets are not
  // needed.
  const bool localEffects = p_options.localDiffuse || p_options.localReflections;
  cpr::Render::setOutput(localEffects ? &frameBacking.prepassOutput : &frameBacking.smallPrepassOutput);
  r_context.componentMask = lightingComponentMask(p_options.viewMode, p_options.componentView, 6);
  r_context.screenDepth = validOrNull(frameBacking.prepassDepth) ? &frameBacking.prepassDepth : nullptr;
  clearPrepass(kClearPrepass);
  drawMeshItems(kPrepassPass, r_context.opaqueItems, r_context, nullptr, &rasterStates[1], true, nullptr, &coverageCull);
  if (!r_context.shadowCatcherItems.empty()) {
    // The screen-space effects must not see the shadow catchers: they read a copy taken
    // before the catchers are drawn.
    if (localEffects || p_options.occlusionMode == 1) {
      cpr::Texture& copy = frameBacking.getPrepassDepthCopy();
      if (copy.valid() && frameBacking.prepassDepth.valid() && copy.copyFrom(frameBacking.prepassDepth))
        r_context.screenDepth = &copy;
    }
    drawMeshItems(kPrepassPass, r_context.shadowCatcherItems, r_context, nullptr, &rasterStates[1], true, nullptr,
                  &coverageCull);
  }
  {
    ProfileScope zone("Raster Shadows", profiler);
    shadowRenderer.render(p_options, r_scene, r_context, frameBacking);
  }
  if (!r_context.hideRefraction && !r_context.refractiveItems.empty()) {
    copyMainDepth(frameBacking);
    cpr::Render::setOutput(localEffects ? &frameBacking.refractivePrepassOutput
                                        : &frameBacking.smallRefractivePrepassOutput);
    drawMeshItems(kPrepassPass, r_context.refractiveItems, r_context, nullptr, &rasterStates[1], true);
  }
}

// ---- Lighting ----

const cpr::Texture* SceneRender::prepareSkyReflection(SkyBoxResource& r_sky, uint32_t p_dither) {
  return r_sky.filter.ggxReflection(r_sky.reflectionTexture, ggxSampleTable(), float(p_dither & 0xffu));
}

void SceneRender::renderLighting(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context) {
  if (!r_context.sky) return;
  ProfileScope zone("Lighting", profiler);
  // The GGX reflections read the sky's lobe average from its filtered cube. It is filtered once
  // per sky, at dither 0: filtering it anew for each frame's dither would cost every frame a
  // pass over all faces and levels.
  prepareSkyReflection(*r_context.sky, 0);
  const uint32_t mode = p_options.viewMode;
  const bool directOnly = isDirectOnly(mode);
  const bool split = mode >= VIEW_LIGHTING_DIRECT && mode <= VIEW_SPECULAR_INDIRECT && !directOnly;
  const bool diffuseSplit = mode >= VIEW_DIFFUSE_COMPLETE && mode <= VIEW_DIFFUSE_INDIRECT;
  r_context.shadowMaskTexture = shadowMaskOf(r_context);
  if (!directOnly) {
    renderReflectionTrace(p_options, r_context);
    renderOcclusion(p_options, r_context);
  }
  if (r_context.scatter) {
    cpr::Render::pushDepthStencilState(&depthStates[0]);
    cpr::Render::pushRasterState(&rasterStates[2]);
    renderScatter(r_scene, r_context);
    cpr::Render::popRasterState();
    cpr::Render::popDepthStencilState();
  }
  // The indirect pass's colour is what the screen-space effects gather and its coverage what the
  // indirect-only views clear: a complete view without those effects reads neither.
  const bool indirectRead = isIndirectOnly(mode) || p_options.localReflections || p_options.localDiffuse;
  if (split && indirectRead && frameBacking.indirectOutput.valid()) {
    ProfileScope indirect("Indirect Pass", profiler);
    if (frameBacking.indirectDepth.valid()) frameBacking.indirectDepth.copyFrom(frameBacking.mainDepth);
    cpr::Render::setOutput(&frameBacking.indirectOutput);
    cpr::Render::clear(0x3, 0, 0, 0, 0, 1.0f, 0);
    uint32_t mask = (diffuseSplit || !r_context.specularRefraction) ? 223u : 255u;
    if (mode >= VIEW_SPECULAR_COMPLETE) mask &= ~16u;
    r_context.componentMask = mask;
    drawLitMeshes(p_options, r_context, true);
  }
  {
    ProfileScope main("Main Pass", profiler);
    cpr::Render::setOutput(&frameBacking.mainOutput);
    // The indirect-only views draw their surfaces with every component they show, as the scene
    // their refractive surfaces show behind them; the surfaces' own light is cleared after.
    uint32_t mask = lightingComponentMask(mode, p_options.componentView, 0);
    if (mode >= VIEW_LIGHTING_DIRECT && mode != VIEW_LIGHTING_DIRECT && mode != VIEW_SPECULAR_COMPLETE &&
        mode != VIEW_SPECULAR_DIRECT && !isIndirectOnly(mode))
      mask &= ~4u;
    r_context.componentMask = mask;
    drawLitMeshes(p_options, r_context, false);
  }
  if (directOnly) return;
  cpr::Texture* screenColor = split ? &frameBacking.indirectColor : &frameBacking.mainColor;
  if (p_options.localReflections) {
    cpr::Output* output = &frameBacking.mainOutput;
    bool dual = false;
    if (split && diffuseSplit) {
      output = &frameBacking.indirectOutput;
    } else if (split) {
      output = &frameBacking.mainIndirectOutput;
      dual = true;
    }
    renderReflectionComposite(p_options, r_context, screenColor, output, dual);
  }
  if (p_options.localDiffuse && mode < VIEW_SPECULAR_COMPLETE)
    renderDiffuseBounce(p_options, r_context, screenColor, &frameBacking.mainOutput);
  cpr::Render::setOutput(&frameBacking.mainOutput);
}

// Clears the main colour wherever the indirect pass drew a surface, keeping its alpha.
void SceneRender::clearSurfaceLight() {
  ProfileScope zone("Indirect Mask", profiler);
  cpr::Render::pushDepthStencilState(&depthStates[1]);
  cpr::Render::pushBlendState(&blendStates[3]);
  drawFullscreenPass(indirectMaskShader.get(), [this] {
    cpr::Render::setTexture("tIndirectMask", validOrNull(frameBacking.indirectMask));
  });
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
}

void SceneRender::drawLitMeshes(const SceneRenderOptions& p_options, SceneRenderContext& r_context, bool p_indirect) {
  SPLighting permutation(p_indirect, r_context);
  cpr::Render::pushDepthStencilState(&depthStates[0]);
  cpr::Render::pushRasterState(&rasterStates[2]);
  {
    ProfileScope zone("Solid Meshes", profiler);
    drawMeshItems(kLightingPass, r_context.opaqueItems, r_context, &permutation, &rasterStates[3], true, nullptr,
                  &coverageCull);
    drawMeshItems(kLightingPass, r_context.shadowCatcherItems, r_context, &permutation, &rasterStates[3], true, nullptr,
                  &coverageCull);
  }
  // The indirect-only views keep none of a surface's own light: the screen-space reflections and
  // diffuse bounce that follow add the light that reaches it by way of other surfaces, and a
  // refractive surface shows only the light coming through it, from the surfaces behind it as
  // just drawn (the indirect pass's colour is the light those gather, never part of the image).
  const bool refractive = !r_context.refractiveItems.empty() && (!r_context.hideRefraction || p_indirect);
  const bool ownLightCleared = !p_indirect && isIndirectOnly(p_options.viewMode) && frameBacking.indirectOutput.valid();
  if (ownLightCleared) {
    cpr::Render::popRasterState();
    cpr::Render::popDepthStencilState();
    if (refractive) copyCurrentColor(frameBacking);
    clearSurfaceLight();
    cpr::Render::pushDepthStencilState(&depthStates[0]);
    cpr::Render::pushRasterState(&rasterStates[2]);
  }
  if (refractive) {
    ProfileScope zone("Refractive Meshes", profiler);
    const bool directOnly = isDirectOnly(p_options.viewMode);
    // The refractive surfaces take no screen-space shadows; the surfaces a later pass draws do.
    cpr::Texture* const shadowMask = r_context.shadowMaskTexture;
    r_context.shadowMaskTexture = &whiteArray;
    r_context.refractionBackground = directOnly ? (blackTexture ? &blackTexture->texture() : nullptr)
                                                : validOrNull(frameBacking.mainColorCopy) ? &frameBacking.mainColorCopy
                                                                                          : nullptr;
    // Back to front along the camera's forward axis (the camera looks down its -z).
    const float* camera = p_options.cameraMatrix;
    const float forward[3] = {-camera[8], -camera[9], -camera[10]};
    std::vector<SubMeshDrawItem*> sorted = r_context.refractiveItems;
    sortMeshItemsByDepth(sorted, forward);
    cpr::Render::pushDepthStencilState(&depthStates[2]);
    const uint32_t mask = r_context.componentMask;
    if (ownLightCleared) r_context.componentMask = mask & ~6u;  // neither lobe: the light coming through
    std::vector<SubMeshDrawItem*> one(1);
    for (SubMeshDrawItem* item : sorted) {
      if (!directOnly && !ownLightCleared) copyCurrentColor(frameBacking);
      one[0] = item;
      drawMeshItems(kLightingPass, one, r_context, &permutation, &rasterStates[3], true);
    }
    r_context.componentMask = mask;
    r_context.shadowMaskTexture = shadowMask;
    cpr::Render::popDepthStencilState();
  }
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
}

// ---- Ambient occlusion ----

void SceneRender::renderOcclusion(const SceneRenderOptions& p_options, SceneRenderContext& r_context) {
  const TraceableSceneView* traceable = static_cast<const TraceableSceneView*>(r_context.traceableScene);
  const bool strength = p_options.viewMode == VIEW_AMBIENT_OCCLUSION
                            ? p_options.componentView.occlusionStrength > 0.0f
                            : p_options.occlusionMode == 2 && p_options.rtOcclusionStrength > 0.0f;
  const bool rayTraced = traceBackend && traceable && traceable->meshCount() > 0 && strength;
  const bool filter = !p_options.offlineRender && !p_options.rayTracing;
  if (rayTraced) {
    r_context.occlusionTexture = validOrNull(frameBacking.ao) ? &frameBacking.ao : nullptr;
    r_context.shadowRayOffset = p_options.heldShadowBias() * r_context.unitScale * 0.0001f;
    {
      ProfileScope zone("RTAO", profiler);
      skipRandom();
      occlusionRenderer.renderRayTraced(p_options, r_context, filter);
    }
    if (filter) {
      ProfileScope zone("RTAO Filter", profiler);
      occlusionRenderer.filter(p_options, r_context);
    }
  } else if (p_options.occlusionMode == 1 && p_options.occlusionStrength > 0.0f) {
    r_context.occlusionTexture = validOrNull(frameBacking.ao) ? &frameBacking.ao : nullptr;
    ProfileScope zone("SSAO", profiler);
    skipRandom();
    occlusionRenderer.renderScreenSpace(p_options, r_context);
  }
}

// ---- Wireframe ----

void SceneRender::renderWireframe(const SceneRenderOptions& p_options, Scene& r_scene, SceneRenderContext& r_context) {
  // The zone opens in every frame, drawn or not, so the timing labels keep their place.
  ProfileScope zone("Wireframe", profiler);
  const bool wireframe = p_options.wireframe || p_options.viewMode == VIEW_WIREFRAME;
  const bool guides = p_options.visibilityGuides && !r_scene.visibilityGuides.empty();
  if (!wireframe && !guides) return;
  cpr::Output* outputs[2] = {&frameBacking.mainOutput,
                             frameBacking.desc.featureBuffers ? &frameBacking.featureOutput[0] : nullptr};
  const bool overAll = p_options.viewMode == VIEW_WIREFRAME && !p_options.componentView.cullWireframe;
  for (cpr::Output* output : outputs) {
    if (!output || !output->valid()) continue;
    cpr::Render::setOutput(output);
    if (wireframe) {
      pushCamera(p_options, -2.0f, true);
      std::copy(p_options.wireframeColor, p_options.wireframeColor + 4, r_context.drawColor);
      cpr::Render::pushBlendState(&blendStates[1]);
      cpr::Render::pushDepthStencilState(&depthStates[overAll ? 1 : 0]);
      cpr::Render::pushRasterState(&rasterStates[1]);
      drawMeshItemsWireframe(r_scene.subMeshDrawList, r_context);
      cpr::Render::popRasterState();
      cpr::Render::popDepthStencilState();
      cpr::Render::popBlendState();
      popCamera();
    }
    if (guides) {
      pushCamera(p_options, -2.0f, true);
      const float yellow[4] = {1, 1, 0, 1};
      std::copy(yellow, yellow + 4, r_context.drawColor);
      cpr::Render::pushBlendState(&blendStates[1]);
      cpr::Render::pushDepthStencilState(&depthStates[0]);
      drawMeshItemsWireframe(r_scene.visibilityGuides, r_context);
      cpr::Render::popDepthStencilState();
      cpr::Render::popBlendState();
      popCamera();
    }
  }
  cpr::Render::setOutput(&frameBacking.mainOutput);
}

}  // namespace orvo
