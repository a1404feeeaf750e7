// The baker's quick loader: model files whose objects are sorted by the tokens in their names
// into the sources ("High"), destinations ("Low") and cages of bake groups named after the part
// of the name before the token. Reloads replace the meshes that came from the reloaded files and
// keep the sources and destinations of groups whose names match, and the per-object settings
// carried over by name. Main thread only.
#include <algorithm>
#include <functional>
#include <cctype>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakersceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "bake/bakersourcesceneobject.h"
#include "core/cursor.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/preferences.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/externalmodelloader.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/transformsceneobject.h"

namespace orvo {

// A function-local static is built on the first call, whoever makes it. Callers here test
// buildQuickLoaderPanel first, as a hook may be unset.
BakerPanelHooks& bakerPanelHooks() {
  static BakerPanelHooks hooks;
  return hooks;
}

namespace {

// The position in the list is the rank, and the lowest rank decides between lists. "_high" also
// contains "_hi", so the full word has to come first to get its better rank.
constexpr const char* kHighTokens[4] = {"_high", " high", "_hi", " hi"};
constexpr const char* kLowTokens[4] = {"_low", " low", "_lo", " lo"};
// Cage words also match without a separator: "boxcage" has rank 1 and the stem "box". "_cage"
// comes before "cage" so that the underscore stays out of the stem of "box_cage".
constexpr const char* kCageTokens[4] = {"_cage", "cage", "_offset", "offset"};
constexpr int kNoRank = 4;

// The rank of the first token of the list found in the name (4 when none) and the position of
// its last occurrence.
int tokenRank(const std::string& p_lower, const char* const (&p_tokens)[4], size_t& r_at) {
  for (int rank = 0; rank < 4; ++rank) {
    // "a_low_b_low" is cut at 7, not at 1. With no match r_at keeps the caller's value, so the
    // rank has to be tested before the position is used.
    const size_t at = p_lower.rfind(p_tokens[rank]);
    if (at != std::string::npos) {
      r_at = at;
      return rank;
    }
  }
  return kNoRank;
}

bool isType(const SceneObject* p_object, const char (&p_code)[5]) { return p_object->getTypeCode() == fourCC(p_code); }

// The pointer leads into the object itself, so removeQuickLoaderFile can rewrite the path through
// it. Other types give null, which matches() in the reload treats as not reloaded.
std::string* externalPathOf(SceneObject* p_object) {
  if (isType(p_object, "BKSO")) return &static_cast<BakerSourceSceneObject*>(p_object)->externalMeshPath;
  if (isType(p_object, "BKDO")) return &static_cast<BakerDestinationSceneObject*>(p_object)->externalMeshPath;
  if (isType(p_object, "BKCO")) return &static_cast<BakerDestinationCageSceneObject*>(p_object)->externalMeshPath;
  return nullptr;
}

void collectGroups(SceneObject* p_root, std::vector<SmartReference<SceneObject>>& r_groups) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    if (isType(child.get(), "GRPO")) r_groups.push_back(child);
    collectGroups(child.get(), r_groups);
  }
}

// Every object of the loaded tree that is neither a sub-mesh nor a group, pre-order.
void collectLoadedObjects(SceneObject* p_root, std::vector<SmartReference<SceneObject>>& r_objects) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    // Leaving an object out does not leave out its children: a mesh inside a group is still found,
    // and an object nested in a listed one gets an entry of its own.
    if (!isType(child.get(), "SMHO") && !isType(child.get(), "GRPO")) r_objects.push_back(child);
    collectLoadedObjects(child.get(), r_objects);
  }
}

// Called before a child is detached. It clears the back pointers of the animators below p_root,
// not p_root's own, so an animator that outlives its object does not point to it.
void releaseSubtreeAnimators(SceneObject* p_root) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    if (SceneObjectAnimator* animator = child->getAnimator()) {
      animator->owner = nullptr;
      animator->propertySet = nullptr;
    }
    releaseSubtreeAnimators(child.get());
  }
}

// Mesh objects below p_root outside source objects.
void collectMeshesOutsideSources(SceneObject* p_root, std::vector<MeshSceneObject*>& r_meshes) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    // The whole subtree is passed over, so the baker's tangent calculation reaches destination and
    // cage meshes but no source ones.
    if (isType(child.get(), "BKSO")) continue;
    if (isType(child.get(), "MSHO")) r_meshes.push_back(static_cast<MeshSceneObject*>(child.get()));
    collectMeshesOutsideSources(child.get(), r_meshes);
  }
}

void collectAllMeshes(SceneObject* p_root, std::vector<MeshSceneObject*>& r_meshes) {
  for (const SmartReference<SceneObject>& child : p_root->getChildren()) {
    if (isType(child.get(), "MSHO")) r_meshes.push_back(static_cast<MeshSceneObject*>(child.get()));
    collectAllMeshes(child.get(), r_meshes);
  }
}

// Only direct children of the group are looked at, and a child of any type fills them: a
// destination left with nothing but its cage still counts.
bool hasFilledGroupObject(const SceneObject& p_group) {
  for (const SmartReference<SceneObject>& child : p_group.getChildren())
    if ((isType(child.get(), "BKDO") || isType(child.get(), "BKSO")) && child->getChildCount() > 0) return true;
  return false;
}

SmartReference<SceneObject> newBakeGroup(Scene* p_scene, const std::string& p_name) {
  SmartReference<SceneObject> group(new GroupSceneObject(p_scene));
  group->name = p_name;
  group->flags &= ~uint32_t(SOF_COLLAPSED);  // shown expanded in the outline
  return group;
}

// The path's file as the loader takes it: absolute, relocated when the file moved.
int32_t locateModel(std::string& r_path) {
  // r_path becomes absolute even when the file has not moved, so callers pass a copy and store it
  // only on LOCATE_FOUND_ELSEWHERE.
  r_path = pathMakeAbsolute(r_path.c_str());
  return locateFile(r_path, modelFileTypes(), false);
}

ExternalModelLoader::Options loadOptionsFor(const BakerSceneObject& p_baker, SmartReference<SceneObject> p_target) {
  ExternalModelLoader::Options options;
  options.scene = p_baker.getScene();
  options.target = std::move(p_target);
  // 0 to 3 is the baker's own choice; any other value, such as -1, falls back to the preference.
  options.tangentMethod =
      p_baker.tangentSpace >= 0 && p_baker.tangentSpace <= 3 ? p_baker.tangentSpace : preferences().defaultTangentMethod;
  // Without a scene or document the unit fields keep the defaults of Options.
  if (const DocumentSceneObject* document = options.scene ? options.scene->document : nullptr) {
    options.importUnits = document->importUnits;
    options.sceneUnits = document->sceneUnits;
    options.scale = document->scale;
    options.useFileUnits = document->useFileUnits;
  }
  options.importMeshes = true;
  options.importLights = false;
  options.importCameras = false;
  options.fullScene = false;
  options.keepAnimations = false;
  return options;
}

// What a new group of the same name takes over from an old one. The references keep both objects
// alive once they leave their group; one of the two may be null.
struct ReloadRecord {
  std::string groupName;
  SmartReference<SceneObject> source;
  SmartReference<SceneObject> destination;
};

// path is the entry's listed path. It ends up in externalMeshPath and quickLoaderOrigins, which
// later reloads and removals compare with the list.
struct LoadedObject {
  SmartReference<SceneObject> object;
  std::string path;
};

}  // namespace

// Ranks decide, not positions. "wall_low_hi" has low rank 0 and high rank 2, so it is low with the
// stem "wall". High wins its ties; a tie of low and cage alone gives none.
BakerObjectCategory categorizeBakerObjectName(const std::string& p_name, std::string& r_stem) {
  r_stem.clear();
  std::string lower = p_name;
  // The cast keeps negative chars out of tolower, where they are undefined. Lowering char by char
  // keeps the length, so a position found in lower also cuts p_name, and the stem keeps its
  // capitals.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  size_t highAt = 0, lowAt = 0, cageAt = 0;
  const int high = tokenRank(lower, kHighTokens, highAt);
  const int low = tokenRank(lower, kLowTokens, lowAt);
  const int cage = tokenRank(lower, kCageTokens, cageAt);
  BakerObjectCategory category = BAKER_CATEGORY_NONE;
  size_t at = 0;
  if (high < kNoRank && high <= low && high <= cage) {
    category = BAKER_CATEGORY_HIGH;
    at = highAt;
  } else if (low < kNoRank && low < high && low < cage) {
    category = BAKER_CATEGORY_LOW;
    at = lowAt;
  } else if (cage < kNoRank && cage < high && cage < low) {
    category = BAKER_CATEGORY_CAGE;
    at = cageAt;
  }
  // A name that starts with its token, such as "_high", leaves no stem to name a group after.
  if (category == BAKER_CATEGORY_NONE || at == 0) return BAKER_CATEGORY_NONE;
  r_stem = p_name.substr(0, at);
  return category;
}

void BakerSceneObject::addQuickLoaderFile(const std::string& p_path) {
  QuickLoaderEntry entry;
  entry.owner = this;
  entry.index = quickLoaderFiles.size();
  entry.path = entry.displayPath = p_path.empty() ? std::string() : pathMakeRelative(p_path.c_str());
  // The time is taken now, so the next refresh marks the file as changed only if it has been
  // written since. An empty row gets 0.
  entry.modificationTime =
      entry.path.empty() ? 0 : getFileModificationTime(pathMakeAbsolute(entry.path.c_str()).c_str());
  quickLoaderFiles.push_back(entry);
}

// p_index picks one entry and a negative value takes them all. Files are first read into groups of
// their own; the old groups are taken apart only when at least one has loaded, so a reload that
// loads nothing returns false with the bake groups as they were. One failure among several does
// not stop the others.
bool BakerSceneObject::reloadQuickLoader(int32_t p_index) {
  // 1.
  if (quickLoaderFiles.empty()) return false;
  // 2. The settings of everything below the baker, carried over by name and type.
  SmartReference<ExternalSceneObject> settingsHelper(new ExternalSceneObject(scene));
  // Gathered while the old objects still hang below the baker, since step 9 takes them away. Both
  // ways out from here release the list.
  ExternalSceneObject::ChildSettingsList settings;
  settingsHelper->gatherChildSettings(*this, settings);
  // 3.
  bool hadMeshes = false;
  if (scene) {
    // Asked before anything is loaded, for step 15. The inner scope lets go of the old meshes at
    // once.
    std::vector<SmartReference<SceneObject>> meshes;
    scene->collectObjectsOfType(meshes, fourCC("MSHO"));
    hadMeshes = !meshes.empty();
  }
  // 4. The Baker Map Editor lets go of the maps it shows: they belong to the meshes replaced.
  if (quickLoaderWindow && bakerPanelHooks().buildQuickLoaderPanel)
    bakerPanelHooks().buildQuickLoaderPanel(*this, *quickLoaderWindow);
  if (BakerPaintWindow* editor = getBakerPaintWindow()) editor->clear();

  // 5.-6. Load the selected files.
  enterSearchPathScope(nullptr);
  // The string is the listed path, read after a relocation, and not the absolute path the loader
  // gets: the lambdas below compare it with listed paths.
  std::vector<std::pair<SmartReference<SceneObject>, std::string>> loaded;
  {
    CursorScope busy(CURSOR_WAIT);
    ExternalModelLoader* loader = externalModelLoader();
    for (size_t i = 0; i < quickLoaderFiles.size(); ++i) {
      if (p_index >= 0 && size_t(p_index) != i) continue;
      QuickLoaderEntry& entry = quickLoaderFiles[i];
      if (entry.path.empty()) continue;
      std::string path = entry.path;
      if (locateModel(path) == LOCATE_FOUND_ELSEWHERE) {
        logWarning("Quick loader path changed from %s to %s.", entry.path.c_str(), path.c_str());
        setQuickLoaderPath(i, path);
      }
      // Each file has its own target. Only a successful one enters loaded, so what a failing
      // reader left behind goes with its target at the end of the iteration.
      SmartReference<SceneObject> target(new GroupSceneObject(scene));
      // A reader that fails part-way counts as not loaded; the meshes the file brought before
      // stay where they are.
      if (isFileReadable(path.c_str()) && loader && loader->loadFile(path, loadOptionsFor(*this, target)))
        loaded.emplace_back(target, entry.path);
      else
        logError("baker reload: %s could not be loaded; the meshes it brought are kept", path.c_str());
    }
  }
  // Old groups wait here, outside the baker, so that step 11 does not find them by name and sort
  // new objects into them. Step 17 decides which return.
  SmartReference<SceneObject> holding(new GroupSceneObject(scene));
  // 8.
  if (loaded.empty()) {
    logError("aborting baker mesh reload - some mesh files could not be opened");
    // This early way out has to release the settings and leave the search path scope itself, as
    // the normal end does.
    settingsHelper->releaseChildSettings(settings);
    popSearchPathScope();
    return false;
  }

  // 9. Take the old groups apart: only the meshes of files that loaded are replaced, so a file
  // that is missing or broken at this reload loses nothing.
  auto reloaded = [&](const std::string& p_path) {
    return std::any_of(loaded.begin(), loaded.end(), [&](const auto& l) { return l.second == p_path; });
  };
  auto listed = [&](const std::string& p_path) {
    return std::any_of(quickLoaderFiles.begin(), quickLoaderFiles.end(),
                       [&](const QuickLoaderEntry& e) { return e.path == p_path; });
  };
  auto matches = [&](SceneObject* p_object) {
    const std::string* path = externalPathOf(p_object);
    return path && reloaded(*path);
  };
  // The children a reload takes out of a source, destination or cage: in one whose file is
  // reloaded, all but those another listed file brought; in any other, those a reloaded file
  // brought. A cage is sorted the same way by its own file, and goes with a reloaded destination
  // once it holds nothing.
  std::function<void(SceneObject*, bool)> takeOut = [&](SceneObject* p_container, bool p_matching) {
    // A copy, because removeChild changes the container's own list during the walk.
    const std::vector<SmartReference<SceneObject>> children = p_container->getChildren();
    for (const SmartReference<SceneObject>& child : children) {
      if (isType(child.get(), "BKCO")) {
        // The cage is emptied before it is tested, so the next line sees what is left in it.
        takeOut(child.get(), matches(child.get()));
        if (!p_matching || !child->getChildren().empty()) continue;
      } else {
        // Say A is reloaded and B is listed but not reloaded. In a source that names A, children
        // from A and those without a known origin go, while B's stay. In a source that names B,
        // only A's go. An origin whose file has left the list counts as unknown.
        const auto origin = quickLoaderOrigins.find(child->uid);
        const bool known = origin != quickLoaderOrigins.end() && listed(origin->second);
        const bool mine = known && reloaded(origin->second);
        if (p_matching ? known && !mine : !mine) continue;
      }
      releaseSubtreeAnimators(child.get());
      p_container->removeChild(child.get());
    }
  };
  std::vector<ReloadRecord> records;
  std::vector<SmartReference<SceneObject>> groups;
  collectGroups(this, groups);
  for (const SmartReference<SceneObject>& group : groups) {
    SmartReference<SceneObject> destination, source;
    for (const SmartReference<SceneObject>& child : std::vector<SmartReference<SceneObject>>(group->getChildren())) {
      const bool isDestination = isType(child.get(), "BKDO"), isSource = isType(child.get(), "BKSO");
      if (!isDestination && !isSource) continue;
      takeOut(child.get(), matches(child.get()));
      (isDestination ? destination : source) = child;
    }
    // A group with neither a source nor a destination stays in the baker untouched.
    if (!destination && !source) continue;
    // Recorded before the removals below, so its references keep the two alive. One whose own file
    // was not reloaded is recorded as well but stays in its group.
    records.push_back({group->name, source, destination});
    if (destination && matches(destination.get())) group->removeChild(destination.get());
    if (source && matches(source.get())) group->removeChild(source.get());
    // groups still holds a reference, so the group survives between leaving its parent and
    // entering holding.
    if (SceneObject* parent = group->getParent()) parent->removeChild(group.get());
    holding->addChild(group, false);
  }

  // 10. The loaded objects by name.
  std::vector<LoadedObject> objects;
  for (const auto& [group, path] : loaded) {
    std::vector<SmartReference<SceneObject>> found;
    collectLoadedObjects(group.get(), found);
    for (SmartReference<SceneObject>& object : found) objects.push_back({object, path});
  }
  // Groups are created in name order, whatever the order in the files. The sort is stable, so
  // objects of equal name stay in the order they were loaded.
  std::stable_sort(objects.begin(), objects.end(),
                   [](const LoadedObject& a, const LoadedObject& b) { return a.object->name < b.object->name; });

  // 11. Sort them into the groups.
  for (const LoadedObject& loadedObject : objects) {
    SceneObject* object = loadedObject.object.get();
    std::string stem;
    const BakerObjectCategory category = categorizeBakerObjectName(object->name, stem);
    if (category == BAKER_CATEGORY_NONE) {
      logWarning("baker autoload: object \"%s\" could not be categorized as a high or low poly mesh, and will be "
                 "omitted",
                 object->name.c_str());
      continue;
    }
    SmartReference<SceneObject> group;
    // Only direct children are searched, ignoring case: "Wall_high" and "wall_low" share one
    // group, named "Wall" because capitals sort first. The length test comes first and keeps
    // name[i] in range.
    for (const SmartReference<SceneObject>& child : getChildren()) {
      if (!isType(child.get(), "GRPO") || child->name.size() != stem.size()) continue;
      bool same = true;
      for (size_t i = 0; same && i < stem.size(); ++i)
        same = std::tolower(static_cast<unsigned char>(child->name[i])) ==
               std::tolower(static_cast<unsigned char>(stem[i]));
      if (same) {
        group = child;
        break;
      }
    }
    if (!group) {
      group = newBakeGroup(scene, stem);
      addChild(group, false);
      SmartReference<SceneObject> source, destination;
      // The record's name has to equal the stem exactly, capitals included. It is erased once
      // used, so step 13 does not bring the same source and destination back a second time.
      auto record = std::find_if(records.begin(), records.end(), [&](const ReloadRecord& r) { return r.groupName == stem; });
      if (record != records.end()) {
        source = record->source;
        destination = record->destination;
        records.erase(record);
      }
      if (!source) {
        source = new BakerSourceSceneObject(scene);
        source->name = "High";
        // Only a newly made source is hidden here; one taken from a record keeps its state.
        source->setHidden(true, true);
      }
      if (!destination) {
        destination = new BakerDestinationSceneObject(scene);
        destination->name = "Low";
      }
      group->addChild(source, false);
      group->addChild(destination, false);
    }
    if (category == BAKER_CATEGORY_HIGH) {
      // Looked up again because a group found by name skipped the block above. Without a scene the
      // result is null and the object is left out.
      auto* source = static_cast<BakerSourceSceneObject*>(scene ? scene->findObjectOfType(fourCC("BKSO"), group.get()) : nullptr);
      if (!source) continue;
      // With objects from several files the source names the file of the last one sorted in. The
      // origin kept per uid still tells them apart, and both takeOut and removeQuickLoaderFile go
      // by it.
      source->externalMeshPath = loadedObject.path;
      source->addChild(loadedObject.object, false);
      quickLoaderOrigins[loadedObject.object->uid] = loadedObject.path;
      continue;
    }
    // Low and cage objects both need the destination, since the cage hangs below it.
    auto* destination =
        static_cast<BakerDestinationSceneObject*>(scene ? scene->findObjectOfType(fourCC("BKDO"), group.get()) : nullptr);
    if (!destination) continue;
    if (category == BAKER_CATEGORY_LOW) {
      destination->externalMeshPath = loadedObject.path;
      destination->addChild(loadedObject.object, false);
      quickLoaderOrigins[loadedObject.object->uid] = loadedObject.path;
      destination->buildPanel();
      continue;
    }
    // A destination has one cage: further cage objects join the one found, and a new one is made
    // only when there is none.
    SmartReference<SceneObject> cage = destination->findCage();
    if (!cage) cage = new BakerDestinationCageSceneObject(scene);
    cage->name = "Cage";
    cage->setHidden(true, true);
    static_cast<BakerDestinationCageSceneObject*>(cage.get())->externalMeshPath = loadedObject.path;
    destination->addChild(cage, false);
    cage->addChild(loadedObject.object, false);
    quickLoaderOrigins[loadedObject.object->uid] = loadedObject.path;
    destination->buildPanel();
  }

  // 12. The recorded settings, without transforms.
  settingsHelper->applyChildSettings(*this, settings, false);
  settingsHelper->releaseChildSettings(settings);

  // 13. Records of the one reloaded entry come back as groups of their own.
  if (p_index >= 0) {
    // These records found no loaded object with their group's name. After a full reload they are
    // dropped below, and step 17 alone decides what returns.
    for (ReloadRecord& record : records) {
      SmartReference<SceneObject> group = newBakeGroup(scene, record.groupName);
      if (record.source) group->addChild(record.source, false);
      if (record.destination) group->addChild(record.destination, false);
      addChild(group, false);
    }
  }
  records.clear();

  if (scene) {
    // 14.
    scene->poseSubtreeAtTime(*this, scene->timeline.getCurrentTime());
    // 15. A scene that had no mesh frames its cameras on the loaded ones.
    if (!hadMeshes) {
      // Measured after the pose above, so the cameras frame the meshes as they stand at the
      // current time.
      const Bounds box = scene->computeMeshBounds();
      const float corners[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                box.maximum.x, box.maximum.y, box.maximum.z};
      std::vector<SmartReference<SceneObject>> cameras;
      scene->collectObjectsOfType(cameras, fourCC("CAMO"));
      for (const SmartReference<SceneObject>& camera : cameras)
        static_cast<CameraSceneObject*>(camera.get())->frameBounds(corners);
    }
  }
  // 16.
  popSearchPathScope();

  // 17. Old groups that still hold meshes go back to the baker.
  // The others are dropped; a group whose name no group of the baker carries any more lost
  // every object it held, which the user is told.
  for (const SmartReference<SceneObject>& group : std::vector<SmartReference<SceneObject>>(holding->getChildren())) {
    // This runs after step 11, so findChild sees the new groups: an empty old group that was
    // rebuilt under its name goes without a warning.
    if (hasFilledGroupObject(*group)) {
      addChild(group, false);
    } else if (!findChild(group->name)) {
      logWarning("baker reload: group %s is empty and was removed", group->name.c_str());
    }
  }
  holding->removeAllChildren();
  holding = nullptr;

  // 18.
  applyFixMirroredTangents();
  separateHighPolyMaterials();
  // Only 0 and 1 are passed on; with any other value the meshes keep their own tangent
  // calculation.
  if (tangentCalculation == 0 || tangentCalculation == 1) {
    std::vector<MeshSceneObject*> meshes;
    collectMeshesOutsideSources(this, meshes);
    for (MeshSceneObject* mesh : meshes) mesh->setTangentCalculation(uint32_t(tangentCalculation));
    // (Linked texture projects take the baked maps once texture projects exist.)
  }
  // Unlike the list above, this one includes the source meshes. The refresh comes after the
  // settings and materials are in place, as it has to work on their final state.
  std::vector<MeshSceneObject*> meshes;
  collectAllMeshes(this, meshes);
  for (MeshSceneObject* mesh : meshes) {
    mesh->refreshTessellation(false);
    mesh->refreshMaterialVertexModifiers();
  }
  if (scene) scene->postMeshChange(this, true);
  return true;
}

// Returns the newest time of the listed files, 0 when there is none: 100 and 250 give 250. It also
// updates each readable entry's time and changed flag.
uint64_t BakerSceneObject::refreshQuickLoaderTimes() {
  uint64_t result = 0;
  for (QuickLoaderEntry& entry : quickLoaderFiles) {
    if (entry.path.empty()) continue;
    const std::string absolute = pathMakeAbsolute(entry.path.c_str());
    if (isFileReadable(absolute.c_str())) {
      const uint64_t time = getFileModificationTime(absolute.c_str());
      // Compared with the time of the previous call, which the next line replaces, so the flag
      // covers only the span between two calls.
      entry.changed = time != entry.modificationTime;
      entry.modificationTime = time;
      result = std::max(result, time);
    } else {
      // An unreadable file counts with its last known time, so a file that is briefly gone while
      // being rewritten does not move the result.
      result = std::max(result, entry.modificationTime);
    }
  }
  return result;
}

// True means that the newest time has moved, not that a reload succeeded: the results of
// reloadQuickLoader are not looked at.
bool BakerSceneObject::autoReloadQuickLoader() {
  if (!autoReload) return false;
  const uint64_t time = refreshQuickLoaderTimes();
  if (time == lastModificationTime) return false;
  // Stored before the reloads, so a file that fails to load is not tried again at every call but
  // only after the times change.
  lastModificationTime = time;
  for (size_t i = 0; i < quickLoaderFiles.size(); ++i) {
    if (!quickLoaderFiles[i].changed) continue;
    quickLoaderFiles[i].changed = false;
    // One index at a time, so objects that came from the other listed files stay in place.
    reloadQuickLoader(int32_t(i));
  }
  return true;
}

void BakerSceneObject::checkQuickLoaderFiles() {
  if (quickLoaderFiles.empty()) return;
  bool erased = false;
  // i advances only past a kept entry, because erase moves the next one into its place.
  for (size_t i = 0; i < quickLoaderFiles.size();) {
    if (quickLoaderFiles[i].path.empty()) {
      quickLoaderFiles.erase(quickLoaderFiles.begin() + std::ptrdiff_t(i));
      erased = true;
      continue;
    }
    std::string path = quickLoaderFiles[i].path;
    // Relocation comes before the readability test, so a file that has merely moved keeps its row
    // under the new path.
    if (locateModel(path) == LOCATE_FOUND_ELSEWHERE) setQuickLoaderPath(i, path);
    if (!isFileReadable(pathMakeAbsolute(quickLoaderFiles[i].path.c_str()).c_str())) {
      quickLoaderFiles.erase(quickLoaderFiles.begin() + std::ptrdiff_t(i));
      erased = true;
      continue;
    }
    ++i;
  }
  if (erased) {
    for (size_t i = 0; i < quickLoaderFiles.size(); ++i) {
      // Each entry stores its own position. When rows 0 and 2 of four are erased, the old rows 1
      // and 3 have to become 0 and 1.
      quickLoaderFiles[i].index = i;
      quickLoaderFiles[i].owner = this;
    }
    logWarning("Some of the quick Loader files in the Baker could not be found, removing them from the quick loader "
               "selection.");
  }
  // Rebuilt even when nothing was erased, since a relocation may have changed a row.
  if (quickLoaderWindow && bakerPanelHooks().buildQuickLoaderPanel)
    bakerPanelHooks().buildQuickLoaderPanel(*this, *quickLoaderWindow);
}

void BakerSceneObject::readFinalize() { checkQuickLoaderFiles(); }

namespace {

// Removes every group below p_root that has no child when the walk reaches it.
void removeEmptyGroups(SceneObject* p_root) {
  // Walks a copy, as removeChild changes the list. A group is tested before its children, so one
  // whose only child is an empty group stays.
  for (const SmartReference<SceneObject>& child : std::vector<SmartReference<SceneObject>>(p_root->getChildren())) {
    if (isType(child.get(), "GRPO") && child->getChildCount() == 0) {
      p_root->removeChild(child.get());
      continue;
    }
    removeEmptyGroups(child.get());
  }
}

}  // namespace

void BakerSceneObject::removeQuickLoaderFile(uint64_t p_index) {
  if (p_index >= quickLoaderFiles.size()) return;
  // 1.
  const std::string path = quickLoaderFiles[p_index].path;
  // The path was copied out first, because erase destroys the entry that held it.
  quickLoaderFiles.erase(quickLoaderFiles.begin() + std::ptrdiff_t(p_index));
  if (quickLoaderWindow && bakerPanelHooks().buildQuickLoaderPanel)
    bakerPanelHooks().buildQuickLoaderPanel(*this, *quickLoaderWindow);
  for (size_t i = 0; i < quickLoaderFiles.size(); ++i) quickLoaderFiles[i].index = i;
  // 2.
  if (!path.empty()) {
    // An empty row brought in no objects, so this part runs only for a real path.
    std::vector<SmartReference<SceneObject>> destinations, sources;
    collectGroupObjects(this, destinations, sources);
    // A source or destination that also holds another listed file's objects keeps those (and
    // names that file from then on); the removed file's objects leave every one of them.
    auto otherFile = [&](const SceneObject& p_child) -> const std::string* {
      // Null means no recorded origin, the removed file itself or a file no longer listed.
      // Otherwise the pointer leads into quickLoaderOrigins, which the loop below only reads, so
      // kept can still be used after the children are gone.
      const auto origin = quickLoaderOrigins.find(p_child.uid);
      if (origin == quickLoaderOrigins.end() || origin->second == path) return nullptr;
      for (const QuickLoaderEntry& entry : quickLoaderFiles)
        if (entry.path == origin->second) return &origin->second;
      return nullptr;
    };
    for (const auto* list : {&destinations, &sources})
      for (const SmartReference<SceneObject>& object : *list) {
        // externalPathOf gives null for other types, so both lists may hold only sources and
        // destinations. external is a reference: assigning to it changes the object.
        std::string& external = *externalPathOf(object.get());
        const bool matching = external == path;
        const std::string* kept = nullptr;
        const std::vector<SmartReference<SceneObject>> children = object->getChildren();
        for (const SmartReference<SceneObject>& child : children) {
          const std::string* other = otherFile(*child);
          const auto origin = quickLoaderOrigins.find(child->uid);
          const bool mine = origin != quickLoaderOrigins.end() && origin->second == path;
          if (other) kept = other;
          // When A is removed, a source that names A loses A's children and those without a listed
          // origin but keeps B's. A source that names B loses only A's.
          if (matching ? other != nullptr : !mine) continue;
          releaseSubtreeAnimators(child.get());
          object->removeChild(child.get());
        }
        // An object that names another file keeps its path and place. A matching one takes over
        // the file of the last child kept; with none kept it leaves its group, and the last step
        // removes that group if it is now empty.
        if (!matching) continue;
        if (kept)
          external = *kept;
        else if (object->getParent())
          object->getParent()->removeChild(object.get());
      }
  }
  // 3.
  removeEmptyGroups(this);
}

}  // namespace orvo
