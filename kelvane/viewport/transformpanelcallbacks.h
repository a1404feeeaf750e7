// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What the "Transform" property panel of a placeable object does after its controls changed
// the object: the Position, Scale and Rotation number boxes, the Pivot number boxes and the
// "Camera Target" check box. The panel's controls (built with the object panels) call these
// after writing the value into the object.
#pragma once

namespace orvo {

class SceneObject;

// A Position, Scale or Rotation box changed: the object and its whole subtree hear of it.
void onTransformFieldEdited(SceneObject* p_object);
// A Pivot box changed (the pivot already holds the new value): the object stays in place,
// the translation absorbs the change, and an animated object is posed again at its time.
void onPivotEdited(SceneObject* p_object);
// The "Camera Target" box toggled: on, every camera of the scene aims at the object; off, the
// cameras aimed at it are released and the others left alone.
void onCameraTargetToggled(SceneObject* p_object);

}  // namespace orvo
