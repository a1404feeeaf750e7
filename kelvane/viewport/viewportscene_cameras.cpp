// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene viewport's camera list: the scene's cameras and lights in two submenus, "New
// Camera", and the seven standard views held by the viewport's temporary view camera; and how
// the viewport follows scene changes and renames.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "core/actionnames.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "render/cameraview.h"
#include "scene/camerasceneobject.h"
#include "viewport/viewportcanvas.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Builds the camera menu from the scene and switches the viewport between the scene's own cameras
// and one temporary camera, viewCamera, which serves both the standard views and looking through a
// light. lookThroughId tells these two uses apart, so it is cleared along with the temporary
// camera when looking through ends. handleEvent first settles which camera is in use and then
// rebuilds the list, because refreshCameraList ticks the current camera and takes the shown name
// from it.
struct StandardView {
  const char* name;
  float pitch, yaw;
  bool orthographic;
};

// The index is what setStandardView and standardViewName take, so the order matters: the menu asks
// for Top as 5, and entry 4, Left, stands in for an index out of range. The names matter too,
// since handleEvent recognises a standard view by comparing viewCamera's name with them.
const StandardView kStandardViews[7] = {{"Perspective", -45.0f, 0.0f, false}, {"Front", 0.0f, 0.0f, true},
                                        {"Back", 0.0f, 180.0f, true},         {"Right", 0.0f, 90.0f, true},
                                        {"Left", 0.0f, -90.0f, true},         {"Top", -90.0f, 0.0f, true},
                                        {"Bottom", 90.0f, 0.0f, true}};

// Taking the code as an array of five chars makes the compiler reject a literal that is not
// exactly four characters long.
std::vector<SmartReference<SceneObject>> objectsOfType(Scene& r_scene, const char (&p_code)[5]) {
  std::vector<SmartReference<SceneObject>> objects;
  r_scene.collectObjectsOfType(objects, fourCC(p_code));
  return objects;
}

}  // namespace

const char* ViewportScene::standardViewName(int32_t p_index) {
  return kStandardViews[p_index >= 0 && p_index < 7 ? p_index : 4].name;
}

void ViewportScene::refreshCameraList() {
  Scene* scene = viewportScene();
  if (lookThroughId && (!scene || !scene->findObjectById(lookThroughId))) {
    // The object looked through is gone: its temporary camera goes too.
    if (viewCamera) {
      // The parent holds the camera as a child, so it is detached first; releasing viewCamera
      // alone would leave it in its scene.
      if (SceneObject* parent = viewCamera->getParent()) parent->removeChild(viewCamera.get());
      viewCamera.release();
    }
    lookThroughId = 0;
  }
  std::vector<SmartReference<SceneObject>> cameras, lights;
  if (scene) {
    cameras = objectsOfType(*scene, "CAMO");
    lights = objectsOfType(*scene, "LITO");
  }
  // Asked after the clean-up above, so that a temporary camera just dropped is not taken for the
  // one in use.
  CameraSceneObject* inUse = getCamera();
  cameraList->clear();
  SmartReference<Menu> menu = cameraList->menu();
  if (!menu) return;
  menu->setSelectMode(0);
  Menu* cameraMenu = menu->addSubmenu("Cameras");
  for (const SmartReference<SceneObject>& object : cameras) {
    auto* camera = static_cast<CameraSceneObject*>(object.get());
    // The handler captures this reference, so the camera stays alive as long as its menu entry,
    // even if the scene lets go of it meanwhile.
    SmartReference<CameraSceneObject> keep(camera);
    const int row = cameraMenu->addItem(camera->name.c_str(), [this, keep](Control*) {
      setCamera(keep.get());
      showCameraName(keep->name);
    });
    // Compared by address, so two cameras of the same name are not both ticked. A standard view's
    // camera lives outside this scene and ticks no row.
    if (Menu::MenuItem* item = cameraMenu->item(row)) item->checked = camera == inUse;
  }
  cameraMenu->addSeparator();
  cameraMenu->addItem("New Camera", [this](Control*) { addNewCamera(); });
  if (!lights.empty()) {
    Menu* lightMenu = menu->addSubmenu("Lights");
    for (const SmartReference<SceneObject>& light : lights) {
      SmartReference<SceneObject> keep(light);
      lightMenu->addItem(light->name.c_str(), [this, keep](Control*) { lookThrough(keep.get()); });
    }
  }
  // The texture canvas takes this viewport's slot.
  menu->addItem("Canvas", [this](Control*) {
    // This reference ends with the handler: the canvas lives on only if the receiver of
    // replaceViewport takes its own.
    SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
    if (replaceViewport) replaceViewport(canvas.get());
  });
  menu->addItem("Perspective", [this](Control*) { setStandardView(0, true); });
  for (int index : {5, 6, 4, 3, 1, 2})
    menu->addItem(kStandardViews[index].name, [this, index](Control*) { setStandardView(index, false); });
  // The box goes on showing the camera in use while the rebuilt list is open.
  cameraName = inUse ? inUse->name : cameraName;
  cameraList->shownText = cameraName;
}

void ViewportScene::addNewCamera() {
  Scene* scene = viewportScene();
  if (!scene) return;
  // The History window lists the step by the entry's name, not as an unnamed action.
  setPendingActionNameIfNone("New Camera");
  // Counted before the new camera joins the scene, so numbering starts at 0: a scene with three
  // cameras gets "Camera 3".
  const size_t count = objectsOfType(*scene, "CAMO").size();
  SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene));
  camera->name = "Camera " + std::to_string(count);
  scene->addObject(SmartReference<SceneObject>(camera.get()));
  // The pose is copied before setCamera below, after which getCamera would no longer give the old
  // camera.
  if (CameraSceneObject* current = getCamera()) {
    camera->view.fieldOfView = current->view.fieldOfView;
    camera->setWorldTransform(current->getWorldTransform());
    camera->setOrbitDistance(std::max(current->getOrbitDistance(), 0.0f));
    camera->propagateTransformChanged();
  }
  setCamera(camera.get());
  lookThroughId = 0;
  scene->selection.clear();
  scene->selection.push_back(SmartReference<SceneObject>(camera.get()));
}

void ViewportScene::setStandardView(int32_t p_index, bool p_frameScene) {
  const StandardView& view = kStandardViews[p_index >= 0 && p_index < 7 ? p_index : 4];
  CameraSceneObject* current = getCamera();
  // Read before the view camera takes over, so the new view keeps the height of the one being
  // left.
  const float orthoSize = current ? current->view.orthoHeight : 1.0f;
  SmartReference<CameraSceneObject> camera = viewCamera;
  if (!camera) {
    // The camera goes into the camera scene, not the viewport's, so refreshCameraList does not
    // list it among the scene's cameras.
    Scene* cameras = cameraScene();
    camera = new CameraSceneObject(cameras);
    cameras->addObject(SmartReference<SceneObject>(camera.get()));
    if (current) {
      camera->setWorldTransform(current->getWorldTransform());
      camera->view.fieldOfView = current->view.fieldOfView;
      camera->setOrbitDistance(current->getOrbitDistance());
    }
  }
  setViewCamera(camera.get(), true, nullptr);
  camera->name = view.name;
  showCameraName(view.name);

  // The position: an axis view keeps the coordinates along the previous screen axes; the
  // perspective view starts at the orbit centre.
  const matrix local = camera->getLocalTransform();
  float p[3] = {local.m[12], local.m[13], local.m[14]};
  if (view.orthographic) {
    // Weights each coordinate by the same component of the old x and y axes, which drops the depth
    // of an axis-aligned view: from Front, with axes (1,0,0) and (0,1,0), the position (3,4,5)
    // becomes (3,4,0).
    for (int k = 0; k < 3; ++k) p[k] = p[k] * local.m[k] + p[k] * local.m[4 + k];
  } else {
    const float d = camera->getOrbitDistance();
    // The z axis points away from what the camera sees, so the centre lies against it: position
    // (0,0,10), z (0,0,1) and distance 10 give (0,0,0).
    for (int k = 0; k < 3; ++k) p[k] -= local.m[8 + k] * d;
  }
  // World identity, then the view's pitch and yaw, then the position back.
  camera->setWorldTransform(matrix::identity());
  float* angles = camera->getOrbitAngles();
  // The stored angles are cleared with the transform, so the pitch and yaw below start from zero
  // and not from the last view.
  angles[0] = angles[1] = angles[2] = 0.0f;
  camera->orbitPitch(view.pitch);
  camera->orbitYaw(view.yaw);
  // Read back after the turns to keep their rotation; whatever position they left is overwritten
  // by the one saved in p.
  matrix placed = camera->getLocalTransform();
  placed.m[12] = p[0];
  placed.m[13] = p[1];
  placed.m[14] = p[2];
  camera->setLocalTransform(placed);
  camera->view.projection = view.orthographic ? PROJECTION_ORTHOGRAPHIC : PROJECTION_PERSPECTIVE;
  camera->view.orthoHeight = orthoSize;
  Scene* scene = viewportScene();
  if (view.orthographic && scene) {
    // Fitted once projection, position and height are set. The fit may also pull the eye back, so
    // the pull-back is zeroed next, and the orbit distance follows the fitted far plane: 700 gives
    // 200.
    scene->fitCameraClipPlanes(camera->view);
    camera->view.eyePullBack = 0.0f;
    camera->setOrbitDistance(std::max(camera->view.farPlane / 3.5f, 0.0f));
  }
  camera->propagateTransformChanged();
  const float inf = std::numeric_limits<float>::infinity();
  // An inverted box has no size, so linked views take over this view's centre and height without
  // being framed on anything.
  syncLinkedViewports(Bounds{{inf, inf, inf}, {-inf, -inf, -inf}});
  if (p_frameScene && scene) {
    const Bounds box = scene->computeMeshBounds();
    // With nothing to measure the box can come back inverted; framing it would be meaningless, so
    // the view stays as placed.
    if (box.minimum.x <= box.maximum.x) {
      const float b[6] = {box.minimum.x, box.minimum.y, box.minimum.z, box.maximum.x, box.maximum.y, box.maximum.z};
      camera->frameBounds(b, framingAspect());
    }
  }
  if (scene) ++scene->generation;
}

void ViewportScene::refreshCameraName() {
  Scene* scene = viewportScene();
  // Looked up by id, so a renamed camera is still found. If the id gives no camera, the remembered
  // name stays for handleEvent to search by.
  SceneObject* object = scene && cameraId ? scene->findObjectById(cameraId) : nullptr;
  if (object && object->getTypeCode() == fourCC("CAMO")) cameraName = object->name;
}

void ViewportScene::updateCameraListAfterChange() {
  refreshCameraList();
  SmartReference<Menu> menu = cameraList->menu();
  // While the list is open, the text set by refreshCameraList stands.
  if (menu && menu->isOpen()) return;
  CameraSceneObject* camera = getCamera();
  showCameraName(camera ? camera->name : cameraName);
}

void ViewportScene::handleEvent(Event* p_event) {
  // Handled before the scene is asked for, so project requests get through even when the viewport
  // has no scene.
  if (auto* request = dynamic_cast<EventLayerProjectRequest*>(p_event)) {
    if (request->projectSwitched) m_seenProject = currentProject();
    handleProjectRequest(request->channelsRefreshed, request->projectSwitched);
    return;
  }
  Scene* scene = viewportScene();
  if (!scene) return;
  if (auto* change = dynamic_cast<EventSceneChange*>(p_event)) {
    // Looking through ends; the camera of the remembered name is found again.
    if (lookThroughId) {
      if (viewCamera) {
        if (SceneObject* parent = viewCamera->getParent()) parent->removeChild(viewCamera.get());
        viewCamera.release();
      }
      lookThroughId = 0;
    }
    const bool newScene = change->loaded;
    bool standard = false;
    // Tested after looking through has ended: that camera can carry its object's name, and a light
    // called "Top" would otherwise pass for the standard view.
    for (const StandardView& view : kStandardViews) standard |= viewCamera && viewCamera->name == view.name;
    if (SceneObject* found = scene->findObjectByName(cameraName)) {
      // A change that is not a load leaves the camera in use alone, even when the remembered name
      // belongs to another one.
      if (auto* camera = dynamic_cast<CameraSceneObject*>(found); camera && !standard && newScene) setCamera(camera);
    } else {
      CameraSceneObject* named = nullptr;
      for (const SmartReference<SceneObject>& c : objectsOfType(*scene, "CAMO"))
        if (c->name == cameraName) {
          named = static_cast<CameraSceneObject*>(c.get());
          break;
        }
      // A standard view's camera lives in the camera scene, not in the one replaced: the view
      // stays (a restored workspace's Top view would otherwise turn into the main camera as
      // soon as the scene opened).
      if (named) setCamera(named);
      else if (newScene && !standard && scene->mainCamera) setCamera(scene->mainCamera);
    }
    updateCameraListAfterChange();
    return;
  }
  if (auto* rename = dynamic_cast<EventObjectRename*>(p_event)) {
    SceneObject* object = rename->object.get();
    if (!object) return;
    if (object->getTypeCode() == fourCC("CAMO")) {
      updateCameraListAfterChange();
    } else if (object->getTypeCode() == fourCC("LITO") && lookThroughId == object->uid && viewCamera) {
      // The temporary camera holds its own copy of the light's name, so it is updated before the
      // list reads it.
      viewCamera->name = object->name;
      updateCameraListAfterChange();
    }
  }
}

}  // namespace orvo
