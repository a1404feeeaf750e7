// SceneOutlineControl: the scene tree of the scene window, an Outline over the editor's scene.
// Every scene object is a row, its children the row's children, and the scene's selection list
// the tree's selection; every change goes through the scene's SceneOutline, which names it as an
// undo step. Rows carry an icon by the object's type (lights tinted by colour and brightness),
// and the object panel beside the tree follows the selection, veiled while the object is locked.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "gui/outline.h"

namespace orvo {

class AutoWindow;
class ContextMenu;
class DragPayload;
class Editor;
class LockableControl;
class PropertiesWindow;
class Scene;
class SceneObject;

class SceneOutlineControl : public Outline {
 public:
  static constexpr unsigned kIconCount = 18;

  // p_scene gives the editor's current scene (null when there is none).
  SceneOutlineControl(Function<Scene*()> p_scene, PropertiesWindow* p_properties, LockableControl* p_veil);
  ~SceneOutlineControl() override;

  bool getRoot(Item& r_out) override;
  bool getChild(const Item& p_parent, unsigned p_index, Item& r_out) override;
  bool getParent(const Item& p_item, Item& r_out) override;
  bool moveItem(const Item& p_newParent, const Item& p_item, int p_index) override;
  bool getSelected(Item& r_out, unsigned p_index) override;
  unsigned getSelectedCount() override;
  void select(const Item& p_item, bool p_additive, bool p_toggle) override;
  void deselect(const Item& p_item) override;
  void clearSelection() override;
  void setCollapsed(const Item& p_item, bool p_collapsed) override;
  void setLocked(const Item& p_item, bool p_locked) override;
  void setVisible(const Item& p_item, bool p_visible) override;
  void rename(const Item& p_item, const char* p_name) override;
  // The object's uid, not its address: a step read back from the undo history makes every object
  // anew (a freed address may come back as another object), and keeps each one's uid.
  uint64_t itemKey(const Item& p_item) override;
  // The scene's contents number: another scene opened, or a new one, has other objects that may
  // bear the same uids; an undo or redo keeps it.
  uint64_t itemScope() override;

  // Commits an open rename box first, then selects through the scene's outline.
  void selectObject(SceneObject* p_object, bool p_additive, bool p_toggle);
  void deselectObject(SceneObject* p_object);
  void deleteSelection();
  // The dependants of the selection: the object panel (or its placeholder) and the tool bar.
  void selectionChanged();
  // The first selected object's panel under the undo label "Modify NAME", veiled when locked.
  void showSelectedProperties();
  // The object of the row whose icon or name lies under a root-space point; null elsewhere.
  SceneObject* objectAtPoint(float p_x, float p_y);

  // The right-click menu: on a row (selected alone first when it was not selected) the row
  // menu, elsewhere the panel's add menu (sceneoutlinemenu.cpp).
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  // Drops of materials: the row under the point becomes the drop row when it takes the payload.
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void onDragLeave(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  // Library skies (several assets) are added as sky objects wherever they land, each becoming
  // the current sky; anything else goes to the object of the row under the point.
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  // Selects the object alone and applies the dragged material to the selection.
  bool dropOnObject(DragPayload* p_payload, SceneObject* p_object);
  // A material drag, or a library material (asset kind 2), onto an object whose subtree holds
  // a mesh, sub-mesh, external reference or group; a material drag onto a texture project.
  static bool canDropOn(DragPayload* p_payload, SceneObject* p_object);
  // The label of the paste row: "Paste Objects" when the clipboard holds more than one object;
  // r_available tells whether it holds any.
  static const char* pasteLabel(bool& r_available);

  // The editor whose commands the menus run (set by the scene window).
  Editor* editor = nullptr;

  // The row record of an object (label, icon and tint, flags).
  void fillRow(SceneObject* p_object, Item& r_out);
  // The icon index of a type code (the group icon for unknown codes) and the light tint.
  static unsigned iconIndexOf(uint32_t p_typeCode);
  static const char* iconFileOf(unsigned p_index);
  static void lightTint(float p_brightness, const float* p_colour, float* r_rgba);

  Scene* scene() const;
  PropertiesWindow* properties() const { return m_properties; }
  LockableControl* veil() const { return m_veil; }

 private:
  // Tells the panel's holder (the scroll box) that the panel was rebuilt.
  void refitProperties();

  Function<Scene*()> m_scene;
  PropertiesWindow* m_properties;
  LockableControl* m_veil;
  SmartReference<TextureResource> m_icons[kIconCount];
  // Set by the row menu's "Delete": the next enable test of "Paste Object Settings" answers
  // false without looking at the clicked object, which may be gone.
  bool m_deletedFromMenu = false;
};

}  // namespace orvo
