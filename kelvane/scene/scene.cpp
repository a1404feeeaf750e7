#include "scene/scene.h"

#include <algorithm>
#include <atomic>

#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "render/light.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/rendersceneobject.h"
#include "scene/sceneposing.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

template <class T>
void addOnce(std::vector<T*>& r_list, T* p_entry) {
  if (p_entry && std::find(r_list.begin(), r_list.end(), p_entry) == r_list.end()) r_list.push_back(p_entry);
}

template <class T>
bool removeEntry(std::vector<T*>& r_list, T* p_entry) {
  auto it = std::find(r_list.begin(), r_list.end(), p_entry);
  if (it == r_list.end()) return false;
  r_list.erase(it);
  return true;
}

}  // namespace

namespace {

Scene::TraceableSceneMaker& traceableSceneMaker() {
  static Scene::TraceableSceneMaker maker;
  return maker;
}

}  // namespace

void Scene::setTraceableSceneMaker(TraceableSceneMaker p_maker) { traceableSceneMaker() = std::move(p_maker); }

Scene::Scene(bool p_isMainScene) : isMainScene(p_isMainScene) {
  timeline.reset();
  resetToDefault();
  // Made after the default tree so that its first update finds the scene complete.
  if (traceableSceneMaker()) traceableScene = traceableSceneMaker()(*this);
}

Scene::~Scene() {
  // The traceable scene refers to the scene and its objects: it goes before them.
  traceableScene = nullptr;
  // The objects' destructors still ask the scene (the active sky hands over), so the tree goes
  // first while every member is alive.
  setRoot(nullptr);
  selection.clear();
}

void Scene::clear() {
  if (traceableScene) traceableScene->invalidate();
  setRoot(nullptr);
  subMeshDrawList.clear();
  lights.clear();
  waitingLights.clear();
  fogs.clear();
  backdrops.clear();
  selection.clear();
  planelessShadowCatchers.clear();
  visibilityGuides.clear();
  materialGroups.clear();
  if (isMainScene) releaseResourcesOfType(RESOURCE_MATERIAL);
  filePath.clear();
  appVersion = 4064;
  uidCounter = 0;
  ++generation;
  static std::atomic<uint64_t> s_contents{0};
  contents = ++s_contents;
}

void Scene::updateTraceableScene() {
  if (!render || !traceableScene) return;
  const SceneRenderOptions& settings = render->options;
  const bool wanted = settings.rayTracing || settings.occlusionMode == 2 || settings.viewMode == VIEW_AMBIENT_OCCLUSION;
  if (!wanted && !traceDirty) return;
  // While the timeline plays a ray-traced view, only denoising off, or real-time GPU denoising
  // from the first sample without fading, lets the update run; otherwise the pending flag stays.
  if (timeline.playing && settings.rayTracing) {
    const DenoiseSettings& denoise = settings.denoise;
    if (!(denoise.mode <= 0 || (denoise.mode == 2 && denoise.realTime && !denoise.fade && denoise.startAt == 1))) return;
  }
  if (!traceableScene->update(true)) {
    render->options.rayTracing = false;
    traceableScene->invalidate();
  }
  traceDirty = false;
}

void Scene::resetToDefault() {
  clear();
  SmartReference<DocumentSceneObject> documentObject(new DocumentSceneObject(this));
  documentObject->flags |= SOF_BUILTIN;
  documentObject->name = "Scene";
  root = documentObject;
  document = documentObject.get();

  SmartReference<RenderSceneObject> renderObject(new RenderSceneObject(this));
  render = renderObject.get();
  renderObject->flags |= SOF_BUILTIN;
  renderObject->name = "Render";
  root->addChild(renderObject, true);

  SmartReference<CameraSceneObject> camera(new CameraSceneObject(this));
  mainCamera = camera.get();
  camera->name = "Main Camera";
  camera->flags |= SOF_BUILTIN;
  root->addChild(camera, true);

  SmartReference<SkyBoxSceneObject> sky(new SkyBoxSceneObject(this));
  currentSky = sky.get();
  sky->setSky(getSkyBoxResource(isMainScene ? kDefaultSkyPath : kBlankSkyPath));
  sky->name = "Sky";
  sky->flags |= SOF_BUILTIN;
  defaultSky = sky.get();
  root->addChild(sky, true);

  // One unit back along the camera's own Z axis.
  matrix local = camera->getLocalTransform();
  for (int c = 0; c < 4; ++c) local.m[12 + c] += local.m[8 + c];
  camera->setLocalTransform(local);

  timeline.reset();
  timeline.setCurrentFrame(0);
  if (isMainScene) createMaterial(nullptr, nullptr, true);
  animateToCurrentFrame();
  render->validateRenderLists();
}

void Scene::setRoot(SmartReference<SceneObject> p_root) {
  document = nullptr;
  render = nullptr;
  mainCamera = nullptr;
  currentSky = nullptr;
  defaultSky = nullptr;
  currentSkyResource = nullptr;
  root = p_root;
  if (!root) return;
  document = static_cast<DocumentSceneObject*>(findObjectOfType(fourCC("DOCO")));
  render = static_cast<RenderSceneObject*>(findObjectOfType(fourCC("RNDO")));

  std::vector<SmartReference<SceneObject>> skies;
  collectObjectsOfType(skies, fourCC("SKYO"));
  bool anyVisible = false;
  for (SmartReference<SceneObject>& object : skies) {
    auto* sky = static_cast<SkyBoxSceneObject*>(object.get());
    if (!(sky->flags & SOF_HIDDEN)) {
      currentSky = sky;
      currentSkyResource = sky->getSky();
      anyVisible = true;
    }
    if (sky->flags & SOF_BUILTIN) defaultSky = sky;
  }
  if (!anyVisible) currentSky = static_cast<SkyBoxSceneObject*>(findObjectOfType(fourCC("SKYO")));
  if (!currentSkyResource) currentSkyResource = getSkyBoxResource(kBlankSkyPath);

  findMainCamera();
}

void Scene::findMainCamera() {
  mainCamera = nullptr;
  std::vector<SmartReference<SceneObject>> cameras;
  collectObjectsOfType(cameras, fourCC("CAMO"));
  for (size_t i = 0; i < cameras.size(); ++i)
    if (i == 0 || (cameras[i]->flags & SOF_BUILTIN)) mainCamera = static_cast<CameraSceneObject*>(cameras[i].get());
}

void Scene::subtreeRemoved() {
  // Built-in objects are never deleted, but a file may hold these without the built-in flag: a
  // pointer left to an object deleted with its subtree would outlive the object.
  if (document && !containsObject(document))
    document = static_cast<DocumentSceneObject*>(findObjectOfType(fourCC("DOCO")));
  if (render && !containsObject(render)) render = static_cast<RenderSceneObject*>(findObjectOfType(fourCC("RNDO")));
  if (mainCamera && !containsObject(mainCamera)) findMainCamera();
}

void Scene::addObject(SmartReference<SceneObject> p_object) {
  if (p_object && root) root->addChild(p_object, true);
}

// ---- Registries ----

void Scene::addMeshDrawEntry(SubMeshDrawItem* p_item) { addOnce(subMeshDrawList, p_item); }
bool Scene::removeMeshDrawEntry(SubMeshDrawItem* p_item) { return removeEntry(subMeshDrawList, p_item); }

bool Scene::addLight(Light* p_light) {
  if (std::find(lights.begin(), lights.end(), p_light) != lights.end()) return true;
  if (!p_light) return false;
  if (lights.size() >= kMaxLights) {
    // Not lit for now, but not forgotten: a light that leaves the full list makes room for it,
    // as reopening the scene would.
    addOnce(waitingLights, p_light);
    return false;
  }
  lights.push_back(p_light);
  return true;
}
bool Scene::removeLight(Light* p_light) {
  if (!removeEntry(lights, p_light)) {
    removeEntry(waitingLights, p_light);
    return false;
  }
  if (!waitingLights.empty() && lights.size() < kMaxLights) {
    lights.push_back(waitingLights.front());
    waitingLights.erase(waitingLights.begin());
  }
  return true;
}
void Scene::addFog(Fog* p_fog) { addOnce(fogs, p_fog); }
bool Scene::removeFog(Fog* p_fog) { return removeEntry(fogs, p_fog); }
void Scene::addShadowCatcher(SubMeshDrawItem* p_plane) { addOnce(shadowCatcherPlanes, p_plane); }
bool Scene::removeShadowCatcher(SubMeshDrawItem* p_plane) { return removeEntry(shadowCatcherPlanes, p_plane); }
void Scene::addPlanelessShadowCatcher(SceneObject* p_object) { addOnce(planelessShadowCatchers, p_object); }
bool Scene::removePlanelessShadowCatcher(SceneObject* p_object) {
  return removeEntry(planelessShadowCatchers, p_object);
}
void Scene::addVisibilityGuide(SubMeshDrawItem* p_item) { addOnce(visibilityGuides, p_item); }
bool Scene::removeVisibilityGuide(SubMeshDrawItem* p_item) { return removeEntry(visibilityGuides, p_item); }

// ---- Events ----

namespace {

void deliver(SceneObject* p_object, Event& p_event) {
  // The object may change the tree while it handles the event: walk a copy of the list.
  SmartReference<SceneObject> keep(p_object);
  p_object->handleEvent(p_event);
  std::vector<SmartReference<SceneObject>> children = p_object->getChildren();
  for (SmartReference<SceneObject>& child : children) deliver(child.get(), p_event);
}

}  // namespace

void Scene::handleEvent(Event& p_event) {
  if (root) deliver(root.get(), p_event);
}

}  // namespace orvo

namespace orvo {

bool lightClipShape(const Light* p_light, LightClipShape& r_shape) {
  if (!p_light) return false;
  const float* m = p_light->transform.m;
  r_shape.position = {m[12], m[13], m[14]};
  r_shape.lengthX = p_light->lengthX;
  r_shape.lengthY = p_light->lengthY;
  r_shape.size = p_light->size;
  return true;
}

}  // namespace orvo
