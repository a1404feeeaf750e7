// The cage estimate: BakerSceneObject::estimateCage bakes the cage-estimate pass for one
// group into a texture of the offset map's size and copies it into the destination's offset
// texture; BakerDestinationSceneObject::estimateOffset (the "Estimate Offset..." action) runs
// it for every texture set, re-bakes, and reads the textures back into the painted maps.
#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "bake/bakegroupinput.h"
#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpassraycast.h"
#include "bake/bakersceneobject.h"
#include "core/cursor.h"
#include "core/log.h"
#include "cpr/render.h"
#include "image/image.h"
#include "image/imageops.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

bool isType(const SceneObject* p_object, const char (&p_code)[5]) {
  return p_object && p_object->getTypeCode() == fourCC(p_code);
}

// Reads colour target 0 of an output over p_texture into p_texels, tightly packed. The read-back
// undoes the back end's row order of rendered targets, so a baked texture arrives bottom row
// first, as images keep their rows.
bool readTexture(cpr::Texture& p_texture, void* p_texels) {
  cpr::OutputDesc desc;
  desc.render[0].texture = &p_texture;
  cpr::Output output;
  if (!output.create(desc)) return false;
  cpr::Render::setOutput(&output);
  const bool ok = cpr::Render::copyOutputToMemory(
      p_texels, cpr::Rect{0, 0, int32_t(p_texture.getDesc().width), int32_t(p_texture.getDesc().height)}, 0);
  cpr::Render::setOutput(nullptr);
  return ok;
}

// onCageEstimated: the first baked texture (16-bit RGBA) into the one-channel offset texture.
void copyEstimate(TextureResource* p_offset, std::vector<cpr::Texture*>& p_textures) {
  cpr::Texture* baked = p_textures.empty() ? nullptr : p_textures[0];
  if (!baked) {
    logError("no texture returned from cage estimation");
    return;
  }
  cpr::Texture& target = p_offset->texture();
  const uint32_t width = target.getDesc().width, height = target.getDesc().height;
  if (baked->getDesc().width != width || baked->getDesc().height != height) {
    logError("no texture returned from cage estimation");
    return;
  }
  // Not a texture-to-texture copy: the baked texture holds its rows in the back end's order of
  // rendered targets, the offset texture in the order of the image it was made from (v up),
  // which is what the bake samples.
  if (target.getDesc().format != cpr::R16) {
    logError("no texture returned from cage estimation");
    return;
  }
  std::vector<uint16_t> rgba(size_t(width) * height * 4);
  if (!readTexture(*baked, rgba.data())) {
    logError("no texture returned from cage estimation");
    return;
  }
  cpr::TextureMapping mapping = target.map(cpr::BUFFER_MAP_WRITE, 0, 0);
  if (!mapping.data) return;
  for (uint32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(mapping.data) + size_t(y) * mapping.rowPitch);
    for (uint32_t x = 0; x < width; ++x) row[x] = rgba[(size_t(y) * width + x) * 4];
  }
  target.unmap(0, 0);
}

}  // namespace

bool BakerSceneObject::estimateCage(TextureResource* p_offset, SceneObject* p_source, SceneObject* p_destination) {
  if (!p_offset || !p_source || !isType(p_destination, "BKDO") || !m_cageEstimate) return false;
  auto* destination = static_cast<BakerDestinationSceneObject*>(p_destination);
  // 1.
  BakeRequest request;
  Scene* scene = getScene();
  request.traceScene = scene ? traceableSceneOf(*scene) : nullptr;
  request.traceBackend = request.traceScene ? request.traceScene->traceBackend() : nullptr;
  request.width = int32_t(p_offset->texture().getDesc().width);
  request.height = int32_t(p_offset->texture().getDesc().height);
  // The map textures are four-channel; the first channel is copied into the offset texture.
  request.pixelFormat = cpr::RGBA16;
  request.sampleLevel = 0;
  request.useTransforms = false;
  request.smoothCage = true;
  request.ignoreBackFaces = false;
  request.tangentOrientation = tangentOrientation;
  request.tangentSpace = 4;
  request.applyTangentSpace = false;
  request.padding = 1;
  request.soften = 0.0f;
  request.writeFiles = true;
  bakeBounds(this, request.boundsMin, request.boundsMax);
  request.mapsBaked = [p_offset](BakerPass*, std::vector<cpr::Texture*>& p_textures) {
    copyEstimate(p_offset, p_textures);
  };
  // 2. The group from the destination and the source; the estimate starts from zero offset.
  BakeGroupInput group;
  destination->gatherBakeInput(group, useHiddenMeshes);
  // With texture sets the offset map is one set's: only that set's sub-meshes are laid on its
  // texels. The sets' layouts may share UV space, and another set's triangles drawn over a texel
  // would give it their ray.
  if (multipleTextureSets) {
    size_t kept = 0;
    for (size_t c = 0; c < group.destinationSubMeshes.size(); ++c) {
      if (c >= group.offsetTextures.size() || group.offsetTextures[c].get() != p_offset) continue;
      group.destinationSubMeshes[kept] = group.destinationSubMeshes[c];
      group.offsetTextures[kept] = group.offsetTextures[c];
      if (c < group.skewTextures.size()) group.skewTextures[kept] = group.skewTextures[c];
      ++kept;
    }
    group.destinationSubMeshes.resize(kept);
    group.offsetTextures.resize(kept);
    if (group.skewTextures.size() > kept) group.skewTextures.resize(kept);
  }
  // A destination that covers no texel of the offset map would leave it white, the largest
  // offset everywhere: such meshes are left out, and with none left the offsets stay as they were.
  // With texture sets the meshes are judged by this set's sub-meshes, and the set is named.
  std::vector<const MeshSceneObject*> withoutUVs;
  if (multipleTextureSets) {
    const bool hadSubMeshes = !group.destinationSubMeshes.empty();
    const uint32_t dropped = dropDestinationsWithoutUVs(group, withoutUVs, nullptr);
    if (hadSubMeshes && group.destinationSubMeshes.empty()) {
      const char* name = "";
      for (const BakerTextureSetMaps& set : destination->textureSets)
        if (set.offsetTexture.get() == p_offset) name = set.name.c_str();
      logError(dropped == kDroppedFlat ? "the texture set %s has only triangles of no area; its offset is not estimated"
               : (dropped & kDroppedOutsideSquare)
                   ? "the texture set %s has no texture coordinates inside the 0 to 1 square; its offset is not "
                     "estimated"
                   : "the texture set %s has no texture coordinates; its offset is not estimated",
               name);
    }
  } else {
    dropDestinationsWithoutUVs(group, withoutUVs, "offset estimate");
  }
  if (group.destinationSubMeshes.empty()) return true;
  std::vector<SmartReference<SceneObject>> sources;
  collectMeshObjects(p_source, sources, useHiddenMeshes);
  for (const SmartReference<SceneObject>& source : sources)
    group.sourceMeshes.push_back(SmartReference<MeshSceneObject>(static_cast<MeshSceneObject*>(source.get())));
  group.cageMeshes.clear();
  cpr::TextureDesc desc;
  SmartReference<TextureResource> black = getTextureResource("data/texture/black.tga", desc, 0, true);
  for (SmartReference<TextureResource>& offset : group.offsetTextures) offset = black;
  // 3. The estimate's own map bakes whatever its flags were set to (the run skips passes
  // without an included and enabled map, which would leave the offsets silently unestimated).
  BakerPass* pass = m_cageEstimate.get();
  std::vector<std::pair<bool, bool>> flags;
  for (BakerOutputMap& map : pass->maps) {
    flags.emplace_back(map.included, map.enabled);
    map.included = map.enabled = true;
  }
  bool failed = false;
  const bool cancelled = runBake(executor(), request, &pass, 1, &group, 1, failed);
  for (size_t i = 0; i < flags.size() && i < pass->maps.size(); ++i)
    std::tie(pass->maps[i].included, pass->maps[i].enabled) = flags[i];
  return !cancelled;
}

void BakerDestinationSceneObject::estimateOffset() {
  // 1. The offset tool, and the offset maps in the map editor (made where missing).
  requestBakerOffsetTool();
  openMapEditor(0);
  // 2.
  BakerSceneObject* baker = findBaker(this);
  SceneObject* source = nullptr;
  if (SceneObject* parent = getParent())
    for (const SmartReference<SceneObject>& sibling : parent->getChildren())
      if (isType(sibling.get(), "BKSO")) {
        source = sibling.get();
        break;
      }
  // 3.
  if (baker && source) {
    CursorScope wait(CURSOR_WAIT);
    for (uint32_t s = 0; s < textureSets.size(); ++s) {
      SmartReference<TextureResource> offset = getOffsetTexture(s);
      if (!baker->estimateCage(offset.get(), source, this)) return;
    }
    BakeOptions options;
    options.writeFiles = false;
    options.quickPreview = true;
    options.interactive = true;
    if (!baker->bake(options)) return;
  }
  // 4. The editor's refresh: the textures read back into the painted maps, which the editor
  // then shows. An offset texture holds its rows as the image it was made from (bottom first),
  // while the read-back turns a rendered target's rows bottom first: on a back end that stores
  // rendered rows top first they come back reversed and are turned back, or the map would be
  // upside down.
  const bool reversed = cpr::Render::getPlatformInfo().flipVertical;
  for (BakerTextureSetMaps& set : textureSets) {
    if (!set.offsetTexture || !set.offsetImage || !hasLevels(set.offsetImage->image)) continue;
    ImageHandle& map = set.offsetImage->image;
    ImageLevel& level = map->level(0, 0);
    const cpr::TextureDesc& desc = set.offsetTexture->texture().getDesc();
    if (desc.width != level.width || desc.height != level.height || desc.format != cpr::R16 || map->levelCount() != 1)
      continue;
    if (readTexture(set.offsetTexture->texture(), level.data) && reversed) flipImageVertical(map);
  }
  if (isOffsetBeingEdited()) openMapEditor(0);
}

}  // namespace orvo
