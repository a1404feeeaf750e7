// Scene: the container of one scene.
//
// A tree of SceneObjects under one root, the uid counter that names them, quick pointers to
// the objects every part of the program needs (document, render settings, current and default
// sky, main camera), the registries renderers walk every frame (visible sub-meshes, lights,
// fogs, shadow catchers, backdrops), the palette's material groups, the selection, the active
// tool slot and the timeline. It builds the default scene, answers searches by uid, name, path
// and type code, and fits camera clip planes to the content.
//
// The registries hold plain pointers; every registered thing removes itself when it stops
// qualifying or is destroyed. Adding an entry that is present is ignored; removal keeps the
// order of the rest; the light list holds at most 64.
//
// The scene is the receiver of the scene's events: each event goes to every object's
// handleEvent, depth first, parents before children.
//
// Reading and writing the scene stream (scene files, undo snapshots, object payloads) is in
// scenefile.cpp. While a trace backend exists each scene owns a traceable scene (made through
// the maker the trace library installs); the tracing itself lives above the scene.
// Main thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anim/timeline.h"
#include "core/eventdispatch.h"
#include "core/smartreference.h"
#include "render/cameraview.h"
#include "resource/skyboxresource.h"
#include "scene/sceneobject.h"
#include "scene/scenetraceable.h"
#include "scene/standins.h"
#include "scene/vpguide.h"
#include "scene/vptool.h"

namespace orvo {

struct SubMeshDrawItem;
class Light;
class Fog;
class MaterialGroup;
class MaterialResource;
class SceneReadProgress;
class Serializer;
class CameraSceneObject;
class DocumentSceneObject;
class RenderSceneObject;
class SkyBoxSceneObject;
struct BackdropRecord;

// The header field ("SHeader") of an autosave that names the scene file it was made from.
constexpr const char* kAutosaveSourceField = "pathSrc";

class Scene : public SmartReferenceObject, public EventReceiver {
 public:
  // The default scene is built at once. The main scene shows the default sky and owns the
  // palette; other scenes start with the blank sky.
  explicit Scene(bool p_isMainScene);
  ~Scene() override;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void clear();
  void resetToDefault();
  // Replaces the root (the old tree is released) and finds the quick pointers again.
  void setRoot(SmartReference<SceneObject> p_root);
  // A subtree was taken out of the tree (deleted): the document, render settings and main
  // camera are found again, as setRoot finds them, when they were in it. Skies hand over
  // on their own.
  void subtreeRemoved();

  // ---- Objects ----
  void addObject(SmartReference<SceneObject> p_object);
  uint64_t newUid() { return ++uidCounter; }
  // Searches walk depth first, parents before children, from p_start (the root when null).
  SceneObject* findObjectById(uint64_t p_uid, SceneObject* p_start = nullptr) const;
  SceneObject* findObjectByName(const std::string& p_name, SceneObject* p_start = nullptr) const;
  SceneObject* findObjectByPath(const std::string& p_path, SceneObject* p_start = nullptr) const;
  SceneObject* findObjectOfType(uint32_t p_code, SceneObject* p_start = nullptr) const;
  void collectObjectsOfType(std::vector<SmartReference<SceneObject>>& r_objects, uint32_t p_code,
                            SceneObject* p_start = nullptr) const;
  bool containsObject(SceneObject* p_object, SceneObject* p_start = nullptr) const;
  // Calls p_visit for every object from the root, depth first, parents before children,
  // children in their stored order; each child is held counted while its subtree is walked.
  void visitSceneObjects(const std::function<void(SceneObject&)>& p_visit) const;

  // ---- The scene stream (scenefile.cpp) ----
  // Writes the whole stream in the serializer's stream mode; false when the stream did not
  // take every byte.
  bool write(Serializer& p_serializer);
  // Reads a whole stream into the cleared scene: 1 when read, 0 when the stream is not a scene
  // (logged; the scene stays cleared), -1 when cancelled through the progress window (the
  // scene is then the default scene). Uids are made unique and the counter ends above every
  // uid read; trees nested deeper than 10000 levels are refused.
  // A stream that ends inside the scene (a block cut short, no object list, an object without
  // its child list, fewer children than announced) is damaged: 0 too, with readDamage saying
  // what is missing and how many objects were recovered (also logged as an error); the scene
  // then holds the objects that were read.
  // When the result is 0, r_error (when given) holds the logged error ("damaged scene stream:
  // " and readDamage for a damaged stream).
  int8_t read(Serializer& p_serializer, SceneReadProgress* p_progress, std::string* r_error = nullptr);
  // Whether a stream begins as a scene does, with its header block before the object list
  // (judged by the block frame alone; nothing is read, the position does not change). A stream
  // without one (empty, text, another program's file) is no scene: read would refuse it after
  // clearing the scene, and an open scene need not be given up for it.
  static bool hasSceneHeader(Stream* p_stream);
  // One object and its subtree.
  bool writeObject(Serializer& p_serializer, SmartReference<SceneObject> p_object);
  // One object and its subtree, attached to p_parent when given; null when no object could be
  // read (an unknown kind is skipped with its subtree).
  SmartReference<SceneObject> readObject(Serializer& p_serializer, SmartReference<SceneObject> p_parent,
                                         bool p_restoreUidCounter);
  // A new object of the kind, made for this scene; null for a kind not known.
  SmartReference<SceneObject> createObject(uint32_t p_code);
  // Kinds defined by the libraries above the scene register their constructors here once at
  // start-up; createObject makes them from their codes like its own kinds.
  using ObjectMaker = SceneObject* (*)(Scene* p_scene);
  static void registerObjectKind(uint32_t p_code, ObjectMaker p_maker);
  // Walks the tree from p_start, parents first: an object whose uid was met before gets a new
  // one (the first keeps it), with a logged warning.
  void repairUids(SceneObject* p_start);

  // ---- Registries ----
  void addMeshDrawEntry(SubMeshDrawItem* p_item);
  bool removeMeshDrawEntry(SubMeshDrawItem* p_item);
  // False when 64 lights are registered: the light then waits in `waitingLights` and takes
  // the first place a removal frees.
  bool addLight(Light* p_light);
  // Whether the light was registered; a waiting light leaves the queue (false).
  bool removeLight(Light* p_light);
  void addFog(Fog* p_fog);
  bool removeFog(Fog* p_fog);
  void addShadowCatcher(SubMeshDrawItem* p_plane);
  bool removeShadowCatcher(SubMeshDrawItem* p_plane);
  void addPlanelessShadowCatcher(SceneObject* p_object);
  bool removePlanelessShadowCatcher(SceneObject* p_object);
  void addVisibilityGuide(SubMeshDrawItem* p_item);
  bool removeVisibilityGuide(SubMeshDrawItem* p_item);

  // ---- Geometry ----
  // The union of the registered draw items' world boxes; all zeros with none.
  Bounds computeMeshBounds() const;
  void fitCameraClipPlanes(CameraView& r_view);

  void markTraceDirty() { traceDirty = true; }

  // ---- Ray tracing ----
  // The scene's traceable scene; null when the scene was made while no trace backend existed.
  SceneTraceable* getTraceableScene() const { return traceableScene.get(); }
  // The per-frame trace check: updates the traceable scene (with progress) while the render
  // settings ask for ray tracing (ray tracing on, ray-traced occlusion, the occlusion view) or
  // an update is pending; on failure ray tracing is switched off in the render settings and
  // the traceable scene forgets everything. Nothing without a render object or a traceable
  // scene.
  void updateTraceableScene();
  // Scenes constructed afterwards get their traceable scene from p_maker (the trace library
  // installs it while a trace backend exists); an empty maker: scenes made afterwards have none.
  using TraceableSceneMaker = std::function<SmartReference<SceneTraceable>(Scene&)>;
  static void setTraceableSceneMaker(TraceableSceneMaker p_maker);

  // ---- Meshes (meshsceneobject.cpp) ----
  // Posts one EventMeshChange per sub-mesh object of the subtree (the whole scene when null),
  // parents before children.
  void postMeshChange(SceneObject* p_start, bool p_rebuilt);
  // Applies the materials' vertex modifiers again to every mesh object of the subtree that has
  // a vertex-modifying material and is not subdivided.
  void refreshMaterialModifiersBelow(SceneObject* p_start);

  // ---- Events ----
  void handleEvent(Event& p_event) override;

  // ---- Posing ----
  // Poses the whole scene at the timeline's current time unconditionally: the tree from the
  // root, the active sky, and every cached material's animator (see scene/sceneposing.h).
  void animateToCurrentFrame();
  // The forced pose of the object (the root when null) and its descendants, pre-order.
  void applyTimeToSubtree(float p_seconds, SceneObject* p_start = nullptr);
  // The forced pose of an object and all its descendants at a time (what an external model
  // read from an older scene file needs once the tree is whole).
  void poseSubtreeAtTime(SceneObject& r_object, float p_seconds) { applyTimeToSubtree(p_seconds, &r_object); }
  // Automatic keying: keys at the current frame for every changed property of the selected
  // objects and of every cached material.
  void setKeysAtCurrentFrame();
  // The first and last keyed frame over the tree and the cached materials. First starts at the
  // frame count and last at 0; true when first ends below the frame count.
  bool getKeyFrameRange(uint32_t& r_first, uint32_t& r_last) const;
  // One pass of the main loop for the editor's current scene: playback advances by the frame
  // delta (seconds), edited values of the selection and of p_selectedMaterial (the material the
  // material editor shows; may be null) reach their keys at the current frame, materials and
  // objects take the time when it changed, cameras switch and follow targets. True when
  // playback reached the end of the range and stopped in this pass; nothing without a root.
  bool updateAnimation(float p_frameDelta, MaterialResource* p_selectedMaterial);

  SceneObject* getRoot() const { return root.get(); }

  SmartReference<SceneObject> root;
  DocumentSceneObject* document = nullptr;
  RenderSceneObject* render = nullptr;
  SkyBoxSceneObject* currentSky = nullptr;
  SkyBoxSceneObject* defaultSky = nullptr;
  CameraSceneObject* mainCamera = nullptr;
  std::string filePath;
  std::string previousPath;
  // The scene file an autosave was made from (kAutosaveSourceField of the header; empty for an
  // untitled scene and in every other file): set only while an autosave is written, and as read.
  std::string autosaveSourcePath;
  // The stream is an autosave: it holds kAutosaveSourceField, empty for an untitled scene. Set
  // like autosaveSourcePath.
  bool isAutosave = false;
  // Set by read for a damaged stream, empty otherwise: the message to show the user.
  std::string readDamage;
  int32_t appVersion = 4064;
  // The panorama the renderers draw: the current sky's, or the blank sky. Held counted so
  // that an eviction of the resource cache cannot leave it dangling.
  SmartReference<SkyBoxResource> currentSkyResource;
  std::vector<SubMeshDrawItem*> subMeshDrawList;
  std::vector<Light*> lights;
  // Visible lights refused while `lights` was full, in the order they came.
  std::vector<Light*> waitingLights;
  std::vector<Fog*> fogs;
  std::vector<BackdropRecord*> backdrops;  // rebuilt for every view by the backdrop objects
  uint64_t generation = 1;
  // Which contents the scene holds: a new number, unique in the process, at every clear (a scene
  // opened, a new scene). A step read back from the undo history holds the same contents and the
  // editor gives it the number back, so something begun on the objects (a rename box in the tree)
  // can tell whether the objects it found again by uid are still the ones it began on.
  uint64_t contents = 0;
  ToolSlot toolSlot;
  // The palette's material groups, in palette order.
  std::vector<SmartReference<MaterialGroup>> materialGroups;
  std::vector<SmartReference<SmartReferenceObject>> heldReferences;
  std::vector<SubMeshDrawItem*> shadowCatcherPlanes;
  bool traceDirty = false;
  SmartReference<SceneTraceable> traceableScene;  // made by the constructor; may be null
  Timeline timeline;
  // The viewport guides drawn with every view of the scene, in drawing order (the editor
  // appends the standard set).
  std::vector<SmartReference<VPGuide>> viewportGuides;
  // Draw items shown as yellow wireframes when the view's visibility guides are on; add
  // ignores an entry that is present, remove keeps the order of the rest.
  std::vector<SubMeshDrawItem*> visibilityGuides;
  std::vector<SmartReference<SceneObject>> selection;
  std::vector<SceneObject*> planelessShadowCatchers;
  uint64_t uidCounter = 0;
  bool isMainScene = false;

  // Fixed limit of the light list.
  static constexpr size_t kMaxLights = 64;

 private:
  // The last built-in camera, else the first camera, else none.
  void findMainCamera();
  // False when the stream has no header block (read logs it).
  bool readHeader(Serializer& p_serializer);
  int8_t readMaterials(Serializer& p_serializer, SceneReadProgress* p_progress);
  struct ObjectReading;
  SmartReference<SceneObject> readObjectAt(Serializer& p_serializer, SceneObject* p_parent, bool p_restoreUidCounter,
                                           ObjectReading& r_reading);
};

// The installation's skies.
inline constexpr const char* kDefaultSkyPath = "data/sky/default.qxsky";
inline constexpr const char* kBlankSkyPath = "data/sky/blank.qxsky";
// The soft studio light of material and USD previews; previews drop its images.
inline constexpr const char* kPreviewSkyPath = "data/sky/preview.qxsky";

}  // namespace orvo
