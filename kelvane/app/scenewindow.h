// SceneWindow: the scene panel, the editor's window "scene". Top to bottom: a row of buttons
// that add objects or act on the selection, the scene tree in a scroll box, a draggable
// separator and the object panel (veiled while the object is locked) in a second scroll box.
// A change of height is shared about evenly between tree and panel; the tree scrolls while a
// row is dragged near its top or bottom edge; Delete and Backspace without modifiers delete the
// selection; the editor's undo and redo keep the selection through rememberSelection and
// restoreSelection.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/autowindow.h"

namespace orvo {

class Editor;
class LockableControl;
class PropertiesWindow;
class SceneOutlineControl;
class ScrollBox;
class Separator;

class SceneWindow : public AutoWindow {
 public:
  explicit SceneWindow(Editor& r_editor);
  ~SceneWindow() override;

  // Stores the rectangle, then shares the change of height between tree and panel.
  void setQuad(const GUIQuad& p_quad) override;
  // Scrolls the tree box while a drag is near its edges.
  void animateSelf() override;
  bool onKeyDown(const Input& p_input) override;
  void processKeyboard(const Input& p_input) override;
  // Delete or Backspace that no focused control took deletes the selection.
  void handleShortcut(const Input& p_input) override;

  virtual void rememberSelection();
  virtual void restoreSelection();

  SceneOutlineControl* getOutline() const { return tree.get(); }
  ScrollBox* getTreeBox() const { return treeBox.get(); }
  ScrollBox* getPropertiesBox() const { return propertiesBox.get(); }
  Separator* getSeparator() const { return separator.get(); }
  PropertiesWindow* getProperties() const { return properties.get(); }
  LockableControl* getVeil() const { return veil.get(); }
  float getScrollSpeed() const { return scrollSpeed; }
  // The scroll speed for a drag at a root-space point: -15 near the tree box's top, 15 near
  // its bottom, else 0.
  void updateScrollSpeed(float p_x, float p_y);

  SmartReference<SceneOutlineControl> tree;
  SmartReference<ScrollBox> treeBox;
  SmartReference<ScrollBox> propertiesBox;
  SmartReference<Separator> separator;
  std::vector<uint64_t> savedUids;
  // The texture-project object whose project was current before the revert, or the one deleted
  // while its project was current: selected again when the revert leaves nothing selected.
  uint64_t savedProjectUid = 0;
  float scrollSpeed = 0.0f;

 private:
  void deleteOnKey();

  Editor& m_editor;
  SmartReference<PropertiesWindow> properties;
  SmartReference<LockableControl> veil;
  // The press of Delete or Backspace already answered by the key handler in this frame: the
  // per-frame handler must not delete a second time for it.
  bool m_pressAnswered = false;
  // Delete or Backspace went down in this frame with no modifier and not into a text box: the
  // shortcut pass deletes unless a focused control (the Layers window, a canvas, the curve
  // editor, the material palette) answered the key as its own.
  bool m_deleteArmed = false;
  // The first layout has given the tree half the window.
  bool m_firstLayoutDone = false;
  // The height the tree and panel were last fitted to (0 before the first layout).
  float m_fittedHeight = 0.0f;
};

}  // namespace orvo
