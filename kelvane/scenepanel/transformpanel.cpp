// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The "Transform" drawer: whether the scene's cameras follow the object, and one row each of
// position, scale, rotation (degrees) and pivot with a number box and a spinner per axis.
// Position, scale and rotation edits move the object through its change handling; pivot edits
// keep it in place (the translation absorbs the change).
#include <cmath>

#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/text.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/transformsceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"
#include "viewport/transformpanelcallbacks.h"

namespace orvo {

namespace {

bool s_transformOpen = false;

struct AxisRow {
  const char* caption;
  float* values;
  const char* keys[3];
  float step;
  bool pivot;
};

}  // namespace

void placeTransformDrawer(SceneObject& r_object, AutoWindow& r_panel) {
  auto* object = dynamic_cast<TransformSceneObject*>(&r_object);
  if (!object) return;
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Transform", &s_transformOpen, false);
  if (!window) return;
  SmartReference<SceneObject> held(object);

  const CameraSceneObject* main = object->getScene() ? object->getScene()->mainCamera : nullptr;
  object->setCameraTarget = main && main->lookAtTarget.get() == object;
  SmartReference<CheckBox> target(new CheckBox("Camera Target"));
  target->setTooltip("scene_transform_camtarget", false);
  trackObjectBool(*target, held, &object->setCameraTarget);
  target->clickCallback = whileInScene(held, [](SceneObject& r_target) { onCameraTargetToggled(&r_target); });
  window->add(SmartReference<Control>(target.get()));
  window->addStretchSpace();
  window->add(nullptr);

  XForm& xform = object->transform;
  const AxisRow rows[4] = {
      {"Position", xform.translation,
       {"objecttransform_position_x", "objecttransform_position_y", "objecttransform_position_z"}, 0.1f, false},
      {"Scale", xform.scale, {"objecttransform_scale_x", "objecttransform_scale_y", "objecttransform_scale_z"}, 0.01f,
       false},
      {"Rotation", xform.rotation,
       {"objecttransform_rotation_x", "objecttransform_rotation_y", "objecttransform_rotation_z"}, 0.1f, false},
      {"Pivot", xform.pivot, {"objectpivot_position_x", "objectpivot_position_y", "objectpivot_position_z"}, 0.1f,
       true},
  };
  const char* axes[3] = {"X", "Y", "Z"};
  for (const AxisRow& row : rows) {
    window->add(SmartReference<Control>(panelText(row.caption, 50.0f).get()));
    window->addStretchSpace();
    // Pivot edits keep the object in place: the matrix of the values before the edit is built
    // first, then the new pivot written and the translation recomputed from that matrix (each
    // typed or dragged step is one such edit, whatever else rebuilds the matrix in between).
    // A value that is not finite ("nan", "inf", or a number past the float range) is refused and
    // the old value kept: it would poison the matrix of the object and of everything below it.
    ObjectFloatWriter write;
    if (row.pivot) {
      write = [](SceneObject& r_edited, float* p_value, float p_new) {
        if (!std::isfinite(p_new)) return;
        r_edited.transform.getMatrix();
        *p_value = p_new;
        onPivotEdited(&r_edited);
      };
    } else {
      write = [](SceneObject& r_edited, float* p_value, float p_new) {
        if (!std::isfinite(p_new)) return;
        *p_value = p_new;
        onTransformFieldEdited(&r_edited);
      };
    }
    for (int axis = 0; axis < 3; ++axis) {
      window->add(SmartReference<Control>(panelText(axes[axis]).get()));
      addBoxAndSpinner(*window, held, &row.values[axis], row.keys[axis], row.step, nullptr,
                       row.pivot ? "Modify Pivot" : nullptr, write);
      if (axis < 2) window->addStretchSpace();
    }
    window->add(nullptr);
  }
  window->layout();
}

}  // namespace orvo
