// The add-object commands of the "Scene" menu (also what the outline's, the scene window's and
// the viewport's add menus call): each names the next undo step when no name is pending,
// creates the object for the editor's scene, names it with the first free number of its
// pattern, adds it under the root, places it from the scene's mesh bounds and the active
// viewport's camera, and selects it. The editor's history commit records the step.
//
// The texture-project object comes with its subsystem: "Texture Project" logs that it is not
// available yet. A bake project starts with the user's default preset (the built-in map list
// without one) and one "Bake Group" holding a hidden "High" source and a "Low" destination.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"

namespace orvo {

class CameraSceneObject;
class Editor;
class Scene;
class SceneObject;

// The camera of the active viewport when it is a scene viewport; null otherwise.
CameraSceneObject* activeViewportCamera();

SmartReference<SceneObject> addCameraObject(Editor& r_editor);
SmartReference<SceneObject> addTurntableObject(Editor& r_editor);
// p_kind: 0 directional, 1 spot, 2 omni.
SmartReference<SceneObject> addLightObject(Editor& r_editor, int32_t p_kind);
SmartReference<SceneObject> addSkyObject(Editor& r_editor);
SmartReference<SceneObject> addFogObject(Editor& r_editor);
SmartReference<SceneObject> addBackdropObject(Editor& r_editor);
SmartReference<SceneObject> addShadowCatcherObject(Editor& r_editor);
// The same for a scene of its own (kvtool's scene runs): the catcher with its plane, scaled to
// one and a half times the scene's mesh footprint, flat under the meshes, selected.
SmartReference<SceneObject> addShadowCatcherObject(Scene& r_scene);
SmartReference<SceneObject> addBakerObject(Editor& r_editor);
SmartReference<SceneObject> addTextureProjectObject(Editor& r_editor);
SmartReference<SceneObject> addGroupObject(Editor& r_editor);
// Every selected object that may change parent, has one and has no selected ancestor goes
// under the new parent, in selection order.
void moveSelectionInto(SceneObject& r_parent, Editor& r_editor);

}  // namespace orvo
