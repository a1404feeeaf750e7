// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptooltransformsceneobjectselector.h"

#include <limits>

#include "gui/guiclock.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"

namespace orvo {

// Handles a press in one pass: a ray pick, redirection to another object, then the change itself
// through the scene's outline. The raw hit and the redirected object are kept apart, because the
// double click tests the type of the first and the selection state of the second. Each path stores
// the press time and returns true. That time starts far in the past, so a first press cannot
// complete a double click.
double VPToolTransform::SceneObjectSelector::lastClickTime = -1.0e9;
std::function<void(SceneObject*)> VPToolTransform::SceneObjectSelector::selectPaletteMaterial;

bool VPToolTransform::SceneObjectSelector::select(const ToolInput& p_input) {
  Scene* scene = p_input.scene ? p_input.scene : viewportScene();
  // The press's own time, so that a slow pass neither splits nor makes a double click.
  const double now = p_input.time;
  if (!scene) {
    lastClickTime = now;
    return true;
  }
  SmartReference<SceneObject> picked;
  if (SceneObject* root = scene->getRoot()) {
    const bool perspective = p_input.camera.projection != PROJECTION_ORTHOGRAPHIC;
    float distance = std::numeric_limits<float>::infinity();
    // A lens direction of (0, 0, 0) counts as not given, and the plain ray direction is used
    // instead.
    const Vector3 direction = p_input.lensRayDirection.x != 0.0f || p_input.lensRayDirection.y != 0.0f ||
                                      p_input.lensRayDirection.z != 0.0f
                                  ? p_input.lensRayDirection
                                  : p_input.rayDirection;
    root->pick(picked, p_input.rayOrigin, direction, distance, !p_input.showGuides,
               perspective ? p_input.camera.fieldOfView : p_input.camera.orthoHeight, perspective);
  }
  SmartReference<SceneObject> object = picked;
  // This climbs one level only, and the owner is then asked of the parent, not of the object that
  // was hit.
  if (object && (object->flags & SOF_PICK_PARENT) && object->getParent()) object = object->getParent();
  if (object) {
    if (SmartReference<SceneObject> owner = object->getShadowCatcher()) object = owner;
  }
  // The scene's outline is the selection's one editor: it keeps the objects' selected state
  // and the undo naming in step.
  SceneOutline outline(*scene);
  if (p_input.modifiers & 2) {
    if (object) outline.selectObject(object.get(), true, true);
  } else {
    const bool onlyThis = object && scene->selection.size() == 1 && scene->selection[0].get() == object.get();
    // This must run before selectObject below, so that it sees the selection the earlier click
    // left. Presses 0.4 s apart pass, 0.5 s apart do not.
    if (onlyThis && now - lastClickTime < 0.5 && picked && picked->getTypeCode() == fourCC("SMHO") &&
        selectPaletteMaterial)
      selectPaletteMaterial(picked.get());
    outline.selectObject(object.get(), false, false);
  }
  lastClickTime = now;
  return true;
}

}  // namespace orvo
