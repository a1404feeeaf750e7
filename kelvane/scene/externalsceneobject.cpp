// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ExternalSceneObject: construction, loading, reloading and the carry-over of the user's edits.
// The "ExternSO" block is in externalsceneobjectio.cpp.
#include "scene/externalsceneobject.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "anim/animatedpropertyset.h"
#include "anim/sceneobjectanimator.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/preferences.h"
#include "material/materialresource.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/tangentgenerator.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/sceneoutline.h"
#include "scene/sceneposing.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// The names from below p_top down to p_object; false when p_object is not below p_top.
bool namesBelow(const SceneObject* p_top, const SceneObject* p_object, std::vector<std::string>& r_names) {
  // Climbs from the object to p_top, then reverses the list: for p_top > Body > Door the climb
  // gives Door, Body and the result is Body, Door. p_top itself yields an empty list and false.
  r_names.clear();
  for (const SceneObject* at = p_object; at; at = at->getParent()) {
    if (at == p_top) {
      std::reverse(r_names.begin(), r_names.end());
      return !r_names.empty();
    }
    r_names.push_back(at->name);
  }
  return false;
}

// What was selected before a reload: the object, and its names below the reference when it was
// one of the objects the reload replaces.
struct SelectedBeforeReload {
  SmartReference<SceneObject> object;
  std::vector<std::string> names;
};

ExternalModelLoader*& installedLoader() {
  static ExternalModelLoader* loader = nullptr;
  return loader;
}

// Every object below p_object, parents first.
void collectDescendants(SceneObject& p_object, std::vector<SceneObject*>& r_objects) {
  for (const SmartReference<SceneObject>& child : p_object.getChildren()) {
    r_objects.push_back(child.get());
    collectDescendants(*child, r_objects);
  }
}

// The file a stored path names: a relative path is relative to the folder it was set in (see
// m_pathFolder), which a save into another folder does not move.
std::string modelFile(const std::string& p_path, const std::string& p_folder) {
  return p_folder.empty() ? pathMakeAbsolute(p_path.c_str()) : pathMakeAbsolute(p_path.c_str(), p_folder.c_str());
}

}  // namespace

void setExternalModelLoader(ExternalModelLoader* p_loader) { installedLoader() = p_loader; }
ExternalModelLoader* externalModelLoader() { return installedLoader(); }

// registerModelProperties ties animated properties to the storage of m_animationSet, and the
// destructor has to undo this. Without an animator the set just holds its starting values.
ExternalSceneObject::ExternalSceneObject(Scene* p_scene) : TransformSceneObject(p_scene) {
  m_animationSet.currentAnimation = 0;
  m_animationSet.progress = 0.0f;
  m_animationSet.playbackSpeed = 1.0f;
  if (animator) {
    m_animationSet.registerModelProperties(*animator);
    // Progress and speed are driven by their keys alone: automatic keying leaves them alone
    // and the property explorer does not list them.
    for (const char* name : {"AnimationProgress", "PlaybackSpeed"}) {
      if (AnimatedProperty* property = animator->propertySet->findAnimatedProperty(name, nullptr, true)) {
        property->locked = 1;
        property->hidden = 1;
      }
    }
  }
}

// m_animationSet is a member of this class while the animator comes from a base class, so the set
// is destroyed first. Without the removal below, the property set would for a while hold
// properties bound to storage that is gone.
ExternalSceneObject::~ExternalSceneObject() {
  // The properties bound to the set are destroyed with the animator's property set; they must
  // not outlive the set's storage.
  if (AnimatedPropertySet* set = animator ? animator->propertySet.get() : nullptr) {
    for (const char* name : {"CurrentAnimation", "AnimationProgress", "PlaybackSpeed"})
      if (AnimatedProperty* property = set->findAnimatedProperty(name, nullptr, true)) set->removeProperty(property);
  }
  m_animationSet.owner = nullptr;
}

AnimationSet& ExternalSceneObject::getAnimationSet() {
  m_animationSet.sceneFrameRate = sceneFrameRate(scene);
  return m_animationSet;
}

void ExternalSceneObject::applyScale(float p_factor, bool p_importedChange) {
  TransformSceneObject::applyScale(p_factor, p_importedChange);
  if (p_factor != 1.0f) m_animationSet.importedSet.multiplyScale(p_factor);
}

// EditorHistory::readBack sends this event before it reads a snapshot, so the imported animations
// are stored under this object's key in time. An object without imported animations stores
// nothing.
void ExternalSceneObject::handleEvent(Event& p_event) {
  if (dynamic_cast<EventStasisGather*>(&p_event) && m_animationSet.hasImportedAnimations())
    m_animationSet.importedSet.storeToStasis(stasisKey());
}

// ---- Loading ----

ExternalModelLoader::Options ExternalSceneObject::loadOptions(SmartReference<SceneObject> p_target,
                                                              bool p_keepAnimations) const {
  ExternalModelLoader::Options options;
  options.scene = scene;
  options.target = std::move(p_target);
  options.tangentMethod = preferences().defaultTangentMethod;
  // The document among the ancestors (the scene's root); without one, metres at scale 1.
  const DocumentSceneObject* document = nullptr;
  // Takes the nearest document, starting at this object and stopping at the first hit. When the
  // climb finds none, as for an object outside the tree, the scene's own document is used.
  for (const SceneObject* at = this; at && !document; at = at->getParent())
    if (at->getTypeCode() == fourCC("DOCO")) document = static_cast<const DocumentSceneObject*>(at);
  if (!document && scene) document = scene->document;
  if (document) {
    options.importUnits = document->importUnits;
    options.sceneUnits = document->sceneUnits;
    options.scale = document->scale;
    options.useFileUnits = document->useFileUnits;
  } else {
    options.useFileUnits = false;
  }
  options.importMeshes = importMeshes;
  options.importLights = importLights;
  options.importCameras = importCameras;
  options.fullScene = fullScene;
  options.legacyUnits = !unitsChecked;
  options.keepAnimations = p_keepAnimations;
  return options;
}

SmartReference<ExternalSceneObject> ExternalSceneObject::loadIntoHolder(const std::string& p_path,
                                                                         bool p_keepAnimations) {
  // Common first half of loadFile and reload. Null means that nothing of this object was touched,
  // whether no loader is installed, the file type is not supported or the read failed.
  ExternalModelLoader* loader = externalModelLoader();
  if (!loader) {
    logError("ExternalSceneObject::loadFile - no model loader for %s", p_path.c_str());
    return nullptr;
  }
  if (!loader->isSupportedFile(p_path)) {
    logDebug("ExternalSceneObject::loadFile - cannot determine file type of model %s", p_path.c_str());
    logError("cannot determine file type of model %s", p_path.c_str());
    return nullptr;
  }
  // The file goes into a holder outside the scene tree, so that a failed read leaves this
  // object, its children and its animations as they were.
  SmartReference<ExternalSceneObject> holder(new ExternalSceneObject(scene));
  holder->name = name;
  if (!loader->loadFile(p_path, loadOptions(holder, p_keepAnimations))) return nullptr;
  return holder;
}

void ExternalSceneObject::adoptLoaded(ExternalSceneObject& r_holder) {
  AnimationSet& held = r_holder.m_animationSet;
  // The set is cleared before the swap, so the old clips are dropped here and do not travel into
  // the holder.
  m_animationSet.importedSet.clear();
  m_animationSet.importedSet.swapContents(held.importedSet);
  m_animationSet.fromAlembic = held.fromAlembic;
  if (m_animationSet.hasImportedAnimations()) m_animationSet.currentAnimation = held.currentAnimation;
  m_animationSet.updateCurrentAnimationRange();
  // The holder stands at the identity, so the local matrices the importer gave are the
  // placements below this object.
  const std::vector<SmartReference<SceneObject>> loaded = r_holder.getChildren();
  for (const SmartReference<SceneObject>& child : loaded) addChild(child, false);
}

// path and m_pathFolder are a pair and change together, because the relative path has a meaning
// only with the folder it was made against. The time stored here is the one isOutOfDate compares
// with later.
void ExternalSceneObject::finishLoad(const std::string& p_path) {
  path = pathMakeRelative(p_path.c_str());
  m_pathFolder = getResourceFolder();
  modificationTime = int64_t(getFileModificationTime(pathMakeAbsolute(p_path.c_str()).c_str()));
  if (scene) scene->refreshMaterialModifiersBelow(this);
}

// Nothing changes until the holder is complete. Children already here stay, and the loaded ones
// are added after them; replacing children is the work of reload, which removes the old ones
// before it adopts.
bool ExternalSceneObject::loadFile(const std::string& p_path, bool p_keepAnimations) {
  SmartReference<ExternalSceneObject> holder = loadIntoHolder(p_path, p_keepAnimations);
  if (!holder) return false;
  adoptLoaded(*holder);
  finishLoad(p_path);
  return true;
}

// Works in two halves. First the file is located, opened and loaded into a holder, and a failure
// there returns false with the children untouched. Only then are the selection and the child
// settings gathered, the old children removed, the new ones adopted and the settings applied.
// Gathering has to come before the removal, and the tessellation and animation passes at the end
// need the settings in place.
bool ExternalSceneObject::reload() {
  const auto start = std::chrono::steady_clock::now();
  // A reload that changes nothing takes back the name it gave, so that the next, unrelated step
  // is not named after it.
  const bool named = pendingActionName().empty();
  // A name the caller had already set is kept, and unname then leaves it alone as well.
  setPendingActionNameIfNone("Reload " + name);
  auto unname = [named] {
    if (named) setPendingActionName("");
  };

  // The file, looked for in the search folders when it is not where the path says.
  std::string working = modelFile(path, m_pathFolder);
  enterSearchPathScope(working.c_str());
  locateFile(working, modelFileTypes(), false);
  popSearchPathScope();

  FileStream file(working.c_str(), FILE_MODE_READ);
  if (!file.isOpen()) {
    logError("Skipping reload - cannot open external model file '%s'", working.c_str());
    unname();
    return false;
  }
  // What the object holds now decides what is asked of the loader: a reference without imported
  // animations requests none, even when the file has some.
  const bool heldAnimations = m_animationSet.hasImportedAnimations();
  SmartReference<ExternalSceneObject> holder = loadIntoHolder(working, heldAnimations);
  if (!holder) {
    logError("Skipping reload - cannot load external model file '%s'", working.c_str());
    unname();
    return false;
  }

  // Selected objects among those replaced are selected again as their new counterparts (same
  // names from here down, same kind), so that the panel shows objects of the scene instead of
  // ones that left it, whose edits would go nowhere.
  std::vector<SelectedBeforeReload> selected;
  bool selectionReplaced = false;
  if (scene) {
    for (const SmartReference<SceneObject>& object : scene->selection) {
      SelectedBeforeReload entry{object, {}};
      // namesBelow stands on the left of the || so that it runs for each object; the other way
      // round, no names would be gathered after the first hit.
      selectionReplaced = namesBelow(this, object.get(), entry.names) || selectionReplaced;
      selected.push_back(entry);
    }
  }

  ChildSettingsList settings;
  gatherChildSettings(*this, settings);
  // The old objects let go of their animators' property sets (the settings hold them).
  std::vector<SceneObject*> old;
  collectDescendants(*this, old);
  for (SceneObject* object : old) {
    // gatherChildSettings has to run before this step: from here on its entries are what keeps the
    // old keyframes alive until they are copied.
    if (SceneObjectAnimator* oldAnimator = object->getAnimator()) {
      oldAnimator->owner = nullptr;
      oldAnimator->propertySet = nullptr;
    }
  }
  removeAllChildren();
  adoptLoaded(*holder);
  holder = nullptr;
  finishLoad(working);

  applyChildSettings(*this, settings, !replaceTransformsOnReload);
  releaseChildSettings(settings);

  if (selectionReplaced) {
    SceneOutline outline(*scene);
    outline.selectObject(nullptr, false, false);
    for (const SelectedBeforeReload& entry : selected) {
      SceneObject* found = entry.object.get();
      if (!entry.names.empty()) {
        found = this;
        // Goes down one name at a time, and once a level is missing the result stays null. For
        // Body, Door it looks for Body below this object and then for Door below Body.
        for (const std::string& name : entry.names) found = found ? found->findChild(name).get() : nullptr;
        if (found && found->getTypeCode() != entry.object->getTypeCode()) found = nullptr;
      }
      if (found) outline.selectObject(found, true, false);
    }
  }

  // Gathered afresh, because the pointers in old belong to the removed objects. applyChildSettings
  // only sets the subdivision fields, so meshes with subdivision on are tessellated here, and
  // their material modifiers are refreshed after that.
  std::vector<SceneObject*> loaded;
  collectDescendants(*this, loaded);
  for (SceneObject* object : loaded) {
    if (object->getTypeCode() != fourCC("MSHO")) continue;
    auto* meshObject = static_cast<MeshSceneObject*>(object);
    if (!meshObject->subdivision || !meshObject->subdivision->enabled) continue;
    meshObject->refreshTessellation(true);
    meshObject->refreshMaterialVertexModifiers();
    updateSubMeshMaterialModifiers(scene, meshObject, nullptr);
  }
  if (scene) scene->animateToCurrentFrame();

  // Counted in whole milliseconds: 1234 ms is logged as 1.234000, and a run shorter than one
  // millisecond as 0.000000.
  const double seconds =
      double(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()) /
      1000.0;
  logInfo("Reload - %f seconds", seconds);
  postEvent(SmartReference<Event>(new EventSceneChange(false)));
  return true;
}

bool ExternalSceneObject::isOutOfDate() const {
  if (!autoReload) return false;
  // A time of 0 does not count as newer. With modificationTime 500, a file at 500 or 400 is left
  // alone and one at 501 is out of date. Before the first load the stored time is 0, so a file
  // with any other time counts as newer.
  const uint64_t current = getFileModificationTime(modelFile(path, m_pathFolder).c_str());
  return current != 0 && int64_t(current) > modificationTime;
}

// A failed reload leaves the stored time unchanged, so the next call tries again.
bool ExternalSceneObject::reloadIfChanged() { return isOutOfDate() && reload(); }

// Only the reference changes: children, animations and modificationTime remain those of the last
// load until a reload succeeds.
void ExternalSceneObject::setPath(const std::string& p_path) {
  path = pathMakeRelative(p_path.c_str());
  m_pathFolder = getResourceFolder();
}

// reload reads path and m_pathFolder, so the new values have to be in place before it runs. On
// failure both go back together, since one without the other could name a different file.
bool ExternalSceneObject::changePath(const std::string& p_path) {
  const std::string keptPath = path, keptFolder = m_pathFolder;
  setPath(p_path);
  if (reload()) return true;
  path = keptPath;
  m_pathFolder = keptFolder;
  return false;
}

// Starts at the object itself, so an external model is its own enclosing one. The nearest wins:
// for a mesh in reference B inside reference A the answer is B, where outermostEnclosing gives A.
const ExternalSceneObject* ExternalSceneObject::enclosing(const SceneObject* p_object) {
  for (const SceneObject* at = p_object; at; at = at->getParent())
    if (at->getTypeCode() == fourCC("EXTO")) return static_cast<const ExternalSceneObject*>(at);
  return nullptr;
}

SceneObject* ExternalSceneObject::outermostEnclosing(SceneObject* p_object) {
  SceneObject* found = nullptr;
  for (SceneObject* at = p_object; at; at = at->getParent())
    if (at->getTypeCode() == fourCC("EXTO")) found = at;
  return found;
}

bool ExternalSceneObject::mayMoveInto(const SceneObject& p_newParent, const SceneObject& p_object,
                                      std::string& r_reason) {
  const ExternalSceneObject* target = enclosing(&p_newParent);
  // The moved object is judged by its parent, because enclosing would return an external model
  // itself. A reference B lying directly inside A may thus move about in A, but a mesh of A may
  // not go into B.
  if (!target || enclosing(p_object.getParent()) == target) return true;
  r_reason = "cannot move '" + p_object.name + "' into the external model '" + target->name +
             "': its contents are replaced by the objects of its file at every reload";
  return false;
}

// ---- Carrying the user's edits over a reload ----

void ExternalSceneObject::gatherChildSettings(SceneObject& p_object, ChildSettingsList& r_list) {
  for (const SmartReference<SceneObject>& child : p_object.getChildren()) {
    SmartReference<ChildSettings> entry(new ChildSettings());
    entry->name = child->name;
    entry->typeCode = child->getTypeCode();
    entry->flagBits = int32_t(child->flags & 0x11u);
    entry->hidden = (child->flags & SOF_HIDDEN) != 0;
    entry->properties = child->getAnimator() ? child->getAnimator()->propertySet : nullptr;
    std::memcpy(entry->localMatrix, child->getLocalTransform().m, sizeof(entry->localMatrix));
    std::memcpy(entry->pivot, child->transform.pivot, sizeof(entry->pivot));
    if (entry->typeCode == fourCC("MSHO")) {
      const auto& meshObject = static_cast<const MeshSceneObject&>(*child);
      entry->tangentSpace = meshObject.drawRecord.tangentSpace;
      entry->castShadows = meshObject.drawRecord.castShadows;
      entry->cullBackFaces = meshObject.drawRecord.cullBackFaces;
      // Without a descriptor the entry keeps its defaults, and these are applied if the new mesh
      // does have one: subdivision off, level 1.
      if (const MeshSubdivisionDescriptor* sd = meshObject.subdivision.get()) {
        entry->subdivisionEnabled = sd->enabled;
        entry->subdivisionMode = int32_t(sd->mode);
        entry->subdivisionLevel = int32_t(sd->level);
        entry->pnSmoothing = sd->pnSmoothing;
        entry->pnTessellation = int32_t(sd->pnTessellation);
        entry->sharpenCorners = sd->sharpenCorners;
        entry->geometryReduction = int32_t(sd->reduction);
        entry->wireframeMode = int32_t(sd->wireframeMode);
        entry->keepHardEdges = sd->keepHardEdges;
        entry->cornerHardEdges = sd->cornerHardEdges;
      }
    } else if (entry->typeCode == fourCC("SMHO")) {
      entry->material = static_cast<const SubMeshSceneObject&>(*child).getMaterial();
    } else if (entry->typeCode == fourCC("CAMO")) {
      entry->safeFrame = static_cast<const CameraSceneObject&>(*child).safeFrame;
    }
    r_list.push_back(entry);
    // The list holds references, so children filled in after the push still reach the stored
    // entry. The result mirrors the object tree, which lets applyChildSettings match level by
    // level.
    gatherChildSettings(*child, entry->children);
  }
}

void ExternalSceneObject::applyChildSettings(SceneObject& r_object, const ChildSettingsList& p_list,
                                             bool p_restoreTransforms) {
  const std::vector<SmartReference<SceneObject>> children = r_object.getChildren();
  for (const SmartReference<SceneObject>& child : children) {
    const ChildSettings* entry = nullptr;
    for (const SmartReference<ChildSettings>& candidate : p_list) {
      // Name and type code both have to match, and the first match wins: siblings alike in both
      // take the settings of the first such entry.
      if (candidate->name == child->name && candidate->typeCode == child->getTypeCode()) {
        entry = candidate.get();
        break;
      }
    }
    // This skips the whole subtree: if the file now calls Body Shell, then Shell and everything
    // below it keep the file's values, even a Door that was there before.
    if (!entry) continue;
    // Replaces just the bits in 0x11. Child flags 0x07 with stored bits 0x10 give 0x06 | 0x10,
    // that is 0x16.
    child->flags = (child->flags & ~0x11u) | (uint32_t(entry->flagBits) & 0x11u);
    if (entry->hidden) child->setHidden(true, true);
    if (p_restoreTransforms) {
      child->setPivot(entry->pivot[0], entry->pivot[1], entry->pivot[2]);
      matrix local;
      std::memcpy(local.m, entry->localMatrix, sizeof(local.m));
      child->setLocalTransform(local);
    }
    if (entry->properties && child->getPropertySet())
      child->getPropertySet()->copyKeyFramesFromDuplicate(entry->properties.get());
    if (entry->typeCode == fourCC("MSHO")) {
      auto& meshObject = static_cast<MeshSceneObject&>(*child);
      // Tangents are generated again only when the stored space differs from the loaded one and
      // there is a mesh. If there is no generator, or it yields nothing, the mesh keeps the
      // tangents it was loaded with.
      if (entry->tangentSpace != meshObject.drawRecord.tangentSpace && meshObject.mesh) {
        SmartReference<TangentGenerator> generator = createTangentGenerator(entry->tangentSpace);
        SmartReference<Mesh> generated =
            generator ? generator->generate(meshObject.mesh, hasMeshDeformation(meshObject)) : nullptr;
        if (generated) {
          renewMeshToken(generated.get());
          meshObject.setMesh(generated, entry->tangentSpace);
        }
      }
      meshObject.setCastShadows(entry->castShadows);
      meshObject.setCullBackFaces(entry->cullBackFaces);
      if (MeshSubdivisionDescriptor* sd = meshObject.subdivision.get()) {
        // Settings only: the subdivision is built again once every child has its settings.
        sd->enabled = entry->subdivisionEnabled;
        sd->mode = uint32_t(entry->subdivisionMode);
        sd->setLevel(entry->subdivisionLevel);
        sd->pnSmoothing = entry->pnSmoothing;
        // A negative value becomes 0 before the cast; -1 as an unsigned 32-bit number would be
        // 4294967295.
        sd->setPnTessellation(uint32_t(entry->pnTessellation < 0 ? 0 : entry->pnTessellation));
        sd->sharpenCorners = entry->sharpenCorners;
        sd->reduction = uint32_t(entry->geometryReduction);
        sd->wireframeMode = uint32_t(entry->wireframeMode);
        sd->keepHardEdges = entry->keepHardEdges;
        sd->cornerHardEdges = entry->cornerHardEdges;
      }
    } else if (entry->typeCode == fourCC("SMHO")) {
      if (entry->material) static_cast<SubMeshSceneObject&>(*child).setMaterial(entry->material);
    } else if (entry->typeCode == fourCC("CAMO")) {
      static_cast<CameraSceneObject&>(*child).safeFrame = entry->safeFrame;
    }
    applyChildSettings(*child, entry->children, p_restoreTransforms);
  }
}

// Lets go of property sets and materials through the whole tree before the entries themselves are
// dropped. It has to come after applyChildSettings, which still reads both.
void ExternalSceneObject::releaseChildSettings(ChildSettingsList& r_list) {
  for (SmartReference<ChildSettings>& entry : r_list) {
    entry->properties = nullptr;
    entry->material = nullptr;
    releaseChildSettings(entry->children);
  }
  r_list.clear();
}

}  // namespace orvo
