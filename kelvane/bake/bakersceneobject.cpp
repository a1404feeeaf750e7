/*
 * Keeps a scene's bake setup: it owns the bake passes, lists their output maps, sorts the meshes
 * below it into bake groups and stores all settings. The constructor builds the passes once, and
 * everything else reaches their maps through mapEntries, which holds plain pointers into them.
 * Scene files, pasted properties and presets share one block name and the pair writeMapSettings
 * and readMapSettings. The tree walks tell low-poly, high-poly and cage objects apart by type
 * code. Texture sets follow the destination materials, so syncTextureSets has to run after those
 * materials change.
 */
#include "bake/bakersceneobject.h"

#include "bake/bakeexecutor.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpassao.h"
#include "bake/bakerpasscurvature.h"
#include "bake/bakerpassheightids.h"
#include "bake/bakerpasslight.h"
#include "bake/bakerpassmaterial.h"
#include "bake/bakerpassnormal.h"
#include "bake/bakerpassuv.h"
#include "bake/bakersourcesceneobject.h"
#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/safefilewriter.h"
#include "gui/shell.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "scene/transformsceneobject.h"
#include "scene/vptool.h"

namespace orvo {

namespace {

// The vector takes ownership and the caller gets a plain pointer. That pointer stays valid while
// the vector grows, since only the unique_ptr moves and not the pass.
template <class T>
T* own(std::vector<std::unique_ptr<BakerPass>>& r_owned) {
  T* pass = new T();
  r_owned.emplace_back(pass);
  return pass;
}

// A value read from the file that lies outside its list takes the default, with one warning.
template <class T>
void keepInList(T& r_value, T p_first, T p_last, T p_default, const char* p_tag) {
  // Both bounds are inclusive. For example "osamp" with the value 9, checked against 0 to 3,
  // becomes 1. The warning comes before the assignment because it prints the rejected value.
  if (r_value >= p_first && r_value <= p_last) return;
  logWarning("Baker field \"%s\" holds %lld, outside %lld to %lld; using %lld.", p_tag, (long long)r_value,
             (long long)p_first, (long long)p_last, (long long)p_default);
  r_value = p_default;
}

// The array reference of five chars accepts only literals of four letters plus the terminator, so
// a code of another length does not compile. Callers rely on this test before each static_cast to
// a concrete object class.
bool isType(const SceneObject* p_object, const char (&p_code)[5]) { return p_object->getTypeCode() == fourCC(p_code); }

// The distinct materials of the destinations' sub-meshes below the baker (cages excluded), in
// walk order.
void collectDestinationMaterials(SceneObject* p_root, std::vector<SmartReference<MaterialResource>>& r_list) {
  // A linear search drops duplicates and keeps the order of first appearance, which
  // syncTextureSets compares with the order of the texture sets. Sub-meshes without a material add
  // nothing, and sources are not entered.
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    if (isType(child.get(), "BKDO")) {
      std::vector<SmartReference<SceneObject>> subs;
      collectSubMeshes(child.get(), subs, true);
      for (const SmartReference<SceneObject>& sub : subs) {
        SmartReference<MaterialResource> material = static_cast<SubMeshSceneObject*>(sub.get())->getMaterial();
        if (material && std::find(r_list.begin(), r_list.end(), material) == r_list.end()) r_list.push_back(material);
      }
    } else if (!isType(child.get(), "BKSO")) {
      collectDestinationMaterials(child.get(), r_list);
    }
  }
}

// p_inside is handed down the recursion, so a mesh at any depth below a destination counts, while
// a mesh outside one does not. Subtrees of a source are skipped even when the source sits inside a
// destination.
void collectDestinationMeshes(SceneObject* p_root, std::vector<SmartReference<SceneObject>>& r_list, bool p_inside) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    const bool inside = p_inside || isType(child.get(), "BKDO");
    if (inside && isType(child.get(), "MSHO")) r_list.push_back(child);
    if (!isType(child.get(), "BKSO")) collectDestinationMeshes(child.get(), r_list, inside);
  }
}

// Which side of a bake group a sub-mesh is on: the outermost source or destination above it,
// as the group scan bakes it. A source dragged into a destination holds low-poly meshes (and a
// destination inside a source high-poly ones), so no mesh counts as both: a copy made for the
// high-poly side is never taken for a low-poly material on the next run, which copied it again
// ("_high_high") at every bake.
enum class BakeSide { NONE, SOURCE, DESTINATION };

// The first side found on the way down wins: once p_parent is set it is returned unchanged. With a
// destination above a source above a sub-mesh, the sub-mesh is DESTINATION.
BakeSide sideOf(const SceneObject* p_object, BakeSide p_parent) {
  if (p_parent != BakeSide::NONE) return p_parent;
  if (isType(p_object, "BKSO")) return BakeSide::SOURCE;
  if (isType(p_object, "BKDO")) return BakeSide::DESTINATION;
  return p_parent;
}

// The distinct materials of the sub-meshes of one side, in walk order; cages never count as
// low-poly.
void collectSideMaterials(SceneObject* p_root, BakeSide p_side, BakeSide p_want,
                          std::vector<SmartReference<MaterialResource>>& r_list) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    // Leaving here skips the cage's whole subtree. When high-poly materials are wanted the walk
    // does enter cages, because a cage inside a source still belongs to the source side.
    if (p_want == BakeSide::DESTINATION && isType(child.get(), "BKCO")) continue;
    const BakeSide side = sideOf(child.get(), p_side);
    if (side == p_want && isType(child.get(), "SMHO")) {
      SmartReference<MaterialResource> material = static_cast<SubMeshSceneObject*>(child.get())->getMaterial();
      if (material && std::find(r_list.begin(), r_list.end(), material) == r_list.end()) r_list.push_back(material);
    }
    collectSideMaterials(child.get(), side, p_want, r_list);
  }
}

// Walks the tree with the same side rule as collectSideMaterials, so exactly the sub-meshes
// counted as high-poly can change. The caller must hold its own reference to p_from, because
// setMaterial may release the last one held by a sub-mesh while p_from is still compared and
// logged.
void replaceSourceMaterial(SceneObject* p_root, MaterialResource* p_from, const SmartReference<MaterialResource>& p_to,
                           BakeSide p_side) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    const BakeSide side = sideOf(child.get(), p_side);
    if (side == BakeSide::SOURCE && isType(child.get(), "SMHO")) {
      auto* sub = static_cast<SubMeshSceneObject*>(child.get());
      if (sub->getMaterial().get() == p_from) {
        sub->setMaterial(p_to);
        logWarning("Replaced %s material in High Poly Meshes with %s.", p_from->name() ? p_from->name() : "",
                   p_to->name() ? p_to->name() : "");
      }
    }
    replaceSourceMaterial(child.get(), p_from, p_to, side);
  }
}

// Gives an empty string for a null material as well as for one without a name, so the result can
// be compared and joined without further checks.
std::string materialName(const MaterialResource* p_material) {
  return p_material && p_material->name() ? p_material->name() : std::string();
}

}  // namespace

// The search starts at the parent, so passing a baker does not return that baker itself. A null
// object, or one without a baker above it, gives null.
BakerSceneObject* findBaker(SceneObject* p_object) {
  for (SceneObject* o = p_object ? p_object->getParent() : nullptr; o; o = o->getParent())
    if (isType(o, "BAKO")) return static_cast<BakerSceneObject*>(o);
  return nullptr;
}

BakerSceneObject::BakerSceneObject(Scene* p_scene) : SceneObject(p_scene) {
  outputPath = "bake.psd";
  // Held apart from m_owned and not put in passes, so it adds no entry to mapEntries and the loops
  // over passes that write and read settings do not reach it.
  m_cageEstimate = std::make_unique<BakerPassCageEstimate>();
  // Declaration order.
  BakerPass* normal = own<BakerPassNormal>(m_owned);
  m_height = own<BakerPassHeightPosition>(m_owned);
  BakerPass* curvature = own<BakerPassCurvature>(m_owned);
  BakerPass* convexity = own<BakerPassConvexity>(m_owned);
  BakerPass* concavity = own<BakerPassConcavity>(m_owned);
  BakerPass* thickness = own<BakerPassThickness>(m_owned);
  BakerPass* bent = own<BakerPassBentNormal>(m_owned);
  BakerPass* bentObj = own<BakerPassBentNormalObj>(m_owned);
  BakerPass* ao = own<BakerPassAO>(m_owned);
  BakerPass* ao2 = own<BakerPassAO2>(m_owned);
  BakerPass* lightFull = own<BakerPassLightFull>(m_owned);
  BakerPass* lightDiffuse = own<BakerPassLightDiffuse>(m_owned);
  BakerPass* lightSpecular = own<BakerPassLightSpecular>(m_owned);
  BakerPass* lightIndirect = own<BakerPassLightIndirect>(m_owned);
  BakerPass* vertexColor = own<BakerPassVertexColor>(m_owned);
  BakerPass* albedo = own<BakerPassMaterialAlbedo>(m_owned);
  BakerPass* gloss = own<BakerPassMaterialGloss>(m_owned);
  BakerPass* specular = own<BakerPassMaterialSpecular>(m_owned);
  BakerPass* albedoMetal = own<BakerPassMaterialAlbedoMetalness>(m_owned);
  BakerPass* roughness = own<BakerPassMaterialRoughness>(m_owned);
  BakerPass* metalness = own<BakerPassMaterialMetalness>(m_owned);
  BakerPass* emissive = own<BakerPassMaterialEmissive>(m_owned);
  BakerPass* transparency = own<BakerPassMaterialTransparency>(m_owned);
  BakerPass* ids = own<BakerPassIDs>(m_owned);
  BakerPass* uvIsland = own<BakerPassUVIsland>(m_owned);
  BakerPass* wireframe = own<BakerPassWireframe>(m_owned);
  BakerPass* alpha = own<BakerPassAlpha>(m_owned);

  // The position in this list is the category's number, and mapsByCategory is indexed by it. The
  // category text of each output map has to match one of these names exactly.
  categoryNames = {"Surface", "Lighting", "IDs & Masks", "Material"};
  for (size_t i = 0; i < categoryNames.size(); ++i) categoryIndex[categoryNames[i]] = int(i);

  // The pass list: the light and vertex-colour passes follow the material passes.
  passes = {normal,    m_height,   curvature, convexity,    concavity,     thickness,   bent,
            bentObj,   ao,         ao2,       albedo,       gloss,         specular,    albedoMetal,
            roughness, metalness,  emissive,  transparency, vertexColor,   lightFull,   lightDiffuse,
            lightSpecular, lightIndirect, ids, uvIsland, wireframe, alpha};
  for (BakerPass* pass : passes)
    for (BakerOutputMap& map : pass->maps) {
      // The index is taken before the push below, so it names the entry about to be added. With 5
      // entries present, 5 is stored and the new entry lands at position 5. These two lines must
      // keep this order.
      mapsByCategory[categoryIndex[map.category]].push_back(uint32_t(mapEntries.size()));
      // Stores the address of an element of pass->maps. No pass may add or remove maps after this
      // point, or the entries would point at memory that has moved.
      mapEntries.push_back({&map, pass, this});
    }

  // These are starting values for a new baker. read() overwrites them with what the file holds and
  // goes back to the same preferences when a stored value is out of range.
  const Preferences& prefs = preferences();
  tangentSpace = prefs.defaultTangentMethod;
  tangentOrientation = prefs.defaultTangentHandedness;
}

// The order matters. The panel hook runs first, while maps and passes still exist, then the handle
// is detached, and the lists of plain pointers are emptied before the passes they point to. The
// passes go from the back of m_owned, which is the reverse of their construction.
BakerSceneObject::~BakerSceneObject() {
  // The shared map windows hold plain pointers into this baker's maps and passes.
  if (bakerPanelHooks().bakerDestroyed) bakerPanelHooks().bakerDestroyed(*this);
  if (m_handle) m_handle->baker = nullptr;
  mapEntries.clear();
  passes.clear();
  while (!m_owned.empty()) m_owned.pop_back();
  m_cageEstimate.reset();
}

// Created on first request and then shared. The handle can outlive the baker, and the destructor
// sets its baker pointer to null, so holders must check that pointer before each use.
SmartReference<BakerHandle> BakerSceneObject::handle() {
  if (!m_handle) {
    m_handle = new BakerHandle();
    m_handle->baker = this;
  }
  return m_handle;
}

// The two height distances are lengths in the scene, so they have to grow with it. With a factor
// of 100, an inner distance of 0.5 becomes 50.
void BakerSceneObject::applyScale(float p_factor, bool p_importedChange) {
  SceneObject::applyScale(p_factor, p_importedChange);
  m_height->innerDistance *= p_factor;
  m_height->outerDistance *= p_factor;
}

// Cuts the list to its first tool. The size test matters because resize(1) on an empty list would
// add a null reference.
void BakerSceneObject::addViewportTools(std::vector<SmartReference<VPTool>>& r_tools) {
  if (r_tools.size() > 1) r_tools.resize(1);
}

// ---- File block ----

bool BakerSceneObject::writeMapSettings(Serializer::WriteBlock& r_block) {
  // The prefixes do not follow the member names: "en" carries included and "ex" carries enabled. A
  // map with the short code "xy" uses "enxy" and "exxy". When makeTag turns a name down, an empty
  // name is passed on instead. readMapSettings builds the same names, so both must change
  // together.
  for (const BakerMapEntry& entry : mapEntries) {
    const std::string& code = entry.map->shortCode;
    r_block.addBool(makeTag("en" + code) ? ("en" + code).c_str() : "", entry.map->included);
    r_block.addBool(makeTag("ex" + code) ? ("ex" + code).c_str() : "", entry.map->enabled);
  }
  bool ok = true;
  // The write call stands before "&& ok" so that a failure in one pass does not keep the later
  // passes from being written.
  for (BakerPass* pass : passes) ok = pass->write(r_block) && ok;
  return ok;
}

// Runs for scene files, pasted properties and presets alike. The short code links a field to its
// map, so reordering the passes does not disturb stored settings, while changing a short code
// does.
void BakerSceneObject::readMapSettings(Serializer::ReadBlock& p_block) {
  for (const BakerMapEntry& entry : mapEntries) {
    const std::string& code = entry.map->shortCode;
    p_block.readBlockBool(("en" + code).c_str(), &entry.map->included);
    p_block.readBlockBool(("ex" + code).c_str(), &entry.map->enabled);
  }
  for (BakerPass* pass : passes) pass->read(p_block);
}

bool BakerSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  Serializer::WriteBlock block("BakeSO", p_serializer);
  block.addBool("rbakedir", refreshMeshesOnBake);
  block.addU32("extmc", uint32_t(quickLoaderFiles.size()));
  if (!quickLoaderFiles.empty()) {
    std::vector<std::string> paths;
    for (const QuickLoaderEntry& entry : quickLoaderFiles) paths.push_back(entry.path);
    block.addStrings("extm", paths.data(), uint32_t(paths.size()));
  }
  // Origins of the objects still below the baker, as "uid path".
  std::vector<std::string> origins;
  // Entries whose object has since been deleted or moved out from under the baker are left out
  // here, but stay in quickLoaderOrigins. Without a scene the look-up cannot be made and no
  // origins are written.
  for (const auto& [uid, path] : quickLoaderOrigins) {
    SceneObject* object = scene ? scene->findObjectById(uid, this) : nullptr;
    if (object && object != this) origins.push_back(std::to_string(uid) + " " + path);
  }
  if (!origins.empty()) {
    block.addU32("extmoc", uint32_t(origins.size()));
    block.addStrings("extmo", origins.data(), uint32_t(origins.size()));
  }
  block.addBool("irldm", autoReload);
  block.addU64("imodd", lastModificationTime);
  block.addBool("fixmir", fixMirroredTangents);
  block.addU32("owidth", master.width);
  block.addU32("oheight", master.height);
  block.addBool("texseten", multipleTextureSets);
  block.addU64("mstpid", master.projectId);
  // This is the full number of sets, even when fewer are stored below. read() applies the same
  // limit to it, so the two sides agree.
  block.addU64("texsetct", uint64_t(textureSets.size()));
  const size_t stored = std::min<size_t>(textureSets.size(), kBakerMaxTextureSets);
  if (stored < textureSets.size())
    logWarning("Baker \"%s\": only the first %u of %zu texture sets are stored.", name.c_str(), kBakerMaxTextureSets,
               textureSets.size());
  // The position is part of each field name: the second set is written as "tsn1", "tsw1", "tsh1",
  // "tse1" and "pid1". The material is stored by name only and looked up again on reading.
  for (size_t i = 0; i < stored; ++i) {
    const BakerTextureSet& set = textureSets[i];
    const std::string index = std::to_string(i);
    block.addString(("tsn" + index).c_str(), set.name);
    block.addU32(("tsw" + index).c_str(), set.width);
    block.addU32(("tsh" + index).c_str(), set.height);
    block.addBool(("tse" + index).c_str(), set.enabled);
    block.addU64(("pid" + index).c_str(), set.projectId);
  }
  block.addI32("tang", tangentSpace);
  block.addI32("tanInt", tangentCalculation);
  block.addI32("tancurl", tangentOrientation);
  block.addU32("osamp", samples);
  block.addI32("oedgep", paddingMode);
  block.addFloat("oedgeps", paddingSize);
  block.addFloat("osfilt", soften);
  block.addBool("oignxf", ignoreTransforms);
  block.addBool("ousehid", useHiddenMeshes);
  block.addBool("osmooth", smoothCage);
  block.addBool("ocull", ignoreBackFaces);
  block.addI32("ofmt", outputFormat);
  block.addBool("opsd", singlePsd);
  block.addString("opath", outputPath);
  ok = writeMapSettings(block) && ok;
  // finish() is called first, so the block is closed even when an earlier write failed, and that
  // failure is still reported.
  return block.finish() && ok;
}

void BakerSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  Serializer::ReadBlock block("BakeSO", p_serializer);
  if (!block.found()) return;
  // A paste takes over the bake settings, sizes and texture sets, but leaves the quick loader
  // files, their origins, the reload state and the output path of the receiving baker as they are.
  const bool paste = p_serializer.context == STREAM_PROPERTIES;
  block.readBlockBool("rbakedir", &refreshMeshesOnBake);
  if (!paste) {
    uint32_t count = 0;
    block.readBlockU32("extmc", &count);
    quickLoaderFiles.clear();
    std::vector<std::string> paths;
    if (count) {
      // The count is only believed as far as the field holds strings.
      const Serializer::FieldHeader* field = block.findField("extm");
      // Counts at least four bytes per string, which limits the allocation for a damaged count. A
      // field of 40 bytes allows 10 paths, so a stored count of 1000000 is cut to 10. Without the
      // field the limit is 0 and the list stays empty.
      const uint32_t most = field ? field->size / 4 : 0;
      paths.resize(std::min(count, most));
      if (!paths.empty()) block.readBlockString("extm", paths.data(), uint32_t(paths.size()));
      paths.resize(count > most ? most : count);
    }
    for (size_t i = 0; i < paths.size(); ++i) {
      QuickLoaderEntry entry;
      entry.owner = this;
      // The index must equal the entry's position in quickLoaderFiles, because setQuickLoaderPath
      // looks an entry up by position.
      entry.index = i;
      entry.path = entry.displayPath = paths[i];
      // The time comes from the disk at load, not from the scene file. The absolute path serves
      // only this query, and the entry keeps the path as it was stored.
      entry.modificationTime = getFileModificationTime(pathMakeAbsolute(paths[i].c_str()).c_str());
      quickLoaderFiles.push_back(entry);
    }
    quickLoaderOrigins.clear();
    uint32_t originCount = 0;
    const Serializer::FieldHeader* originField = block.findField("extmo");
    if (block.readBlockU32("extmoc", &originCount) && originField) {
      std::vector<std::string> origins(std::min(originCount, originField->size / 4));
      if (!origins.empty() && block.readBlockString("extmo", origins.data(), uint32_t(origins.size()))) {
        for (const std::string& origin : origins) {
          // Splits at the first blank, so paths may contain blanks themselves. In "12 models/a
          // b.obj" the blank is at 2, strtoull stops there, and id 12 gets "models/a b.obj". Text
          // without a blank, with id 0, or with something other than a number before the blank is
          // skipped.
          const size_t blank = origin.find(' ');
          char* end = nullptr;
          const unsigned long long uid = blank == std::string::npos ? 0 : std::strtoull(origin.c_str(), &end, 10);
          if (uid && end == origin.c_str() + blank) quickLoaderOrigins[uid] = origin.substr(blank + 1);
        }
      }
    }
    block.readBlockBool("irldm", &autoReload);
    block.readBlockU64("imodd", &lastModificationTime);
  }
  block.readBlockBool("fixmir", &fixMirroredTangents);
  block.readBlockU32("owidth", &master.width);
  block.readBlockU32("oheight", &master.height);
  block.readBlockBool("texseten", &multipleTextureSets);
  block.readBlockU64("mstpid", &master.projectId);
  // The cast to unsigned turns negative values into very large ones, so one comparison rejects
  // both ends: -1 becomes 4294967295, which is above 3.
  if (block.readBlockI32("tang", &tangentSpace) && uint32_t(tangentSpace) > 3) {
    logWarning("Baker field \"tang\" holds %d, outside 0 to 3; using the default tangent space.", tangentSpace);
    tangentSpace = preferences().defaultTangentMethod;
  }
  if (block.readBlockI32("tanInt", &tangentCalculation)) keepInList(tangentCalculation, 0, 1, 0, "tanInt");
  if (block.readBlockI32("tancurl", &tangentOrientation))
    keepInList(tangentOrientation, 0, 1, preferences().defaultTangentHandedness, "tancurl");

  uint64_t setCount = 0;
  block.readBlockU64("texsetct", &setCount);
  if (setCount > kBakerMaxTextureSets) {
    logWarning("Baker \"%s\" stores %llu texture sets; only the first %u are read.", name.c_str(),
               (unsigned long long)setCount, kBakerMaxTextureSets);
    setCount = kBakerMaxTextureSets;
  }
  // The list is replaced and not merged, for a paste as well, so a block without texture sets
  // leaves the baker with none.
  textureSets.clear();
  for (uint64_t i = 0; i < setCount; ++i) {
    const std::string index = std::to_string(i);
    BakerTextureSet set;
    // The name is the one field a set cannot do without. A count of 5 with names for the first
    // three gives three sets, and the loop ends there.
    if (!block.readBlockString(("tsn" + index).c_str(), &set.name)) break;
    block.readBlockU32(("tsw" + index).c_str(), &set.width);
    block.readBlockU32(("tsh" + index).c_str(), &set.height);
    block.readBlockBool(("tse" + index).c_str(), &set.enabled);
    block.readBlockU64(("pid" + index).c_str(), &set.projectId);
    Resource* found = findResource(set.name.c_str());
    // Resources are found by name alone, so another kind of resource may carry the same name. The
    // type code has to be checked before the cast.
    if (found && found->typeCode() == RESOURCE_MATERIAL) {
      set.material = static_cast<MaterialResource*>(found);
    } else {
      // Kept, so its size, flag and project link survive until the material is back.
      logWarning("Baker \"%s\": texture set \"%s\" names no loaded material.", name.c_str(), set.name.c_str());
    }
    textureSets.push_back(std::move(set));
  }

  if (block.readBlockU32("osamp", &samples)) keepInList(samples, 0u, 3u, 1u, "osamp");
  if (block.readBlockI32("oedgep", &paddingMode)) keepInList(paddingMode, 0, 3, 1, "oedgep");
  block.readBlockFloat("oedgeps", &paddingSize);
  // Not a stored field: it follows from paddingMode and must be set after the range check. A
  // stored mode of 7 has become 1 by now, which gives false.
  customPadding = paddingMode == 3;
  block.readBlockFloat("osfilt", &soften);
  block.readBlockBool("oignxf", &ignoreTransforms);
  block.readBlockBool("ousehid", &useHiddenMeshes);
  block.readBlockBool("osmooth", &smoothCage);
  block.readBlockBool("ocull", &ignoreBackFaces);
  block.readBlockBool("opsd", &singlePsd);
  if (block.readBlockI32("ofmt", &outputFormat)) keepInList(outputFormat, 0, 2, 0, "ofmt");
  if (!paste) block.readBlockString("opath", &outputPath);
  readMapSettings(block);
}

// ---- Groups ----

void BakerSceneObject::collectBakeGroups(SceneObject* p_root, std::vector<BakeGroupInput>& r_groups,
                                         bool p_includeHidden, bool p_useTransforms) {
  // One input gathers all destinations and sources that are direct children of p_root, so siblings
  // are baked together. Any other child is searched by its own call and forms groups of its own.
  BakeGroupInput input;
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    if (isType(child.get(), "BKDO")) {
      auto* destination = static_cast<BakerDestinationSceneObject*>(child.get());
      destination->gatherBakeInput(input, p_includeHidden);
      if (SmartReference<SceneObject> cage = destination->findCage()) {
        std::vector<SmartReference<SceneObject>> stack{cage};
        // The cage itself first when it is a mesh, then its subtree depth first, hidden included.
        std::vector<SmartReference<SceneObject>> order;
        while (!stack.empty()) {
          SmartReference<SceneObject> o = stack.back();
          stack.pop_back();
          order.push_back(o);
          const auto& kids = o->getChildren();
          // Children are pushed last to first because the stack returns the latest one first. For
          // children A and B, B goes in before A, so A and its subtree come out before B.
          for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
        }
        for (const SmartReference<SceneObject>& o : order)
          if (isType(o.get(), "MSHO")) input.cageMeshes.emplace_back(static_cast<MeshSceneObject*>(o.get()));
      }
      // Assigned, not combined: when several destinations share a parent, the last one in child
      // order decides for the whole group.
      input.excludeWhenIgnoringGroups = destination->excludeWhenIgnoringGroups;
    } else if (isType(child.get(), "BKSO")) {
      std::vector<SmartReference<SceneObject>> meshes;
      collectMeshObjects(child.get(), meshes, p_includeHidden);
      for (const SmartReference<SceneObject>& m : meshes)
        input.sourceMeshes.emplace_back(static_cast<MeshSceneObject*>(m.get()));
    } else {
      collectBakeGroups(child.get(), r_groups, p_includeHidden, p_useTransforms);
    }
  }
  // A level without destination sub-meshes has nothing to bake onto, so its sources and cages are
  // dropped with it. The push comes after the loop, so nested groups stand before the group that
  // encloses them.
  if (!input.destinationSubMeshes.empty()) r_groups.push_back(std::move(input));
}

// The search stops at each source or destination, so one nested inside another is not listed. This
// matches how collectBakeGroups divides the tree.
void BakerSceneObject::collectGroupObjects(SceneObject* p_root, std::vector<SmartReference<SceneObject>>& r_destinations,
                                           std::vector<SmartReference<SceneObject>>& r_sources) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    if (isType(child.get(), "BKDO")) r_destinations.push_back(child);
    else if (isType(child.get(), "BKSO")) r_sources.push_back(child);
    else collectGroupObjects(child.get(), r_destinations, r_sources);
  }
}

// Builds a group with one source and one destination, so that collectBakeGroups later sees the two
// as siblings of one bake group. The group is already in the tree, as the baker's first child,
// when it is returned. A null name keeps the name the group was constructed with.
SmartReference<SceneObject> BakerSceneObject::addGroup(const char* p_name) {
  SmartReference<SceneObject> group(new GroupSceneObject(scene));
  if (p_name) group->name = p_name;
  SmartReference<SceneObject> high(new BakerSourceSceneObject(scene));
  high->name = "High";
  high->setHidden(true, true);
  group->addChild(high, false);
  SmartReference<SceneObject> low(new BakerDestinationSceneObject(scene));
  low->name = "Low";
  group->addChild(low, false);
  insertChild(group, 0);
  return group;
}

// Gives the high-poly side its own copy of each material used on both sides. If "steel" is on
// both, the sources get "steel_high" and the destinations keep "steel". Both lists are complete
// before anything is replaced, so fresh copies are not looked at in the same run. In the next run
// "steel" is no longer found among the high-poly materials and nothing is copied.
void BakerSceneObject::separateHighPolyMaterials() {
  std::vector<SmartReference<MaterialResource>> low;
  collectSideMaterials(this, BakeSide::NONE, BakeSide::DESTINATION, low);
  std::vector<SmartReference<MaterialResource>> high;
  collectSideMaterials(this, BakeSide::NONE, BakeSide::SOURCE, high);
  for (const SmartReference<MaterialResource>& material : low) {
    if (std::find(high.begin(), high.end(), material) == high.end()) continue;
    const std::string text = material->toString();
    const std::string copyName = materialName(material.get()) + "_high";
    SmartReference<MaterialResource> copy = createMaterial(copyName.c_str(), text.c_str(), true);
    // If no copy could be made, the material stays shared and the loop goes on with the next one.
    if (!copy) continue;
    replaceSourceMaterial(this, material.get(), copy, BakeSide::NONE);
  }
}

void BakerSceneObject::applyFixMirroredTangents() {
  std::vector<SmartReference<SceneObject>> meshes;
  collectDestinationMeshes(this, meshes, false);
  for (const SmartReference<SceneObject>& o : meshes) {
    auto* mesh = static_cast<MeshSceneObject*>(o.get());
    // A mesh object may have no mesh data yet, and the setting is passed on only where there is
    // some. Such an object needs another call once its mesh is present.
    if (mesh->getMesh()) mesh->setFixMirroredTangents(fixMirroredTangents);
  }
}

std::vector<SmartReference<MaterialResource>> BakerSceneObject::destinationMaterials() {
  std::vector<SmartReference<MaterialResource>> materials;
  collectDestinationMaterials(this, materials);
  return materials;
}

// Returns true only if the list was rebuilt. Material, name and order all have to match for it to
// stay untouched, so a renamed material or reordered meshes also cause a rebuild.
bool BakerSceneObject::syncTextureSets() {
  std::vector<SmartReference<MaterialResource>> materials;
  collectDestinationMaterials(this, materials);
  bool same = materials.size() == textureSets.size();
  for (size_t i = 0; same && i < materials.size(); ++i)
    same = textureSets[i].material == materials[i] && textureSets[i].name == materialName(materials[i].get());
  if (same) return false;
  std::vector<BakerTextureSet> old;
  old.swap(textureSets);
  for (const SmartReference<MaterialResource>& material : materials) {
    BakerTextureSet set;
    // Matched by the material itself and not by name, so a renamed material keeps its size, flag
    // and project link. With sets A and B and materials B and C, B is carried over, C starts with
    // the master size and A is dropped.
    auto match = std::find_if(old.begin(), old.end(), [&](const BakerTextureSet& s) { return s.material == material; });
    if (match != old.end()) {
      set = *match;
    } else {
      set.width = master.width;
      set.height = master.height;
      set.material = material;
    }
    set.name = materialName(material.get());
    textureSets.push_back(std::move(set));
  }
  return true;
}

// An id of 0 stands for no project. Callers should pass a real id, since 0 would match every
// unlinked entry and report a change.
bool BakerSceneObject::unlinkTextureProject(uint64_t p_projectId) {
  bool any = false;
  if (master.projectId == p_projectId) {
    master.projectId = 0;
    any = true;
  }
  for (BakerTextureSet& set : textureSets)
    if (set.projectId == p_projectId) {
      set.projectId = 0;
      any = true;
    }
  return any;
}

namespace {

// Sources, destinations and cages each declare the path in their own class, hence the three casts.
// Paths are compared as exact text, so two spellings of the same file count as different. The
// whole subtree is visited, including objects nested inside a source or destination.
void replaceExternalPath(SceneObject* p_root, const std::string& p_old, const std::string& p_new) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    std::string* path = nullptr;
    if (isType(child.get(), "BKSO")) path = &static_cast<BakerSourceSceneObject*>(child.get())->externalMeshPath;
    else if (isType(child.get(), "BKDO")) path = &static_cast<BakerDestinationSceneObject*>(child.get())->externalMeshPath;
    else if (isType(child.get(), "BKCO")) path = &static_cast<BakerDestinationCageSceneObject*>(child.get())->externalMeshPath;
    if (path && *path == p_old) *path = p_new;
    replaceExternalPath(child.get(), p_old, p_new);
  }
}

}  // namespace

void BakerSceneObject::setQuickLoaderPath(uint64_t p_index, const std::string& p_path) {
  if (p_index >= quickLoaderFiles.size()) return;
  QuickLoaderEntry& entry = quickLoaderFiles[p_index];
  // This must be a copy: the next line overwrites entry.path, while the old text is still needed
  // to find the objects and origins that refer to it.
  const std::string old = entry.path;
  entry.path = entry.displayPath = p_path;
  replaceExternalPath(this, old, p_path);
  for (auto& [uid, path] : quickLoaderOrigins)
    if (path == old) path = p_path;
}

// ---- Presets ----

bool BakerSceneObject::presetFolder(std::string& r_folder) {
  const std::string user = userDataFolder();
  if (user.empty()) return false;
  r_folder = user + "/baker";
  createDirectories(r_folder.c_str());
  return true;
}

// The built-in choice applies only when no default preset can be loaded. It bakes "Normals", lists
// four more maps switched off, and leaves the rest out of the list although their enabled flag is
// set, so included and enabled have to be read together.
void BakerSceneObject::loadDefaultPreset() {
  std::string folder;
  if (!presetFolder(folder)) return;
  const std::string path = folder + "/Default.qxbake";
  if (isFileReadable(path.c_str()) && loadPreset(path)) return;
  for (const BakerMapEntry& entry : mapEntries) {
    const std::string& n = entry.map->displayName;
    if (n == "Normals") {
      entry.map->included = entry.map->enabled = true;
    } else if (n == "Normals (Object)" || n == "Curvature" || n == "Ambient Occlusion" || n == "Material ID") {
      entry.map->included = true;
      entry.map->enabled = false;
    } else {
      entry.map->included = false;
      entry.map->enabled = true;
    }
  }
}

bool BakerSceneObject::savePreset(const std::string& p_path) {
  SafeFileWriter file(p_path.c_str());
  bool ok = file.isOpen();
  if (ok) {
    Serializer serializer(&file, STREAM_SCENE_FILE);
    Serializer::WriteBlock block("BakeSO", serializer);
    // The chain commits only after all settings are written and the block is closed. A preset
    // holds just the map and pass settings, without sizes, texture sets, tangent settings or the
    // output path.
    ok = writeMapSettings(block) && block.finish() && file.commit();
  }
  if (!ok)
    logError("cannot write baker preset %s: %s", p_path.c_str(), std::strerror(file.lastError() ? file.lastError() : EIO));
  return ok;
}

// Returns false before any setting is touched if the path is a folder, cannot be opened or has no
// baker block. A true result means that the block was found, not that each field was present.
bool BakerSceneObject::loadPreset(const std::string& p_path) {
  if (folderExists(p_path.c_str())) return false;
  FileStream file(p_path.c_str(), FILE_MODE_READ);
  if (!file.isOpen()) return false;
  Serializer serializer(&file, STREAM_SCENE_FILE);
  Serializer::ReadBlock block("BakeSO", serializer);
  if (!block.found()) return false;
  readMapSettings(block);
  return true;
}

std::vector<std::string> BakerSceneObject::fillPresetsList() {
  // The positions are a contract with onPresetChosen, which switches on them: 0 to 2 are commands,
  // 3 is a separator, 4 and 5 are the built-in choices. An entry inserted here shifts the case
  // numbers there and the offset 7.
  std::vector<std::string> items = {"Set as Default", "Save...", "Load...", "", "Default", "All"};
  presetFiles.clear();
  std::string folder;
  if (!presetFolder(folder)) return items;
  std::vector<std::string> files;
  listFolder(folder.c_str(), FileTypeSet(uint8_t(FILE_TYPE_QXBAKE)), files);
  for (const std::string& file : files) {
    // A folder named like a preset holds no settings to load.
    if (folderExists(file.c_str())) continue;
    // Without a slash find_last_of returns npos, and adding 1 wraps to 0, so the whole name is
    // kept. Only the last extension is cut: "metal.v2.qxbake" is listed as "metal.v2".
    std::string stem = file.substr(file.find_last_of('/') + 1);
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos) stem.resize(dot);
    // The default preset already has its fixed entry at position 4.
    if (stem == "Default") continue;
    // The separator at position 6 is added only ahead of the first preset, so this test has to
    // come before the push to presetFiles. The two lists then grow together, and position 7
    // belongs to presetFiles[0].
    if (presetFiles.empty()) items.push_back("");
    items.push_back(stem);
    presetFiles.push_back(file.find('/') == std::string::npos ? folder + "/" + file : file);
  }
  return items;
}

void BakerSceneObject::includeAllMaps() {
  for (const BakerMapEntry& entry : mapEntries) entry.map->included = entry.map->enabled = true;
}

// A preset the user picked by name or path: one that cannot be read (deleted since the list
// was made, cut short, not a preset) is said so, where the list would just close.
void BakerSceneObject::loadChosenPreset(const std::string& p_path) {
  if (!loadPreset(p_path)) logError("cannot read baker preset %s: the file is missing or holds no baker settings", p_path.c_str());
}

// p_position is an index into the list made by fillPresetsList, which must have run before,
// because it also fills presetFiles. Without a preset folder no choice has an effect, not even the
// ones that need no file.
void BakerSceneObject::onPresetChosen(int32_t p_position) {
  std::string folder;
  if (!presetFolder(folder)) return;
  switch (p_position) {
    case 0:
      if (messageBox(MESSAGE_BOX_OK_CANCEL,
                     "Do you want to set the current bake settings as the default for all new projects?",
                     "Set Baker Defaults") == 1)
        savePreset(folder + "/Default.qxbake");
      break;
    case 1: {
      std::string path;
      if (showSaveFileDialog(path, FileTypeSet(uint8_t(FILE_TYPE_QXBAKE)), "", nullptr)) savePreset(path);
      break;
    }
    case 2: {
      std::vector<std::string> paths;
      if (showOpenFileDialog(FileTypeSet(uint8_t(FILE_TYPE_QXBAKE)), false, paths) && !paths.empty())
        loadChosenPreset(paths[0]);
      break;
    }
    case 4: loadDefaultPreset(); break;
    case 5: includeAllMaps(); break;
    default:
      // Position 9 loads presetFiles[2]. The separators at 3 and 6 and negative positions end up
      // here and do nothing. Testing for 7 first keeps the subtraction from turning negative and
      // becoming a huge index in the cast.
      if (p_position >= 7 && size_t(p_position - 7) < presetFiles.size())
        loadChosenPreset(presetFiles[size_t(p_position - 7)]);
      break;
  }
}

}  // namespace orvo

namespace orvo {

namespace {

// Turns a constructor into a plain function whose signature is the same for each kind, since the
// address of a constructor cannot be taken. T needs a constructor that accepts a Scene pointer.
template <class T>
SceneObject* make(Scene* p_scene) {
  return new T(p_scene);
}

}  // namespace

// Each code must be the one its class reports through getTypeCode, because isType compares these
// codes and the casts in the tree walks depend on the answer.
void registerBakeObjectKinds() {
  Scene::registerObjectKind(fourCC("BAKO"), make<BakerSceneObject>);
  Scene::registerObjectKind(fourCC("BKSO"), make<BakerSourceSceneObject>);
  Scene::registerObjectKind(fourCC("BKDO"), make<BakerDestinationSceneObject>);
  Scene::registerObjectKind(fourCC("BKCO"), make<BakerDestinationCageSceneObject>);
}

}  // namespace orvo
