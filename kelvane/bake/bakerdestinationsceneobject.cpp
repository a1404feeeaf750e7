/*
 * Keeps a bake destination's painted offset and skew maps, one pair per texture set, and turns
 * them with the cage offsets and sub-meshes into bake input. syncTextureSets ties the sets to the
 * materials below the object, and gatherBakeInput then picks for each sub-mesh the maps of its
 * material's set. Map images live in memory and are the source for lazily made textures, so code
 * that replaces an image must also drop the cached texture. write stores the settings block first
 * and the maps after it as DDS data blocks, and read follows the same names, then reopens the
 * painting tool from the stored open flags. Materials are stored by name only, so sets that were
 * read need a sync before they match by material.
 */
#include "bake/bakerdestinationsceneobject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "bake/bakerpaintwindow.h"
#include "bake/bakersceneobject.h"
#include "bake/bakersourcesceneobject.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "image/imageops.h"
#include "imagefile/ddsfile.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"
#include "scene/objectpanelbuilders.h"
#include "scene/submeshsceneobject.h"
#include "scene/vptool.h"

namespace orvo {

namespace {

// The array reference of five chars admits only four-letter literals, so a code of another length
// does not compile.
bool isType(const SceneObject* p_object, const char (&p_code)[5]) { return p_object->getTypeCode() == fourCC(p_code); }

// Walks the tree depth first and appends matches in that order, which fixes the sub-mesh order of
// the bake input. Cage children are not entered, so cage geometry never joins the destination's
// own sub-meshes; the test is on children only, so a walk started at a cage still works.
void collectOfType(SceneObject* p_object, std::vector<SmartReference<SceneObject>>& r_list, bool p_includeHidden,
                   uint32_t p_code) {
  // Returning here drops the whole subtree, not just this object.
  if (!p_includeHidden && p_object->isEffectivelyHidden()) return;
  // The start object itself can match, but an object without a parent is never listed.
  if (p_object->getTypeCode() == p_code && p_object->getParent()) r_list.emplace_back(p_object);
  for (const SmartReference<SceneObject>& child : p_object->getChildren())
    if (!isType(child.get(), "BKCO")) collectOfType(child.get(), r_list, p_includeHidden, p_code);
}

// Unlike collectOfType this enters hidden objects and cages too. Each material is listed once, in
// the order it is first met, and sub-meshes without a material add nothing.
void collectAllSubMeshMaterials(SceneObject* p_object, std::vector<SmartReference<MaterialResource>>& r_list) {
  if (isType(p_object, "SMHO")) {
    SmartReference<MaterialResource> material = static_cast<SubMeshSceneObject*>(p_object)->getMaterial();
    if (material && std::find(r_list.begin(), r_list.end(), material) == r_list.end()) r_list.push_back(material);
  }
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) collectAllSubMeshMaterials(child.get(), r_list);
}

static_assert(kBakerMaxStoredMapSets == kBakerMaxTextureSets, "a destination stores the maps of every set the baker stores");

// The name of set p_index's field or map block: the long stem for the first sets, the short one
// after them (see kBakerLongNamedMapSets).
std::string setTag(const char* p_stem, const char* p_shortStem, size_t p_index) {
  // With the stems "mkname" and "mkn", set 0 gives "mkname0" as long as it is below the limit, and
  // a set i at or past the limit gives "mkn" followed by i. write and read must pass the same stem
  // pairs, or stored maps are not found again.
  return (p_index < kBakerLongNamedMapSets ? p_stem : p_shortStem) + std::to_string(p_index);
}

// A null material and a material without a name both give the empty string, since std::string
// cannot be built from a null pointer.
std::string materialName(const MaterialResource* p_material) {
  return p_material && p_material->name() ? p_material->name() : std::string();
}

// The DDS file is built in memory first because the data block is written from one buffer of known
// size. When encoding fails, no block is written and the caller's result turns false.
bool writeMapBlock(Serializer& p_serializer, const std::string& p_name, const ImageHandle& p_image) {
  MemoryWriteStream dds(600 * 1024, 64 * 1024);
  if (!writeDDS(p_image, dds)) {
    logError("Cannot store the painted map %s.", p_name.c_str());
    return false;
  }
  return Serializer::writeDataBlock(p_serializer, p_name.c_str(), dds.data(), uint32_t(dds.size()));
}

// The image of a data block holding a DDS file; empty when the block is missing or broken.
ImageHandle readMapBlock(Serializer& p_serializer, const std::string& p_name) {
  const bool rewind = p_serializer.rewindOnMiss;
  // The flag belongs to the shared serializer, so it is changed only while the reader looks for
  // the block and is put back right after, whether or not the block was found.
  p_serializer.rewindOnMiss = true;
  Serializer::DataBlockReader reader(p_name.c_str(), p_serializer);
  p_serializer.rewindOnMiss = rewind;
  if (!reader.found()) return ImageHandle();
  std::vector<char> bytes(reader.payloadSize());
  // A short read counts as a broken block. The size check also keeps an empty payload from being
  // read through a vector without storage.
  if (!bytes.empty() && p_serializer.stream->read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
    return ImageHandle();
  MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
  ImageHandle image = readDDS(stream);
  if (!hasLevels(image)) return ImageHandle();
  const ImageDesc& desc = image->desc();
  if (desc.format == cpr::R16 && desc.depth == 1 && desc.layers == 1 && desc.mipCount == 1) return image;
  // Painting and baking take one 16-bit channel in one level: convert whatever else was stored.
  logWarning("The painted map %s is not a 16-bit one-channel image; it was converted to one.", p_name.c_str());
  // Only level 0 of layer 0 is carried over, in the stored format; further mips, layers and depth
  // slices are dropped before the format is converted.
  ImageDesc single;
  single.width = desc.width;
  single.height = desc.height;
  single.format = desc.format;
  ImageHandle first = createImage(single);
  if (!hasLevels(first)) return ImageHandle();
  const ImageLevel& from = image->level(0, 0);
  ImageLevel& to = first->level(0, 0);
  // Bounded by the smaller of the two levels, so a volume's larger level cannot write past the new
  // image.
  std::memcpy(to.data, from.data, size_t(std::min(from.byteSize, to.byteSize)));
  // An image already in R16 got here because of its extra mips, layers or depth, so the trimmed
  // copy is enough.
  ImageHandle converted = desc.format == cpr::R16 ? first : convertImageFormat(first, cpr::R16);
  if (!hasLevels(converted)) logError("The painted map %s cannot be converted; it is left out.", p_name.c_str());
  return hasLevels(converted) ? converted : ImageHandle();
}

}  // namespace

void collectMeshObjects(SceneObject* p_root, std::vector<SmartReference<SceneObject>>& r_list, bool p_includeHidden) {
  collectOfType(p_root, r_list, p_includeHidden, fourCC("MSHO"));
}

void collectSubMeshes(SceneObject* p_root, std::vector<SmartReference<SceneObject>>& r_list, bool p_includeHidden) {
  collectOfType(p_root, r_list, p_includeHidden, fourCC("SMHO"));
}

// Stops descending at the first object of type p_code on each branch and takes every material
// below it. If the root already has that type, as when a destination passes itself, its whole
// subtree is used.
void collectSourceMaterials(SceneObject* p_root, std::vector<SmartReference<MaterialResource>>& r_list,
                            uint32_t p_code) {
  if (p_root->getTypeCode() == p_code) {
    collectAllSubMeshMaterials(p_root, r_list);
    return;
  }
  for (const SmartReference<SceneObject>& child : p_root->getChildren())
    collectSourceMaterials(child.get(), r_list, p_code);
}

// The result can be an image without levels when memory runs out, so callers test it with
// hasLevels.
ImageHandle makeBakerPaintMap(uint8_t p_fill) {
  ImageDesc desc;
  desc.width = desc.height = kBakerPaintMapSize;
  desc.format = cpr::R16;
  ImageHandle image = createImage(desc);
  if (hasLevels(image)) {
    ImageLevel& level = image->level(0, 0);
    // memset sets both bytes of each 16-bit texel to the same value, so a fill of 0x80 gives
    // 0x8080, which is 32896 of 65535 or about 0.502.
    std::memset(level.data, p_fill, size_t(level.byteSize));
  }
  return image;
}

BakerDestinationSceneObject::~BakerDestinationSceneObject() {
  // The handle is reference counted and may outlive this object; its holders see a null
  // destination from here on.
  if (m_handle) m_handle->destination = nullptr;
  // The editor holds this destination's maps and paint cursor: empty it first.
  if (isOffsetBeingEdited() || isSkewBeingEdited()) getBakerPaintWindow()->clear();
}

// The marker belongs to the previous placement and must be cleared first, or buildPanel would look
// for it in the new panel, miss it and build nothing.
void BakerDestinationSceneObject::placeGUIDrawer(AutoWindow& r_panel) {
  panelWindow = &r_panel;
  panelMarker = nullptr;
  buildPanel();
}

// Also called after each cage change to refresh the panel. It does nothing until placeGUIDrawer
// has supplied a panel, or when no builder is registered for this type code.
void BakerDestinationSceneObject::buildPanel() {
  if (!panelWindow) return;
  // Built before (a marker set) and the panel moved on to another object since: leave it.
  if (panelMarker &&
      std::find(panelWindow->items.begin(), panelWindow->items.end(), panelMarker) == panelWindow->items.end())
    return;
  if (const ObjectPanelBuilder* builder = findObjectPanelBuilder(getTypeCode())) (*builder)(*this, *panelWindow);
}

// Made on first request and then shared, so all holders see the same destination pointer, which
// the destructor clears.
SmartReference<BakerDestinationHandle> BakerDestinationSceneObject::handle() {
  if (!m_handle) {
    m_handle = new BakerDestinationHandle();
    m_handle->destination = this;
  }
  return m_handle;
}

// The cage offsets are lengths and scale with the geometry. A negative offset, which
// effectiveOffsets takes as unset, stays negative under a positive factor.
void BakerDestinationSceneObject::applyScale(float p_factor, bool p_importedChange) {
  SceneObject::applyScale(p_factor, p_importedChange);
  minOffset *= p_factor;
  maxOffset *= p_factor;
}

namespace {
// Null until setBakerCageToolMaker is called; addViewportTools then falls back to the first tool
// it was given.
BakerCageToolMaker s_cageToolMaker = nullptr;
}  // namespace

void setBakerCageToolMaker(BakerCageToolMaker p_make) { s_cageToolMaker = p_make; }

void BakerDestinationSceneObject::addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) {
  // The cage offset and skew painting tools (without their maker, the first tool), then the area
  // selections in their fixed order. The tool factory is the viewport library's, beside this
  // one, so the area tools are taken from the list handed in.
  std::vector<SmartReference<VPTool>> given = r_tools;
  // r_tools is cleared here, which is why the list was copied first: the area tools are picked
  // from that copy below.
  if (s_cageToolMaker) {
    r_tools.clear();
    for (int which : {0, 1})
      if (VPTool* tool = s_cageToolMaker(which)) r_tools.emplace_back(tool);
  } else if (r_tools.size() > 1) {
    r_tools.resize(1);
  }
  // The outer loop over codes sets the order, whatever order the tools came in, and the break
  // takes at most one tool per code. The search starts at 1, so the first given tool is never
  // taken as an area tool.
  for (uint32_t code : {VPTOOL_AREA_MARQUEE, VPTOOL_AREA_ELLIPSE, VPTOOL_AREA_LASSO, VPTOOL_AREA_POLY})
    for (size_t i = 1; i < given.size(); ++i)
      if (given[i]->getTypeCode() == code) {
        r_tools.push_back(given[i]);
        break;
      }
}

// Brings textureSets in line with the baker's mode and the materials now in use, keeping painted
// maps where a set can be matched. Without a baker above it the object keeps its sets unchanged.
void BakerDestinationSceneObject::syncTextureSets() {
  BakerSceneObject* baker = findBaker(this);
  if (!baker) return;
  if (!baker->multipleTextureSets) {
    // Single-set mode uses set 0 for all sub-meshes. Set 0 keeps its maps, sets after it are
    // dropped, and an empty list gains one blank set.
    textureSets.resize(1);
    return;
  }
  std::vector<SmartReference<MaterialResource>> materials;
  collectSourceMaterials(this, materials, fourCC("BKDO"));
  // Count, order, material and name must all agree. A renamed or reordered material therefore
  // rebuilds the list, while an unchanged scene leaves sets and cached textures alone.
  bool same = materials.size() == textureSets.size();
  for (size_t i = 0; same && i < materials.size(); ++i)
    same = textureSets[i].material == materials[i] && textureSets[i].name == materialName(materials[i].get());
  if (same) return;
  std::vector<BakerTextureSetMaps> old;
  old.swap(textureSets);
  for (const SmartReference<MaterialResource>& material : materials) {
    const std::string name = materialName(material.get());
    // The name covers sets that were just read, which have a name but no material yet; the
    // material covers one that was renamed since. Old sets that no material matches are dropped
    // with their maps.
    auto match = std::find_if(old.begin(), old.end(), [&](const BakerTextureSetMaps& s) {
      return s.material == material || s.name == name;
    });
    BakerTextureSetMaps set = match != old.end() ? *match : BakerTextureSetMaps();
    set.name = name;
    set.material = material;
    textureSets.push_back(std::move(set));
  }
}

namespace {

// Makes the texture on first use and caches it in the set. The cache is returned without looking
// at the image again, so whoever replaces the image has to null the texture, as read does.
SmartReference<TextureResource> textureOf(SmartReference<TextureResource>& r_cache,
                                          const SmartReference<BakerPaintImageRef>& p_image) {
  if (r_cache) return r_cache;
  if (!p_image || !hasLevels(p_image->image)) return nullptr;
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_image->image->width());
  desc.height = uint16_t(p_image->image->height());
  desc.format = uint8_t(p_image->image->format());
  // The same texture is handed to the map editor as its paint entry, so it must be able to be
  // drawn into.
  desc.renderTarget = 1;
  r_cache = createTextureResource(desc, p_image->image, 0);
  return r_cache;
}

}  // namespace

SmartReference<TextureResource> BakerDestinationSceneObject::getOffsetTexture(uint32_t p_set) {
  if (p_set >= textureSets.size()) return nullptr;
  return textureOf(textureSets[p_set].offsetTexture, textureSets[p_set].offsetImage);
}

SmartReference<TextureResource> BakerDestinationSceneObject::getSkewTexture(uint32_t p_set) {
  if (p_set >= textureSets.size()) return nullptr;
  return textureOf(textureSets[p_set].skewTexture, textureSets[p_set].skewImage);
}

// Two non-negative offsets are returned as they are. Otherwise a negative minimum becomes 0 and a
// negative maximum is derived from the size of the bounds, while an offset that is set keeps its
// value.
void BakerDestinationSceneObject::effectiveOffsets(float& r_min, float& r_max) {
  // A non-finite offset would put every ray's origin at infinity or NaN, so that nothing is hit
  // and the maps come out empty: it is taken as unset (found from the destination's size).
  float minimum = minOffset, maximum = maxOffset;
  // The loop works on local copies, so the stored settings keep the value that was entered.
  for (float* offset : {&minimum, &maximum}) {
    if (std::isfinite(*offset)) continue;
    logWarning("baker setting %s of %s is not a finite number; the offset is found from its size",
               offset == &minimum ? "bakoffmn" : "bakeoff", name.c_str());
    *offset = kUnsetOffset;
  }
  // Set before the early returns below, so that a destination without usable bounds still yields
  // defined values; these can be negative.
  r_min = minimum;
  r_max = maximum;
  if (minimum >= 0.0f && maximum >= 0.0f) return;
  Bounds box;
  // An inverted box: the first real bounds replace both corners, and if nothing is added the
  // minimum stays above the maximum, which the test after the loop detects.
  box.minimum = {FLT_MAX, FLT_MAX, FLT_MAX};
  box.maximum = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  Bounds own;
  if (getBounds(own)) {
    box.minimum = {std::min(box.minimum.x, own.minimum.x), std::min(box.minimum.y, own.minimum.y),
                   std::min(box.minimum.z, own.minimum.z)};
    box.maximum = {std::max(box.maximum.x, own.maximum.x), std::max(box.maximum.y, own.maximum.y),
                   std::max(box.maximum.z, own.maximum.z)};
  }
  for (const SmartReference<SceneObject>& child : children) child->accumulateBounds(box, false, true);
  if (box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z) return;
  const float h = 0.5f * std::max({box.maximum.x - box.minimum.x, box.maximum.y - box.minimum.y,
                                   box.maximum.z - box.minimum.z});
  // Written as a negated comparison so that NaN is turned away along with zero; with h at 0 the
  // halving loop below would run until l underflows.
  if (!(h > 0.0f)) return;
  // The two loops find the smallest power of two not below h. For a largest extent of 6, h is 3, l
  // goes 1, 2, 4, and the maximum offset becomes 4 / 32 = 0.125; for h = 0.3, l halves to 0.25 and
  // doubles back to 0.5.
  float l = 1.0f;
  while (h < l) l *= 0.5f;
  while (h > l) l *= 2.0f;
  r_min = std::max(minimum, 0.0f);
  r_max = maximum < 0.0f ? l / 32.0f : maximum;
}

// Looks at direct children only and returns the first cage, or null when the destination has none.
SmartReference<SceneObject> BakerDestinationSceneObject::findCage() const {
  for (const SmartReference<SceneObject>& child : children)
    if (isType(child.get(), "BKCO")) return child;
  return nullptr;
}

// Without a cage the object is not attached and the panel stays as it is, so useCustomCage has to
// come first.
void BakerDestinationSceneObject::addCageMesh(SmartReference<SceneObject> p_object) {
  SmartReference<SceneObject> cage = findCage();
  if (!cage) return;
  cage->addChild(p_object, true);
  buildPanel();
}

void BakerDestinationSceneObject::useCustomCage() {
  SmartReference<SceneObject> cage(new BakerDestinationCageSceneObject(scene));
  cage->name = "Cage";
  cage->setHidden(true, true);
  addChild(cage, false);
  buildPanel();
}

void BakerDestinationSceneObject::removeCustomCage() {
  // The local reference keeps the cage alive until removeChild has returned.
  if (SmartReference<SceneObject> cage = findCage()) removeChild(cage.get());
  buildPanel();
}

// Appends to r_input, which may already hold sub-meshes of other destinations; only entries from
// first onwards are given maps here.
void BakerDestinationSceneObject::gatherBakeInput(BakeGroupInput& r_input, bool p_includeHidden) {
  std::vector<SmartReference<SceneObject>> subs;
  collectSubMeshes(this, subs, p_includeHidden);
  const size_t first = r_input.destinationSubMeshes.size();
  for (const SmartReference<SceneObject>& sub : subs)
    r_input.destinationSubMeshes.emplace_back(static_cast<SubMeshSceneObject*>(sub.get()));
  effectiveOffsets(r_input.minOffset, r_input.maxOffset);
  BakerSceneObject* baker = findBaker(this);
  if (!baker) return;
  // Sets read from a scene file or an undo snapshot know their material by name only: they are
  // matched to the materials here, so that their painted maps take part in the bake.
  if (baker->multipleTextureSets) syncTextureSets();
  // Both texture lists run parallel to destinationSubMeshes. An entry left null means that the
  // sub-mesh has no painted map.
  r_input.offsetTextures.resize(r_input.destinationSubMeshes.size());
  r_input.skewTextures.resize(r_input.destinationSubMeshes.size());
  for (size_t c = first; c < r_input.destinationSubMeshes.size(); ++c) {
    // -1 stands for no set: the sub-mesh's material matched none, or there are no sets, and its
    // map entries are then left alone.
    int64_t set = -1;
    if (baker->multipleTextureSets) {
      const SmartReference<MaterialResource> material = r_input.destinationSubMeshes[c]->getMaterial();
      for (size_t i = 0; i < textureSets.size() && set < 0; ++i)
        if (textureSets[i].material == material) set = int64_t(i);
    } else if (!textureSets.empty()) {
      set = 0;
    }
    if (set < 0) continue;
    r_input.offsetTextures[c] = getOffsetTexture(uint32_t(set));
    r_input.skewTextures[c] = getSkewTexture(uint32_t(set));
  }
}

// ---- File block ----

bool BakerDestinationSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  const bool undo = p_serializer.context == STREAM_UNDO_SNAPSHOT;
  // The open flags are stored below, so they are first refreshed from the editor window. An undo
  // snapshot stores them as false and needs no refresh.
  if (!undo) updateOpenFlags();
  size_t count = textureSets.size();
  if (count > kBakerMaxStoredMapSets) {
    logWarning("Destination \"%s\" has %zu texture sets; the painted maps of sets %u and later are not stored.",
               name.c_str(), count, kBakerMaxStoredMapSets);
    count = kBakerMaxStoredMapSets;
  }
  Serializer::WriteBlock block("DBakeSO", p_serializer);
  block.addBool("exwig", excludeWhenIgnoringGroups);
  block.addFloat("cageA", cageOpacity);
  block.addFloat("bakoffmn", minOffset);
  block.addFloat("bakeoff", maxOffset);
  block.addI32("autobake", autoBakeMode);
  if (!undo) {
    block.addBool("visoff", showOffset);
    block.addBool("visdir", showSkew);
  }
  block.addString("extmesh", externalMeshPath);
  block.addU32("maskcoun", uint32_t(count));
  for (size_t i = 0; i < count; ++i) {
    const BakerTextureSetMaps& set = textureSets[i];
    block.addString(setTag("mkname", "mkn", i).c_str(), set.name);
    // A snapshot announces both maps for each set because a missing one is written as a fill map
    // further down. Undoing the first stroke thus brings back an unpainted map.
    block.addBool(setTag("offmsk", "ofm", i).c_str(), undo || set.offsetImage);
    block.addBool(setTag("dirmsk", "dim", i).c_str(), undo || set.skewImage);
    block.addBool(setTag("offmkE", "ofE", i).c_str(), !undo && set.offsetImage && set.offsetOpen);
    block.addBool(setTag("dirmkE", "diE", i).c_str(), !undo && set.skewImage && set.skewOpen);
  }
  // finish is called before ok is tested, so the block is closed even after an earlier failure;
  // the map writes below are ordered the same way, so one failure does not skip the rest.
  ok = block.finish() && ok;
  for (size_t i = 0; i < count; ++i) {
    const BakerTextureSetMaps& set = textureSets[i];
    ImageHandle offset = set.offsetImage ? set.offsetImage->image : ImageHandle();
    if (!hasLevels(offset) && undo) offset = makeBakerPaintMap(kBakerOffsetFillByte);
    if (hasLevels(offset)) ok = writeMapBlock(p_serializer, setTag("BDSOom", "BDom", i), offset) && ok;
    ImageHandle skew = set.skewImage ? set.skewImage->image : ImageHandle();
    if (!hasLevels(skew) && undo) skew = makeBakerPaintMap(kBakerSkewFillByte);
    if (hasLevels(skew)) ok = writeMapBlock(p_serializer, setTag("BDSOdm", "BDdm", i), skew) && ok;
  }
  return ok;
}

void BakerDestinationSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  Serializer::ReadBlock block("DBakeSO", p_serializer);
  if (!block.found()) return;
  block.readBlockBool("exwig", &excludeWhenIgnoringGroups);
  block.readBlockFloat("cageA", &cageOpacity);
  block.readBlockFloat("bakoffmn", &minOffset);
  block.readBlockFloat("bakeoff", &maxOffset);
  block.readBlockI32("autobake", &autoBakeMode);
  block.readBlockBool("visoff", &showOffset);
  block.readBlockBool("visdir", &showSkew);
  block.readBlockString("extmesh", &externalMeshPath);
  // A properties read takes the plain settings only and leaves the texture sets and their maps
  // untouched.
  if (p_serializer.context == STREAM_PROPERTIES) return;

  // The old form holds a single set whose map fields have no set number: "offmsk" where the
  // current form writes "offmsk0". Finding any of the four names selects it.
  const bool oldForm = block.findField("offmsk") || block.findField("dirmsk") || block.findField("offmskE") ||
                       block.findField("dirmskE");
  uint32_t count = 1;
  if (!oldForm) {
    count = 0;
    block.readBlockU32("maskcoun", &count);
  }
  // The count comes from the stream, so it is limited before it sizes the array.
  if (count > kBakerMaxStoredMapSets) {
    logWarning("Destination \"%s\" stores %u texture sets; only the first %u are read.", name.c_str(), count,
               kBakerMaxStoredMapSets);
    count = kBakerMaxStoredMapSets;
  }
  textureSets.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    BakerTextureSetMaps& set = textureSets[i];
    block.readBlockString(setTag("mkname", "mkn", i).c_str(), &set.name);
    bool hasOffset = false, hasSkew = false;
    std::string offsetBlock, skewBlock;
    if (oldForm && i == 0) {
      block.readBlockBool("offmsk", &hasOffset);
      block.readBlockBool("dirmsk", &hasSkew);
      block.readBlockBool("offmskE", &set.offsetOpen);
      block.readBlockBool("dirmskE", &set.skewOpen);
      offsetBlock = "BDSO_om";
      skewBlock = "BDSO_dm";
    } else {
      block.readBlockBool(setTag("offmsk", "ofm", i).c_str(), &hasOffset);
      block.readBlockBool(setTag("dirmsk", "dim", i).c_str(), &hasSkew);
      block.readBlockBool(setTag("offmkE", "ofE", i).c_str(), &set.offsetOpen);
      block.readBlockBool(setTag("dirmkE", "diE", i).c_str(), &set.skewOpen);
      offsetBlock = setTag("BDSOom", "BDom", i);
      skewBlock = setTag("BDSOdm", "BDdm", i);
    }
    if (hasOffset) {
      // A new reference object is made instead of filling the present one, so an editor still
      // holding the old map is not changed under it. The image is empty when the block is missing
      // or broken, which later users test with hasLevels.
      set.offsetImage = new BakerPaintImageRef();
      set.offsetImage->image = readMapBlock(p_serializer, offsetBlock);
      set.offsetTexture = nullptr;
    }
    if (hasSkew) {
      set.skewImage = new BakerPaintImageRef();
      set.skewImage->image = readMapBlock(p_serializer, skewBlock);
      set.skewTexture = nullptr;
    }
  }
  // Runs last because it needs the open flags of all sets. A tool is requested only when just one
  // kind of map was open, and undo snapshots store these flags as false, so restoring one requests
  // none.
  requestToolFromOpenFlags();
}

}  // namespace orvo
