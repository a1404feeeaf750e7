/*
 * Lights a baked map by path tracing. For each group buildIntersectionScene numbers the sub-meshes
 * of the lighting scene, and setIntersectionParams prepares the renderer, the hit buffers and the
 * translation from drawn sub-mesh to lighting number. When endIntersection reaches the last group
 * of an accumulation, renderLighting swaps in edited materials, accumulates frames over the
 * recorded hits and blends the result into the bake output. The groups share m_sceneRender,
 * m_renderOutput and lightingSceneIndex until finishBake drops them; the denoiser stays behind for
 * finishOutput, which filters the whole map.
 */
#include "bake/bakerpasslight.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "cpr/render.h"
#include "denoise/denoisebackend.h"
#include "denoise/denoisefactory.h"
#include "image/image.h"
#include "image/imageops.h"
#include "material/creatematerial.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "render/posteffect.h"
#include "render/postrender.h"
#include "renderer/scenerender.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// Material slots the edited copies change.
constexpr int32_t kSlotTransmission = 4;
// These numbers are positions in the material's subroutine list, so they must follow the slot
// order the material uses.
constexpr int32_t kSlotReflection = 5;
constexpr int32_t kSlotReflectivity = 7;
constexpr int32_t kSlotClearcoatReflection = 8;
constexpr int32_t kSlotEmission = 11;

void emptySlot(MaterialResource& r_material, int32_t p_slot) {
  bool changed = false;
  r_material.setSubroutine("", p_slot, changed, false);
}

// Every sub-mesh of the trace scene in scene order: the order the renderer numbers its hits'
// objects in.
std::vector<SubMeshDrawItem*> sceneItems(const TraceableSceneView& p_scene) {
  // One vector goes through the whole loop, so this relies on instanceItems appending to it rather
  // than replacing its content.
  std::vector<SubMeshDrawItem*> items;
  for (size_t i = 0; i < p_scene.instanceCount(); ++i) p_scene.instanceItems(i, items);
  return items;
}

}  // namespace

BakerPassLight::~BakerPassLight() { releaseRenderers(); }

// m_hitBuffers borrows pointers to the bakePrimaryHits members of m_sceneRender, and
// m_renderOutput was created with them. The output and the pointers therefore go before the
// renderer that owns the buffers.
void BakerPassLight::releaseRenderers() {
  m_blendState.destroy();
  m_indexTranslation.destroy();
  m_renderOutput.destroy();
  for (cpr::Buffer*& buffer : m_hitBuffers) buffer = nullptr;
  m_denoiser.reset();
  m_postRender = nullptr;
  m_sceneRender = nullptr;
  m_width = m_height = 0;
  lightingSceneIndex.clear();
}

bool BakerPassLight::bake(BakeContext& r_context) {
  // Cleared for each bake, because renderLighting returns nothing and can report its failure only
  // through this flag.
  m_failed = false;
  const bool baked = BakerPassRaycast::bake(r_context);
  // The raycast base knows nothing of a failed material swap, so its own success is not enough.
  return baked && !m_failed;
}

void BakerPassLight::clearOutput() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
}

// Dropping m_sceneRender makes the first group of the next bake create renderer, post render and
// blend state anew. m_denoiser is left in place, since finishOutput is what takes it.
void BakerPassLight::finishBake(BakeContext& r_context) {
  (void)r_context;
  lightingSceneIndex.clear();
  m_renderOutput.destroy();
  m_indexTranslation.destroy();
  for (cpr::Buffer*& buffer : m_hitBuffers) buffer = nullptr;
  m_postRender = nullptr;
  m_sceneRender = nullptr;
  m_width = m_height = 0;
}

uint32_t BakerPassLight::framesAt(uint32_t p_samples, int32_t p_level) {
  // The upper limit keeps the shift below at 30 bits or less, within the width of the unsigned
  // value.
  const int32_t level = std::clamp(p_level, 0, 15);
  // Each level divides by four: 256 samples give 256, 64, 16 and 4 frames at levels 0 to 3, and
  // level 4 would give 1 but is held at 4.
  return std::max<uint32_t>(4u, p_samples / (1u << (2 * level)));
}

uint32_t BakerPassLight::viewMode() const {
  switch (lightMode) {
    // With materials in use the full view still yields a diffuse map, because editedMaterialCopy
    // has already taken the reflection slots out of the copies.
    case 1: return useMaterials ? VIEW_FULL_QUALITY : VIEW_DIFFUSE_COMPLETE;
    case 2: return VIEW_SPECULAR_COMPLETE;
    case 3:
      return indirectComponent == 1 ? VIEW_DIFFUSE_INDIRECT
             : indirectComponent == 2 ? VIEW_SPECULAR_INDIRECT
                                      : VIEW_LIGHTING_INDIRECT;
    default: return VIEW_FULL_QUALITY;
  }
}

SceneRenderOptions BakerPassLight::renderOptions(uint32_t p_width, uint32_t p_height, int32_t p_level) const {
  SceneRenderOptions options;
  options.rayTracing = true;
  options.lightBake = true;
  // Clamped again here, so a stored or typed value outside 0..8 cannot reach the renderer.
  options.reflectionBounces = uint32_t(std::clamp(bounces, 0, 8));
  // Transmission never gets fewer than 4 bounces: a setting of 2 gives 2 reflection and 4
  // transmission bounces, a setting of 6 gives 6 of both.
  options.transmissionBounces = uint32_t(std::max(std::clamp(bounces, 0, 8), 4));
  options.raysPerPixelLog2 = 0;
  options.diffuseIntensity = 1.0f;
  options.reflectionIntensity = 1.0f;
  // renderLighting takes its number of frames from this field, so the loop and the renderer agree
  // on the length of the accumulation.
  options.accumulationCount = framesAt(samples, p_level);
  options.width = p_width;
  options.height = p_height;
  // A height of 0 gives an aspect of 1 instead of a division by zero.
  options.aspect = p_height ? float(p_width) / float(p_height) : 1.0f;
  options.viewMode = viewMode();
  // A bake render: no background, guides, fog or lens effects, no denoise while it accumulates
  // (the finished map is denoised once), the same random stream every bake.
  options.drawBackground = false;
  options.fog = false;
  options.visibilityGuides = false;
  options.skipLensEffects = true;
  options.outputAlpha = true;
  options.denoise.mode = 0;
  return options;
}

SmartReference<MaterialResource> BakerPassLight::editedMaterialCopy(const MaterialResource& p_material) const {
  // The copy is made by writing the material out as text and reading it back, so the edits below
  // do not touch the material the scene uses.
  const std::string text = p_material.toString();
  SmartReference<MaterialResource> copy = createMaterial(text.c_str());
  if (!copy) return copy;
  // Done for every light mode, the complete and indirect maps included; the other edits depend on
  // lightMode.
  emptySlot(*copy, kSlotTransmission);
  if (lightMode == 2) {
    emptySlot(*copy, kSlotEmission);
    if (!useMaterials) {
      bool changed = false;
      // Without the materials each surface gets the same plain reflectivity: no map, intensity 1
      // and white, so differences in the map come from the lighting and the slots left alone.
      copy->setSubroutine("Specular", kSlotReflectivity, changed, false);
      if (SmartReference<MaterialSubroutine> specular = copy->getSubroutine(kSlotReflectivity)) {
        specular->setTextureField("Specular Map", nullptr);
        specular->setFloatField("Intensity", 1.0f);
        const float white[3] = {1.0f, 1.0f, 1.0f};
        specular->setColorField("Color", white);
      }
    }
  } else if (lightMode == 1) {
    emptySlot(*copy, kSlotReflection);
    emptySlot(*copy, kSlotClearcoatReflection);
    if (!useMaterials) emptySlot(*copy, kSlotReflectivity);
  }
  // Compiled after the last slot change, so that the shaders match the edited slots.
  copy->compileShaders(0, false);
  return copy;
}

bool BakerPassLight::swapMaterials(TraceableSceneView& r_scene,
                                   std::vector<std::pair<SubMeshDrawItem*, SmartReference<MaterialResource>>>& r_saved) const {
  for (SubMeshDrawItem* item : sceneItems(r_scene)) {
    if (!item) continue;
    // This reference keeps the sub-mesh's own material alive while the copy stands in its place.
    SmartReference<MaterialResource> own = item->material;
    // Copies are made per sub-mesh: two sub-meshes sharing a material get two copies. One without
    // a material gets none and stays as it is.
    SmartReference<MaterialResource> copy = own ? editedMaterialCopy(*own) : SmartReference<MaterialResource>();
    if (own && !copy) {
      // Sub-meshes handled earlier in the loop already carry copies, so they get their own
      // materials back and r_saved is empty again when the caller sees the failure.
      restoreMaterials(r_saved);
      return false;
    }
    r_saved.emplace_back(item, own);
    if (copy) item->material = copy;
  }
  return true;
}

void BakerPassLight::restoreMaterials(std::vector<std::pair<SubMeshDrawItem*, SmartReference<MaterialResource>>>& r_saved) {
  // The items are plain pointers, so this must run while the sub-meshes recorded by swapMaterials
  // still exist. Reassigning also lets go of the edited copies.
  for (auto& [item, own] : r_saved) item->material = own;
  r_saved.clear();
}

bool BakerPassLight::buildLightingScene(RaycastCallContext& r_call, bool p_ignoreGroups, bool p_number) {
  const BakeContext& context = *r_call.context;
  bool built = false;
  // A group excluded from ignoring groups takes the other branch and is lit by its own sources
  // alone, even when the pass ignores groups.
  if (p_ignoreGroups && !r_call.group->excludeWhenIgnoringGroups) {
    std::vector<TraceableMesh*> meshes;
    for (uint32_t g = 0; g < context.groupCount; ++g) {
      if (context.groups[g].excludeWhenIgnoringGroups) continue;
      for (const SmartReference<MeshSceneObject>& source : context.groups[g].sourceMeshes)
        if (source) meshes.push_back(static_cast<TraceableMesh*>(source.get()));
    }
    built = r_call.traceScene && r_call.traceScene->prepareBakeScene(meshes, context.useTransforms);
    if (!built && r_call.traceScene) r_call.traceScene->invalidate();
  } else {
    built = BakerPassRaycast::buildIntersectionScene(r_call);
  }
  if (!built) {
    logError("BakerPassLight scene build failed");
    return false;
  }
  // Only the build before the intersection numbers the sub-meshes. The rebuild before lighting
  // passes false, since the recorded hits already carry the earlier numbers; both builds list the
  // meshes in the same order.
  if (p_number) {
    lightingSceneIndex.clear();
    uint32_t number = 0;
    for (SubMeshDrawItem* item : sceneItems(*r_call.traceScene)) lightingSceneIndex[item] = number++;
  }
  return true;
}

bool BakerPassLight::buildIntersectionScene(RaycastCallContext& r_call) {
  // Built first only to take the numbers. The base's build below then refills the same trace
  // scene, so in the opposite order the group's rays would meet the sources of all the groups.
  buildLightingScene(r_call, ignoreGroups, true);
  // The primary intersection: the group's own sources.
  return BakerPassRaycast::buildIntersectionScene(r_call);
}

void BakerPassLight::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeLight", {}});
}

namespace {

// Groups failing this test are passed over when looking for a neighbour, so an empty group between
// two others does not split their accumulation.
bool bakes(const BakeGroupInput& p_group) { return !p_group.sourceMeshes.empty() && !p_group.destinationSubMeshes.empty(); }

}  // namespace

// For groups A, B, X, C with X excluded, only B continues an accumulation, and B, X and C each end
// one: A and B are lit together after B, X and C each alone.
bool BakerPassLight::continuesAccumulation(const BakeGroupInput* p_groups, uint32_t p_count, uint32_t p_index,
                                           bool p_ignoreGroups) {
  if (!p_ignoreGroups || p_index >= p_count || p_groups[p_index].excludeWhenIgnoringGroups) return false;
  // Visits p_index - 1 down to 0 and decides at the nearest group that bakes; for index 0 the body
  // never runs.
  for (uint32_t g = p_index; g-- > 0;)
    if (bakes(p_groups[g])) return !p_groups[g].excludeWhenIgnoringGroups;
  return false;
}

bool BakerPassLight::endsAccumulation(const BakeGroupInput* p_groups, uint32_t p_count, uint32_t p_index,
                                      bool p_ignoreGroups) {
  if (!p_ignoreGroups || p_index >= p_count || p_groups[p_index].excludeWhenIgnoringGroups) return true;
  for (uint32_t g = p_index + 1; g < p_count; ++g)
    if (bakes(p_groups[g])) return p_groups[g].excludeWhenIgnoringGroups;
  // No later group bakes, so the lighting has to be rendered now.
  return true;
}

void BakerPassLight::setIntersectionParams(RaycastCallContext& r_call) {
  BakeContext& context = *r_call.context;
  // 1.
  if (!m_sceneRender) {
    // Created once per bake, at the first group, and kept so that later groups can add to the same
    // accumulation.
    m_denoiser = createDenoiseBackend(0);
    m_sceneRender = new SceneRender(1);
    if (context.traceBackend) m_sceneRender->setTraceBackend(SmartReference<TraceBackend>(context.traceBackend));
    m_sceneRender->setDenoiseBackend(m_denoiser);
    m_postRender = new PostRender();
    // A colour blends as source x alpha + target x (1 - alpha). A texel with alpha 0 therefore
    // keeps what an earlier accumulation wrote, which lets several of them share one map.
    cpr::BlendStateDesc blend;
    blend.blendEnable = 1;
    blend.srcColor = blend.srcAlpha = cpr::BLEND_SRC_ALPHA;
    blend.dstColor = blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
    m_blendState.create(blend);
  }
  // 2. The render covers the output rectangle (the tile being baked).
  const cpr::Rect& rect = cpr::Render::getOutputRect();
  // At least 1 x 1, so that an empty output rectangle does not ask for a backing of size zero.
  const uint32_t width = uint32_t(std::max(rect.width, 1)), height = uint32_t(std::max(rect.height, 1));
  const bool made = m_sceneRender->prepareFrameBacking(width, height, true, lightMode == 3 ? 2u : 1u, false);
  // The pointers are taken again when the backing was made anew, or when there is no valid output,
  // as after finishBake has set them to null.
  if (made || !m_renderOutput.valid()) {
    for (int i = 0; i < 3; ++i) m_hitBuffers[i] = &m_sceneRender->bakePrimaryHits[i];
  }
  // The bake output with the three hit buffers (a new description each group: the raycast
  // base's depth and stencil come with it).
  cpr::OutputDesc desc = context.output->getDesc();
  desc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = &r_call.storage->depth;
  for (int i = 0; i < 3; ++i) desc.loadStore[i].buffer = m_hitBuffers[i];
  m_renderOutput.destroy();
  if (!m_renderOutput.create(desc)) logError("BakerPassLight: the render output could not be made");
  // Kept for renderLighting, which must render at the same size as the hits were recorded.
  m_width = width;
  m_height = height;
  // 3.
  cpr::Render::setOutput(&m_renderOutput);
  cpr::Render::setViewport({0, 0, int32_t(width), int32_t(height)});
  cpr::Render::setScissor({0, 0, int32_t(width), int32_t(height)});
  // 4.
  if (!continuesAccumulation(context.groups, context.groupCount, r_call.groupIndex, ignoreGroups)) {
    // A new accumulation starts from cleared hits and sample 0. A continuing group skips both, or
    // the hits of the groups before it would be lost.
    cpr::Render::clear(cpr::Render::CLEAR_LOAD_STORE0, 0, 0, 0, 0, 1.0f, 0);
    m_sceneRender->sampleIndex = 0;
  }
  // 5.
  // One number per sub-mesh the intersection step draws (it skips instances without a mesh
  // buffer), in its order.
  std::vector<SubMeshDrawItem*> drawn, items;
  for (size_t i = 0; r_call.traceScene && i < r_call.traceScene->instanceCount(); ++i) {
    items.clear();
    r_call.traceScene->instanceItems(i, items);
    // The filter has to match the intersection step exactly, because the translation is read by
    // position and one extra entry would shift the ones after it.
    if (items.empty() || !items[0]->drawRecord || !items[0]->drawRecord->meshBuffer) continue;
    drawn.insert(drawn.end(), items.begin(), items.end());
  }
  // With instances of 2, 1 and 1 sub-meshes, the second lacking a mesh buffer, the lighting scene
  // counts 0 to 3 while the drawn ones translate to 0, 1, 3.
  std::vector<uint32_t> numbers = translateSourceItems(drawn);
  // One entry stands in for an empty list, so the buffer never has size zero.
  if (numbers.empty()) numbers.push_back(0);
  cpr::BufferDesc buffer;
  buffer.size = numbers.size() * 4;
  buffer.shaderStride = 4;
  buffer.type = cpr::BUFFER_SHADER;
  buffer.data = numbers.data();
  m_indexTranslation.destroy();
  m_indexTranslation.create(buffer);
  // 6.
  cpr::Render::setInt("uRTBufferStride", int32_t(width * height));
  cpr::Render::setInt("uRTBufferWidth", int32_t(width));
  cpr::Render::setBuffer("uIndexTranslationBuffer", &m_indexTranslation);
}

std::vector<uint32_t> BakerPassLight::translateSourceItems(const std::vector<SubMeshDrawItem*>& p_items) const {
  std::vector<uint32_t> numbers;
  numbers.reserve(p_items.size());
  for (const SubMeshDrawItem* item : p_items) {
    // Looked up by address, so the primary scene and the lighting scene must hand out the same
    // sub-mesh objects.
    const auto found = lightingSceneIndex.find(item);
    if (found != lightingSceneIndex.end()) {
      numbers.push_back(found->second);
      continue;
    }
    logError("no object id translation found for %p", static_cast<const void*>(item));
    // No other sub-mesh's number: the stored number + 1 wraps to 0, "no hit".
    numbers.push_back(0xFFFFFFFFu);
  }
  return numbers;
}

void BakerPassLight::endIntersection(RaycastCallContext& r_call) {
  const BakeContext& context = *r_call.context;
  // Until the last group of the accumulation the hits only gather in the buffers, and nothing is
  // lit.
  if (!endsAccumulation(context.groups, context.groupCount, r_call.groupIndex, ignoreGroups)) return;
  // The trace scene still holds only this group's sources, so the shared scene is rebuilt before
  // lighting. Without ignoreGroups it is already the right one.
  if (ignoreGroups && !buildLightingScene(r_call, true, false)) {
    // setIntersectionParams left m_renderOutput bound, so the bake's own output is put back.
    cpr::Render::setOutput(r_call.context->output);
    return;
  }
  renderLighting(r_call);
}

void BakerPassLight::renderLighting(RaycastCallContext& r_call) {
  BakeContext& context = *r_call.context;
  // 1.
  cpr::Output* remembered = context.output;
  Scene* scene = context.scene;
  if (!scene || !m_sceneRender || !r_call.traceScene || !m_renderOutput.valid()) return;
  // 2.
  const SceneRenderOptions options = renderOptions(m_width, m_height, context.sampleLevel);
  const uint32_t frames = options.accumulationCount;
  // 3.
  std::vector<std::pair<SubMeshDrawItem*, SmartReference<MaterialResource>>> saved;
  if (!swapMaterials(*r_call.traceScene, saved)) {
    logError("BakerPassLight: the edited material copies could not be made");
    // Makes bake() return false although the raycast itself went through.
    m_failed = true;
    cpr::Render::setOutput(remembered);
    return;
  }
  // 4.
  std::vector<uint64_t> fences;
  for (uint32_t k = 0; k < frames; ++k) {
    // Keeps at most two frames queued on the GPU: before frame 2 is rendered, the fence of frame 0
    // is awaited.
    while (fences.size() >= 2) {
      cpr::Render::waitForFenceValue(fences.front());
      fences.erase(fences.begin());
    }
    m_sceneRender->renderFrame(options, *scene);
    fences.push_back(cpr::Render::flush());
    // 256 frames report at 0, 16, 32 and so on to 240, and at 255. Cancelling is noticed only at
    // these frames.
    if (k % 16 == 0 || k + 1 == frames) {
      // How far the tile is; the run's cancel request or the pass's window's Cancel.
      context.showTileProgress(r_call.groupIndex, float(k + 1) / float(frames));
      if (context.cancelAsked()) {
        context.cancelled = true;
        // Leaves only the loop: the materials are still restored and the frames gathered so far
        // still go into the output.
        break;
      }
    }
  }
  // 5.
  restoreMaterials(saved);
  // 6.
  cpr::Render::setOutput(remembered);
  cpr::Render::setViewport({0, 0, int32_t(m_width), int32_t(m_height)});
  // The blend set up in setIntersectionParams applies to this draw alone; the pop below must match
  // it.
  cpr::Render::pushBlendState(&m_blendState);
  PostRenderParams params;
  params.input = &m_sceneRender->frameBacking.mainColor;
  params.output = remembered;
  params.rect[2] = m_width;
  params.rect[3] = m_height;
  PostEffect effect;
  // The exposure travels in the fourth brightness component.
  effect.brightness[3] = exposure;
  m_postRender->render(params, effect);
  cpr::Render::popBlendState();
  cpr::Render::setOutput(remembered);
}

void BakerPassLight::finishOutput(BakeContext& r_context) {
  // Moved into a local, so the denoiser is released on every way out, including the early returns.
  std::shared_ptr<DenoiseBackend> denoiser = std::move(m_denoiser);
  m_denoiser.reset();
  // Written as a negated comparison so that a NaN strength also skips the denoise.
  if (!(denoiseStrength > 0.0f) || !denoiser || !r_context.output) return;
  cpr::Texture* target = const_cast<cpr::Texture*>(r_context.output->getDesc().render[0].texture);
  if (!target) return;
  const cpr::TextureDesc& desc = target->getDesc();
  ImageDesc imageDesc;
  imageDesc.width = desc.width;
  imageDesc.height = desc.height;
  imageDesc.format = desc.format;
  ImageHandle image = createImage(imageDesc);
  cpr::Render::setOutput(r_context.output);
  // When the read back fails the map simply stays as rendered, without denoising.
  if (!image || !image->isAllocated() ||
      !cpr::Render::copyOutputToMemory(image->level(0, 0).data,
                                       cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0)) {
    logError("BakerPassLight: the map could not be read back for denoising");
    return;
  }
  ImageHandle linear = convertImageFormat(image, cpr::RGBA_FLOAT32);
  // Full strength is passed as -1 and anything below it unchanged: 1.0 goes in as -1.0, 0.5 as
  // 0.5.
  ImageHandle denoised = linear ? denoiser->denoiseImage(linear, denoiseStrength >= 1.0f ? -1.0f : denoiseStrength, true)
                                : ImageHandle();
  // Converted back to the texture's own format, because the rows are copied into it byte for byte.
  // A null from an earlier step carries through to the check below.
  ImageHandle result = denoised ? convertImageFormat(denoised, desc.format) : ImageHandle();
  if (!result) {
    logError("BakerPassLight: the map could not be denoised");
    return;
  }
  cpr::TextureMapping mapping = target->map(cpr::BUFFER_MAP_WRITE, 0, 0);
  if (!mapping.data) return;
  const ImageLevel& level = result->level(0, 0);
  const size_t rowBytes = size_t(level.byteSize / std::max<uint32_t>(level.height, 1));
  // Rows are written in reverse: for a height of 4, image row 0 lands in texture row 3. The
  // shorter of the two row sizes is copied, since the mapped pitch may differ from the image's.
  for (uint32_t y = 0; y < desc.height; ++y)
    std::memcpy(static_cast<uint8_t*>(mapping.data) + size_t(desc.height - 1 - y) * mapping.rowPitch,
                level.data + size_t(y) * rowBytes, std::min<size_t>(rowBytes, mapping.rowPitch));
  target->unmap(0, 0);
}

}  // namespace orvo
