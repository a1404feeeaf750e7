// HistoryWindow: the editor's window "history". Its scene page lists the steps of the scene's
// undo history and offers "Restore Undo State" (the redo branch the last edit cut off); its
// camera page lists the camera history. Clicking a row moves the history to that step. The
// rows are rebuilt from the live histories every frame.
#pragma once

#include <cstdint>

#include "gui/autowindow.h"

namespace orvo {

class Button;
class Editor;
class HistoryOutline;
class ScrollBox;

class HistoryWindow : public AutoWindow {
 public:
  explicit HistoryWindow(Editor& r_editor);
  ~HistoryWindow() override;

  void setQuad(const GUIQuad& p_quad) override;
  // The flow layout a child asks for (the list's rows changed) places the page buttons anew:
  // they are recoloured after it as after a resize.
  void requestLayout() override;
  void animateSelf() override;
  bool onKeyDown(const Input& p_input) override;

  void refresh();
  void showScenePage();
  void showCameraPage();
  void restoreUndoState();

  bool cameraPage = false;
  SmartReference<Button> sceneButton;
  SmartReference<Button> cameraButton;
  SmartReference<HistoryOutline> rows;
  SmartReference<ScrollBox> scrollBox;
  SmartReference<Button> restoreButton;
  int32_t lastRowCount = 0;

 private:
  void colourPageButtons();
  void showPage(bool p_camera);
  void rowChosen(int32_t p_row);

  Editor& m_editor;
};

}  // namespace orvo
