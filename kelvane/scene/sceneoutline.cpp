/*
 * Edits the selection, flags, names and parents of a scene's objects for the tree, working
 * directly on m_scene.selection and SceneObject::flags. Changes to the selection end in
 * selectionChanged and lock changes in showSelectedProperties; both pass the scene to
 * dependantsHook when one is installed. Deletion runs from deleteSelection through deleteObject,
 * which moves built-in descendants out before it unlinks the subtree, then drops from the
 * selection whatever left the scene.
 */
#include "scene/sceneoutline.h"

#include <algorithm>

#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"

namespace orvo {

void SceneOutline::selectObject(SceneObject* p_object, bool p_additive, bool p_toggle) {
  std::vector<SmartReference<SceneObject>>& selection = m_scene.selection;
  if (!p_additive) {
    // Each object's own selected state is reset while the list still names it; after clear()
    // nothing here would reach it.
    for (SmartReference<SceneObject>& selected : selection) selected->setSelected(false);
    selection.clear();
  }
  if (p_object) {
    // Can match only in an additive call, since a plain one has just emptied the list. This keeps
    // the list free of duplicates: with A and B selected, an additive toggle of B leaves A, and
    // without p_toggle both stay.
    if (std::find(selection.begin(), selection.end(), p_object) != selection.end()) {
      // deselectObject sends the change notice itself, so the return below avoids a second one.
      if (p_toggle) deselectObject(p_object);
      return;
    }
    // Expands every ancestor so that the row can be seen; starting at the parent leaves the
    // object's own collapsed state alone.
    if (SceneObject* parent = p_object->getParent()) setFlagsInTree(parent, 0, ~uint32_t(SOF_COLLAPSED), true);
    p_object->setSelected(true);
    selection.emplace_back(p_object);
  }
  selectionChanged();
}

void SceneOutline::deselectObject(SceneObject* p_object) {
  std::vector<SmartReference<SceneObject>>& selection = m_scene.selection;
  auto it = std::find(selection.begin(), selection.end(), p_object);
  if (it == selection.end()) return;
  // Done before the erase, which drops a reference that may be the last one to the object.
  p_object->setSelected(false);
  selection.erase(it);
  selectionChanged();
}

std::function<void(Scene&, bool)> SceneOutline::dependantsHook;

void SceneOutline::selectionChanged() {
  if (dependantsHook) dependantsHook(m_scene, false);
}

void SceneOutline::showSelectedProperties() {
  if (dependantsHook && !m_scene.selection.empty()) dependantsHook(m_scene, true);
}

void SceneOutline::deleteSelection() {
  // Only what this scene holds is deleted: a viewport's own camera, selected through its camera
  // button, lives in the viewports' camera scene and stays there, selected.
  std::vector<SmartReference<SceneObject>> selected;
  for (const SmartReference<SceneObject>& object : m_scene.selection)
    if (m_scene.containsObject(object.get())) selected.push_back(object);
  // An entirely empty selection passes this test, so the event below is posted even then.
  if (selected.empty() && !m_scene.selection.empty()) return;
  if (selected.size() == 1) setPendingActionNameIfNone("Delete " + selected[0]->name);
  else if (selected.size() > 1) setPendingActionNameIfNone("Delete Objects");
  // Walks the copy because deleteObject erases from m_scene.selection. If a parent and its child
  // are both selected, the child can leave with the parent; the copy keeps it alive, and
  // deleteObject then returns at its containsObject test.
  for (SmartReference<SceneObject>& object : selected) deleteObject(object.get());
  postEvent(SmartReference<EventSceneChange>(new EventSceneChange(false)));
  selectObject(nullptr, false, false);
}

void SceneOutline::deleteObject(SceneObject* p_object) {
  if (!p_object || (p_object->flags & SOF_BUILTIN) || !m_scene.containsObject(p_object)) return;
  SceneObject* parent = p_object->getParent();
  // An object without a parent, such as the root of a tree, cannot be unlinked and stays.
  if (!parent) return;
  rescuePermanentDescendants(p_object, parent);
  // Held while the scene lets go of what pointed into the subtree.
  SmartReference<SceneObject> removed(p_object);
  parent->removeChild(p_object);
  m_scene.subtreeRemoved();
  // What left the scene leaves the selection (a script deletes one object, not the selection):
  // scripts and panels would otherwise be handed objects that are no longer in the scene.
  std::vector<SmartReference<SceneObject>>& selection = m_scene.selection;
  const size_t before = selection.size();
  selection.erase(std::remove_if(selection.begin(), selection.end(),
                                 [this](const SmartReference<SceneObject>& p_selected) {
                                   // Tests every entry, so selected descendants of the removed
                                   // object go too, not just the object itself.
                                   if (m_scene.containsObject(p_selected.get())) return false;
                                   p_selected->setSelected(false);
                                   return true;
                                 }),
                  selection.end());
  if (selection.size() != before) selectionChanged();
}

void SceneOutline::rescuePermanentDescendants(SceneObject* p_object, SceneObject* p_newParent) {
  uint32_t i = 0;
  // The count is read again each round because a rescue shortens the list. With children A (built
  // in) and B, A moves out at index 0, B slides to 0 and is looked at next.
  while (i < p_object->getChildCount()) {
    SmartReference<SceneObject> child = p_object->getChild(i);
    if ((child->flags & SOF_BUILTIN) && !(child->flags & SOF_FIXED_PARENT) && child->getParent() != p_newParent) {
      // The next child takes its place at the same index.
      p_newParent->addChild(child, true);
    } else {
      // A child that stays with the subtree, even a built-in one with a fixed parent, is still
      // searched for descendants to rescue.
      rescuePermanentDescendants(child.get(), p_newParent);
      ++i;
    }
  }
}

void SceneOutline::lockObject(SceneObject* p_object) {
  if (!p_object) return;
  setFlagsInTree(p_object, SOF_LOCKED, ~0u, false);
  showSelectedProperties();
}

void SceneOutline::unlockObject(SceneObject* p_object) {
  if (!p_object) return;
  setFlagsInTree(p_object, 0, ~uint32_t(SOF_LOCKED), false);
  showSelectedProperties();
}

void SceneOutline::setRowCollapsed(SceneObject* p_object, bool p_collapsed) {
  if (!p_object) return;
  setPendingActionNameIfNone(p_collapsed ? "Collapse" : "Expand");
  // Expanding always clears the flag, while collapsing sets it only on a row with children.
  if (!p_collapsed) p_object->flags &= ~uint32_t(SOF_COLLAPSED);
  else if (p_object->getChildCount() > 0) p_object->flags |= SOF_COLLAPSED;
}

void SceneOutline::setRowLocked(SceneObject* p_object, bool p_locked) {
  if (!p_object) return;
  setPendingActionNameIfNone((p_locked ? "Lock " : "Unlock ") + p_object->name);
  if (p_locked) setFlagsInTree(p_object, SOF_LOCKED, ~0u, false);
  else setFlagsInTree(p_object, 0, ~uint32_t(SOF_LOCKED), false);
  showSelectedProperties();
}

void SceneOutline::setRowVisible(SceneObject* p_object, bool p_visible) {
  if (!p_object) return;
  setPendingActionNameIfNone((p_visible ? "Show " : "Hide ") + p_object->name);
  p_object->setHidden(!p_visible, true);
  ++m_scene.generation;
}

void SceneOutline::renameRow(SceneObject* p_object, const char* p_text) {
  if (!p_object) return;
  setPendingActionNameIfNone("Rename");
  // Null keeps the old name, yet the rename event is still posted; an empty string is stored as
  // the name.
  if (p_text) p_object->name = p_text;
  postEvent(SmartReference<EventObjectRename>(new EventObjectRename(p_object)));
}

bool SceneOutline::moveRow(SceneObject* p_newParent, SceneObject* p_object, uint32_t p_index) {
  if (!p_newParent || !p_object) return false;
  // Either case would make the object its own ancestor and turn the tree into a cycle.
  if (p_newParent == p_object || p_object->isAncestorOf(p_newParent)) return false;
  std::string reason;
  if (!ExternalSceneObject::mayMoveInto(*p_newParent, *p_object, reason)) {
    logWarning("%s", reason.c_str());
    return false;
  }
  // Reached only once the move is allowed, so a refused one leaves no action name behind. The
  // wording follows the selection's size, not p_object.
  const size_t count = m_scene.selection.size();
  if (count == 1) setPendingActionNameIfNone("Reparent " + m_scene.selection[0]->name);
  else if (count > 1) setPendingActionNameIfNone("Reparent Objects");
  if (p_object->getTypeCode() == fourCC("CAMO")) setCameraActionNameIfNone("Transform updated due to reparenting");
  p_newParent->insertChild(p_object, p_index);
  return true;
}

void SceneOutline::setFlagsInTree(SceneObject* p_object, uint32_t p_orMask, uint32_t p_andMask, bool p_upward) {
  if (!p_object) return;
  // The and mask is applied last, so it wins for a bit in both: flags 5, or 2, and ~1 give 7, then
  // 6.
  p_object->flags = (p_object->flags | p_orMask) & p_andMask;
  if (p_upward) {
    // The climb ends at the null parent above the root, and siblings along the way are not
    // touched.
    setFlagsInTree(p_object->getParent(), p_orMask, p_andMask, true);
    return;
  }
  for (const SmartReference<SceneObject>& child : p_object->getChildren())
    setFlagsInTree(child.get(), p_orMask, p_andMask, false);
}

}  // namespace orvo
