/*
 * Builds each kind of scene object that the add menus offer and puts it into the scene in a usable
 * state. The commands share one path: take the editor's scene (null is returned without one), name
 * the undo step, construct the object, name and add it, then select it. Two outside inputs shape
 * the result: the scene's mesh bounds, which give sizes and distances, and the active viewport's
 * camera, which gives a view to copy. The selection is both input and output: the turntable and
 * group commands move the old selection into the new object, so they select that object last.
 */
#include "layers/paintersceneobject.h"
#include "app/sceneaddcommands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/mainmenucommands.h"
#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakersceneobject.h"
#include "core/actionnames.h"
#include "core/bounds.h"
#include "core/matrix.h"
#include "render/light.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/fog.h"
#include "scene/fogsceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/skyboxsceneobject.h"
#include "scene/transformsceneobject.h"
#include "scene/turntablesceneobject.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

ViewportScene* activeSceneViewport() {
  // The type code is compared before the cast, because the active viewport may be of another kind;
  // callers get null for that just as they do when no viewport is active.
  Viewport* viewport = getActiveViewport();
  return viewport && viewport->typeCode() == ViewportScene::kTypeCode ? static_cast<ViewportScene*>(viewport)
                                                                       : nullptr;
}

// Metres per unit of the scene's length unit; values outside the table count as metres.
float metresPerUnit(const Scene& p_scene) {
  static const float kTable[8] = {0.001f, 0.01f, 1.0f, 1000.0f, 0.0254f, 0.3048f, 0.9144f, 1609.344f};
  // A scene without a document object counts as unit 2, whose factor is 1, so its lengths are
  // taken as metres.
  const int32_t unit = p_scene.document ? p_scene.document->sceneUnits : 2;
  return unit >= 0 && unit < 8 ? kTable[unit] : 1.0f;
}

// Extents along the three axes, followed by the centre of the box.
struct BoxSize {
  float x, y, z;
  float cx, cy, cz;
};

// Nothing is clamped: a box whose minimum lies above its maximum gives negative extents, which is
// why addFogObject tests the signs before it uses them.
BoxSize sizeOf(const Bounds& p_box) {
  return {p_box.maximum.x - p_box.minimum.x, p_box.maximum.y - p_box.minimum.y, p_box.maximum.z - p_box.minimum.z,
          (p_box.minimum.x + p_box.maximum.x) * 0.5f, (p_box.minimum.y + p_box.maximum.y) * 0.5f,
          (p_box.minimum.z + p_box.maximum.z) * 0.5f};
}

// The common steps after the object was made: the pattern's first free name, under the root,
// selected.
void place(Scene& r_scene, SceneObject& r_object, const char* p_pattern, bool p_select = true) {
  // The name is looked up before the object joins the scene, so the search cannot meet the object
  // itself. Callers that still need the old selection, or have more to set up first, pass false
  // for p_select and select later.
  r_object.name = uniqueObjectName(r_scene, p_pattern);
  r_scene.addObject(SmartReference<SceneObject>(&r_object));
  if (p_select) SceneOutline(r_scene).selectObject(&r_object, false, false);
}

// The camera of the scene that the active viewport shows: the camera it views, or the camera it
// looks through. A standard view or a view through a light is held by the viewport's own
// temporary camera, which lives outside the scene: none then.
CameraSceneObject* activeViewportSceneCamera(Scene& r_scene) {
  ViewportScene* viewport = activeSceneViewport();
  if (!viewport) return nullptr;
  if (!viewport->viewCamera) return viewport->getCamera();
  // An id of 0 means that the viewport looks through nothing. The type code test below also turns
  // away a light, since only a camera may be cast and returned.
  SceneObject* through = viewport->lookThroughId ? r_scene.findObjectById(viewport->lookThroughId) : nullptr;
  return through && through->getTypeCode() == fourCC("CAMO") ? static_cast<CameraSceneObject*>(through) : nullptr;
}

}  // namespace

// Unlike activeViewportSceneCamera, this may return the viewport's own temporary camera. That is
// enough for reading a position or a field of view, but nothing should be parented to the result.
CameraSceneObject* activeViewportCamera() {
  ViewportScene* viewport = activeSceneViewport();
  return viewport ? viewport->getCamera() : nullptr;
}

SmartReference<SceneObject> addCameraObject(Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  if (!scene) return nullptr;
  setPendingActionNameIfNone("Add Camera");
  SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene));
  ViewportScene* viewport = activeSceneViewport();
  place(*scene, *camera, "Camera %i", false);
  if (!viewport) return camera;
  // The view is copied before lookThrough below switches the viewport to the new camera;
  // afterwards the viewport could no longer be asked for the view the user had. The switch
  // therefore leaves the picture where it was.
  if (CameraSceneObject* viewed = viewport->getCamera()) {
    camera->view.fieldOfView = viewed->view.fieldOfView;
    // The field of view was written straight into the view record, so the camera has to be told of
    // the change separately.
    camera->fieldOfViewChanged();
    camera->setWorldTransform(viewed->getWorldTransform());
    camera->setOrbitDistance(viewed->getOrbitDistance());
  }
  viewport->lookThrough(camera.get());
  SceneOutline(*scene).selectObject(camera.get(), false, false);
  return camera;
}

void moveSelectionInto(SceneObject& r_parent, Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  if (!scene) return;
  // A copy, not a reference: the loop goes on over the same objects even if moving them alters the
  // scene's list, and the references keep each object alive meanwhile.
  const std::vector<SmartReference<SceneObject>> selection = scene->selection;
  auto selected = [&selection](const SceneObject* p_object) {
    for (const SmartReference<SceneObject>& s : selection)
      if (s.get() == p_object) return true;
    return false;
  };
  for (const SmartReference<SceneObject>& object : selection) {
    // Skips the new parent itself, objects tied to their parent, and objects without a parent,
    // such as the scene's root.
    if (object.get() == &r_parent || (object->flags & SOF_FIXED_PARENT) || !object->getParent()) continue;
    // A viewport's own camera (selected through its camera button) stays in the viewports'
    // camera scene: taken into a group it would become an object of the user's scene.
    if (!scene->containsObject(object.get())) continue;
    bool ancestorSelected = false;
    // Only the topmost selected objects move. With a group and its child both selected, the group
    // moves and takes the child along; moving the child as well would flatten the hierarchy.
    for (const SceneObject* a = object->getParent(); a && !ancestorSelected; a = a->getParent()) ancestorSelected = selected(a);
    if (ancestorSelected) continue;
    // The new parent is never moved under one of its own descendants.
    bool inside = false;
    // Walks up from the new parent to the root; meeting the object on the way means that the move
    // would close a loop in the tree.
    for (const SceneObject* a = &r_parent; a && !inside; a = a->getParent()) inside = a == object.get();
    if (inside) continue;
    r_parent.addChild(object, true);
  }
}

SmartReference<SceneObject> addTurntableObject(Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  if (!scene) return nullptr;
  setPendingActionNameIfNone("Add Turntable");
  SmartReference<TurntableSceneObject> turntable(new TurntableSceneObject(scene));
  // Added without being selected, because selecting it alone would replace the selection that
  // moveSelectionInto reads next.
  place(*scene, *turntable, "Turntable %i", false);
  moveSelectionInto(*turntable, r_editor);
  SceneOutline(*scene).selectObject(turntable.get(), false, false);
  return turntable;
}

SmartReference<SceneObject> addLightObject(Editor& r_editor, int32_t p_kind) {
  Scene* scene = r_editor.getScene();
  if (!scene) return nullptr;
  setPendingActionNameIfNone("Add Light");
  SmartReference<LightSceneObject> object(new LightSceneObject(scene));
  Light& light = *object->getLight();
  light.type = p_kind;
  place(*scene, *object, "Light %i", false);
  const BoxSize box = sizeOf(scene->computeMeshBounds());
  // The largest extent stands for the size of the whole model in the distances below.
  const float size = std::max({box.x, box.y, box.z});
  const float unit = metresPerUnit(*scene);
  if (CameraSceneObject* camera = activeViewportCamera()) {
    const matrix m = camera->getWorldTransform();
    light.spotAngle = camera->view.fieldOfView;
    const float dx = m.m[12] - box.cx, dy = m.m[13] - box.cy, dz = m.m[14] - box.cz;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (p_kind == LIGHT_DIRECTIONAL) {
      light.brightness = 2.0f;
    } else {
      // Brightness grows with the square of the distance, to offset the falloff of light. With
      // metres, a camera 4 from the centre and a size of 2, d is 1.5 * 4 + 2 = 8 and the
      // brightness 0.2 * 64 = 12.8. The unit factor turns scene lengths into metres before
      // squaring.
      const float d = unit * (1.5f * dist + size);
      light.brightness = 0.2f * d * d;
    }
    matrix placement = m;
    // Offset along the camera's third axis, as a share of its distance from the centre of the
    // meshes: at distance 4 a spot light shifts by -0.2 and the other kinds by -2.
    const float along = p_kind == LIGHT_SPOT ? -0.05f * dist : -0.5f * dist;
    // An omni light drops the camera's rotation and scale. Its position still comes from m in the
    // loop below, so resetting the matrix loses nothing that is needed.
    if (p_kind == LIGHT_OMNI) placement = matrix::identity();
    for (int i = 0; i < 3; ++i) placement.m[12 + i] = m.m[12 + i] + m.m[8 + i] * along;
    object->setWorldTransform(placement);
  } else if (3.0f * size > 0.0f) {
    const float d = unit * 3.0f * size;
    light.brightness = 0.2f * d * d;
  }
  SceneOutline(*scene).selectObject(object.get(), false, false);
  return object;
}

SmartReference<SceneObject> addSkyObject(Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  if (!scene) return nullptr;
  setPendingActionNameIfNone("Add Sky");
  SkyBoxSceneObject* previous = scene->currentSky;
  // Fetched before currentSky is replaced, so the new sky starts with the look of the one it takes
  // over from; without a previous sky it keeps its own.
  SmartReference<SkyBoxResource> look = previous ? previous->getSky() : nullptr;
  SmartReference<SkyBoxSceneObject> sky(new SkyBoxSceneObject(scene));
  place(*scene, *sky, "Sky %i", false);
  scene->currentSky = sky.get();
  if (look) sky->setSky(look);
  // Read after setSky, so that the scene's resource is the one the new sky ended up with.
  scene->currentSkyResource = sky->getSky();
  // Only one sky shows: the new active one.
  sky->setHidden(false, true);
  SceneOutline(*scene).selectObject(sky.get(), false, false);
  return sky;
}

SmartReference<SceneObject> addFogObject(Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  if (!scene) return nullptr;
  setPendingActionNameIfNone("Add Fog");
  SmartReference<FogSceneObject> fog(new FogSceneObject(scene));
  const Bounds bounds = scene->computeMeshBounds();
  const BoxSize box = sizeOf(bounds);
  if (box.x >= 0.0f && box.y >= 0.0f && box.z >= 0.0f) {
    const float mean = (box.x + box.y + box.z) * 0.33333334f;
    // The fog distance is 25 times the mean extent: a box of 2 by 4 by 6 has a mean of 4 and gets
    // 100. With a negative extent or a mean of zero the fog keeps its default distance.
    if (mean > 0.0f && fog->getFog()) fog->getFog()->distance = mean * 25.0f;
  }
  place(*scene, *fog, "Fog %i");
  return fog;
}

SmartReference<SceneObject> addBackdropObject(Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  if (!scene) return nullptr;
  setPendingActionNameIfNone("Add Backdrop");
  SmartReference<BackdropSceneObject> backdrop(new BackdropSceneObject(scene));
  // Named here and not through place, which would put the object under the root before its parent
  // is chosen.
  backdrop->name = uniqueObjectName(*scene, "Backdrop %i");
  // Under the viewed camera when it is one of the scene's: a child of the viewport's temporary
  // camera would be outside the scene and lost.
  if (CameraSceneObject* camera = activeViewportSceneCamera(*scene)) camera->addChild(backdrop, false);
  else scene->addObject(backdrop);
  SceneOutline(*scene).selectObject(backdrop.get(), false, false);
  return backdrop;
}

SmartReference<SceneObject> addShadowCatcherObject(Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  return scene ? addShadowCatcherObject(*scene) : nullptr;
}

SmartReference<SceneObject> addShadowCatcherObject(Scene& r_scene) {
  Scene* scene = &r_scene;
  setPendingActionNameIfNone("Add Shadow Catcher");
  // Measured before the catcher and its plane exist, so they cannot enlarge the bounds they are
  // fitted to.
  const Bounds bounds = scene->computeMeshBounds();
  const BoxSize box = sizeOf(bounds);
  // The wider side of the footprint, at least 1: x 2 and z 6 give s 6 and a scale of 9 on both
  // axes, while a tiny model still gets 1.5.
  const float s = std::max(1.0f, std::max(box.z, box.x));
  matrix m = matrix::identity();
  m.m[0] = 1.5f * s;
  m.m[10] = 1.5f * s;
  m.m[12] = box.cx;
  m.m[13] = bounds.minimum.y;
  m.m[14] = box.cz;
  SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene));
  catcher->addShadowPlane();
  place(*scene, *catcher, "Shadow Catcher %i");
  catcher->setWorldTransform(m);
  return catcher;
}

SmartReference<SceneObject> addBakerObject(Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  if (!scene) return nullptr;
  setPendingActionNameIfNone("Add Baker");
  SmartReference<BakerSceneObject> baker(new BakerSceneObject(scene));
  baker->name = uniqueObjectName(*scene, "Bake Project %i");
  baker->loadDefaultPreset();
  SmartReference<SceneObject> group = baker->addGroup("Bake Group");
  // The preset is loaded and the group's destinations are synchronised while the baker is still
  // outside the scene, so it is added complete. Children of other types are passed over.
  for (const SmartReference<SceneObject>& child : group->getChildren())
    if (child->getTypeCode() == fourCC("BKDO")) static_cast<BakerDestinationSceneObject&>(*child).syncTextureSets();
  scene->addObject(baker);
  SceneOutline(*scene).selectObject(baker.get(), false, false);
  return baker;
}

SmartReference<SceneObject> addTextureProjectObject(Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  if (!scene) return nullptr;
  setPendingActionNameIfNone("Add Texture Project");
  // The maker returns the project ready to add; no name is given to it here.
  SmartReference<PainterSceneObject> project = makeTextureProjectObject(*scene);
  scene->addObject(project);
  SceneOutline(*scene).selectObject(project.get(), false, false);
  return project;
}

SmartReference<SceneObject> addGroupObject(Editor& r_editor) {
  Scene* scene = r_editor.getScene();
  if (!scene) return nullptr;
  setPendingActionNameIfNone("Add Group");
  std::vector<SmartReference<SceneObject>> groups;
  scene->collectObjectsOfType(groups, fourCC("GRPO"));
  SmartReference<GroupSceneObject> group(new GroupSceneObject(scene));
  // The number is the count of groups found before this one was made: the first is "Group", and
  // with one group present the next is "Group 1".
  group->name = groups.empty() ? std::string("Group") : "Group " + std::to_string(groups.size());
  scene->addObject(group);
  moveSelectionInto(*group, r_editor);
  SceneOutline(*scene).selectObject(group.get(), false, false);
  return group;
}

}  // namespace orvo
