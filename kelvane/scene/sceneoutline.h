// SceneOutline: the scene tree's data half. Every scene object is a row, its children the
// row's children, and the scene's selection list the tree's selection. It answers the tree
// control's row operations (select, collapse, lock, show, rename, move) and deletes the
// selection, keeping SceneObject::setSelected in step and naming every change as an undo
// step (pending action name, set when none is pending).
//
// Drawing, clicks, dragging, the context menu and the panels beside the tree belong to the
// scene window's tree control, which installs dependantsHook: selectionChanged and
// showSelectedProperties hand the scene to it, so the object panel and the other windows follow
// the selection whoever changes it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvo {

class Scene;
class SceneObject;

class SceneOutline {
 public:
  explicit SceneOutline(Scene& r_scene) : m_scene(r_scene) {}

  // Plain (additive false), additive and toggle selection; null with additive false clears.
  void selectObject(SceneObject* p_object, bool p_additive, bool p_toggle);
  void deselectObject(SceneObject* p_object);
  void selectionChanged();
  void showSelectedProperties();
  // Deletes the selected objects that are not built in, rescuing built-in descendants to the
  // deleted object's parent; posts EventSceneChange (not loaded) and clears the selection.
  void deleteSelection();
  void lockObject(SceneObject* p_object);
  void unlockObject(SceneObject* p_object);

  // Row operations of the tree control; each does nothing without an object.
  void setRowCollapsed(SceneObject* p_object, bool p_collapsed);
  void setRowLocked(SceneObject* p_object, bool p_locked);
  void setRowVisible(SceneObject* p_object, bool p_visible);
  void renameRow(SceneObject* p_object, const char* p_text);
  // Reparent keeping the world matrix; refused (false) into the object's own subtree, and
  // (with a logged warning) into an external model from outside it.
  bool moveRow(SceneObject* p_newParent, SceneObject* p_object, uint32_t p_index);

  // flags = (flags | or) & and on the object, then upward on its ancestors or downward on
  // all its descendants, depth first.
  static void setFlagsInTree(SceneObject* p_object, uint32_t p_orMask, uint32_t p_andMask, bool p_upward);

  // The scene window's refresh of the selection's dependants; p_propertiesOnly when only the
  // object panel is to be rebuilt. Empty without a scene window.
  static std::function<void(Scene&, bool p_propertiesOnly)> dependantsHook;

  // Deletes one object as the selection's deletion does (a built-in object stays, its built-in
  // descendants are rescued to its parent); posts nothing.
  void deleteObject(SceneObject* p_object);

 private:
  static void rescuePermanentDescendants(SceneObject* p_object, SceneObject* p_newParent);

  Scene& m_scene;
};

}  // namespace orvo
