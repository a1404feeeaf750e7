// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ExternalSceneObject (EXTO): a model file kept in the scene by reference.
//
// A transform object whose children are what the model importer made of the file (mesh
// objects with their sub-meshes, lights, cameras, groups). It remembers the file's path
// (relative to the working folder, the resource folder), the file's modification time at the
// last load (nanoseconds since 1970) and the import options, and owns the AnimationSet that
// plays the file's animations with the user's custom ranges. The set's "CurrentAnimation",
// "AnimationProgress" and "PlaybackSpeed" are animated properties of this object.
//
// reload reads the file again into a fresh holder; only when that succeeds are the old
// children replaced, after which the user's edits are carried over from the old children to
// the new ones matched by name and type code (ChildSettings): flags, hidden state, keyframes,
// mesh draw and subdivision settings, sub-mesh materials, the camera's safe frame, and the
// transforms unless "Replace Transforms on Reload" is on. A file that cannot be opened or
// read leaves the object, its children and its animations as they were.
//
// Stored as the "SObject" block, the "ExternSO" block and, with imported animations, the
// animation set's blocks (externalsceneobjectio.cpp). Loading goes through the installed
// ExternalModelLoader (scene/externalmodelloader.h).
//
// Browsing for another file is the panel's (browseExternalReference, scenepanel/objectpanels.h):
// the scene shows no dialogs. When the program regains focus the editor calls reloadIfChanged
// on every external model of the scene (Editor::reloadUserExternals, with autoModelReload on);
// kvtool's scene run calls it directly.
//
// Main thread only; a reload blocks it for its whole duration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim/animationset.h"
#include "core/smartreference.h"
#include "scene/externalmodelloader.h"
#include "scene/transformsceneobject.h"

namespace orvo {

class AnimatedPropertySet;
class MaterialResource;

class ExternalSceneObject : public TransformSceneObject {
 public:
  // What a reload carries over for one object below the reference.
  class ChildSettings : public SmartReferenceObject {
   public:
    std::string name;
    uint32_t typeCode = 0x58585858u;  // "XXXX" until set
    int32_t flagBits = 0;             // the object's flags masked with 0x11
    bool hidden = false;              // its own hidden flag
    int32_t tangentSpace = 0;         // mesh objects
    bool castShadows = true;
    bool cullBackFaces = true;
    SmartReference<AnimatedPropertySet> properties;  // its keyframes
    SmartReference<MaterialResource> material;       // sub-mesh objects
    bool safeFrame = false;                          // camera objects
    float localMatrix[16] = {};
    float pivot[3] = {};
    // Subdivision settings (mesh objects).
    bool subdivisionEnabled = false;
    int32_t subdivisionMode = 0;
    int32_t subdivisionLevel = 1;
    float pnSmoothing = 1.0f;
    int32_t pnTessellation = 0;
    bool sharpenCorners = true;
    int32_t geometryReduction = 0;
    int32_t wireframeMode = 0;
    bool keepHardEdges = false;
    bool cornerHardEdges = false;
    std::vector<SmartReference<ChildSettings>> children;
  };
  using ChildSettingsList = std::vector<SmartReference<ChildSettings>>;

  explicit ExternalSceneObject(Scene* p_scene);
  ~ExternalSceneObject() override;

  // ---- SceneObject ----
  uint32_t getTypeCode() const override { return fourCC("EXTO"); }
  // The placement scales; the imported animations scale with it.
  void applyScale(float p_factor, bool p_importedChange) override;
  // On EventStasisGather the imported animations go to the undo cache under stasisKey.
  void handleEvent(Event& p_event) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;
  void readFinalize() override;

  // ---- Own operations ----
  // Loads the file below this object (keeping the file's animations when asked); on success
  // the path (relative), the modification time and the material modifiers are updated.
  // False, with nothing changed, when the file cannot be read.
  bool loadFile(const std::string& p_path, bool p_keepAnimations);
  // Reads the referenced file again; true when the children were replaced.
  bool reload();
  // Auto-reload is on and the file on disk is newer than at the last load.
  bool isOutOfDate() const;
  // Reloads when out of date; true when it reloaded.
  bool reloadIfChanged();
  void setPath(const std::string& p_path);
  // Refers to another file and loads it; when nothing can be loaded from it the reference
  // keeps the file it had (and its children), and the answer is false.
  bool changePath(const std::string& p_path);
  uint64_t stasisKey() const { return (uid << 32) | 0x45534F41u; }

  // The set with the scene's frame rate handed in, as the model does before every use.
  AnimationSet& getAnimationSet();

  // The reference p_object is or lies below; null when there is none.
  static const ExternalSceneObject* enclosing(const SceneObject* p_object);
  // Whether p_object may be moved under p_newParent. Everything below a reference is the file's
  // and is replaced by what the file holds at every reload, so an object from outside the
  // reference (a light, a mesh, another reference) may not go into it: it would be lost at the
  // next reload. Objects already below that reference may move about inside it. When refused,
  // r_reason says why.
  static bool mayMoveInto(const SceneObject& p_newParent, const SceneObject& p_object, std::string& r_reason);
  // The outermost reference p_object is or lies below; null when there is none. New objects
  // (duplicates, pastes) that would land below a reference go beside this one instead.
  static SceneObject* outermostEnclosing(SceneObject* p_object);

  void gatherChildSettings(SceneObject& p_object, ChildSettingsList& r_list);
  void applyChildSettings(SceneObject& r_object, const ChildSettingsList& p_list, bool p_restoreTransforms);
  void releaseChildSettings(ChildSettingsList& r_list);

  int64_t modificationTime = 0;
  std::string path;
  bool autoReload = true;
  bool replaceTransformsOnReload = true;
  bool rtReload = false;  // "rtreload": stored, nothing depends on it
  bool importMeshes = true;
  bool importLights = true;
  bool importCameras = true;
  bool importMaterials = false;  // stored and shown; loading does not read it
  bool fullScene = false;
  bool unitsChecked = true;      // false: the legacy unit handling (scale only)

 private:
  // The loader's options for this object, with the given target.
  ExternalModelLoader::Options loadOptions(SmartReference<SceneObject> p_target, bool p_keepAnimations) const;
  // The file loaded into a new holder; null (logged by the importer) when it cannot be read.
  SmartReference<ExternalSceneObject> loadIntoHolder(const std::string& p_path, bool p_keepAnimations);
  // The holder's children become this object's last children and its imported animations
  // replace this object's.
  void adoptLoaded(ExternalSceneObject& r_holder);
  // What loadFile does once the file was read.
  void finishLoad(const std::string& p_path);
  // Rest tangents of the skinned meshes below from their meshes (scenes written before the
  // skin kept them).
  void refreshSkinnedTangents();
  // The "ExternSO" block and what follows it, whatever the stream is for.
  void readStored(Serializer& p_serializer);

  // The file the children came from and the options that shaped them.
  struct LoadedFrom {
    std::string path, folder;
    int64_t time = 0;
    bool meshes = true, lights = true, cameras = true, fullScene = false, unitsChecked = true;
  };
  LoadedFrom loadedFrom() const;
  void restoreLoadedFrom(const LoadedFrom& p_from);

  // The resource folder when path was last set: a relative path is relative to it, also after
  // the scene was saved to another folder. Empty: path was set while there was none.
  std::string m_pathFolder;

  AnimationSet m_animationSet;
};

}  // namespace orvo
