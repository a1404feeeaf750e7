/*
 * Shows one of two histories in a single row list and sends a chosen row back to the editor as a
 * history step. The flag cameraPage decides which history refresh reads, which page button is
 * bright and how rowChosen turns a row into a step. refresh runs on a resize, a page change and
 * each animateSelf, so the rows follow the histories without being told of changes. Either history
 * may be null, which is tested before each use.
 */
#include "app/historywindow.h"

#include <algorithm>

#include "app/editor.h"
#include "app/historyoutline.h"
#include "core/eventqueue.h"
#include "gui/button.h"
#include "gui/scrollbox.h"
#include "scene/history.h"
#include "scene/historyextra.h"

namespace orvo {

HistoryWindow::HistoryWindow(Editor& r_editor) : AutoWindow("History"), m_editor(r_editor) {
  setMinWidth(180.0f);
  setMinHeight(120.0f);
  setPreferredWidth(260.0f);
  setPreferredHeight(320.0f);
  sceneButton = new Button("Scene");
  sceneButton->clickCallback = [this](Button*) { showScenePage(); };
  cameraButton = new Button("Camera");
  cameraButton->clickCallback = [this](Button*) { showCameraPage(); };
  rows = new HistoryOutline();
  rows->rowChosen = [this](int32_t p_row) { rowChosen(p_row); };
  scrollBox = new ScrollBox();
  scrollBox->setContent(SmartReference<Control>(rows.get()));
  scrollBox->setStretch(true, false);
  restoreButton = new Button("Restore Undo State");
  restoreButton->setTooltip("history_restore_state", false);
  restoreButton->clickCallback = [this](Button*) { restoreUndoState(); };
  for (Button* b : {sceneButton.get(), cameraButton.get(), restoreButton.get()}) b->setStretch(true, false);
  add(SmartReference<Control>(sceneButton.get()));
  add(SmartReference<Control>(cameraButton.get()));
  addRowBreaks(1);
  add(SmartReference<Control>(scrollBox.get()));
  addRowBreaks(1);
  add(SmartReference<Control>(restoreButton.get()));
  colourPageButtons();
}

HistoryWindow::~HistoryWindow() {
  // The callback captures this window, and the reference-counted list may outlive it.
  if (rows) rows->rowChosen = nullptr;
}

// The shown page's button gets level 1.0 and the other 0.4. The quad is read back first so that
// only its colour changes, not the place the layout gave it.
void HistoryWindow::colourPageButtons() {
  const auto tint = [](Button& r_button, float p_level) {
    GUIQuad q = r_button.getQuad();
    q.setColour(p_level, p_level, p_level, 1.0f);
    r_button.setQuad(q);
  };
  tint(*sceneButton, cameraPage ? 0.4f : 1.0f);
  tint(*cameraButton, cameraPage ? 1.0f : 0.4f);
}

void HistoryWindow::setQuad(const GUIQuad& p_quad) {
  Window::setQuad(p_quad);
  if (scrollBox) {
    float w = 0.0f, buttonHeight = 0.0f, restoreHeight = 0.0f;
    bool sx = false, sy = false;
    sceneButton->getLayoutSize(w, buttonHeight, sx, sy);
    restoreButton->getLayoutSize(w, restoreHeight, sx, sy);
    // The list takes the height left over by both button rows, the margins and the spacings, and
    // never less than zero. It is set before layout() so that the controls are placed with the new
    // height.
    const float free = quad.height() - 2.0f * marginY - 2.0f * rowSpacing - buttonHeight - restoreHeight - 2.0f;
    GUIQuad q = scrollBox->getQuad();
    q.setPositions(q.left(), q.bottom(), q.right(), q.bottom() + std::max(free, 0.0f));
    scrollBox->setQuad(q);
  }
  layout();
  if (sceneButton) colourPageButtons();
  // The rows are current from the first drawn frame on, not one pass later.
  if (rows && restoreButton) refresh();
}

void HistoryWindow::requestLayout() {
  AutoWindow::requestLayout();
  if (sceneButton) colourPageButtons();
}

void HistoryWindow::animateSelf() {
  AutoWindow::animateSelf();
  refresh();
}

bool HistoryWindow::onKeyDown(const Input& p_input) { return rows->onKeyDown(p_input); }

void HistoryWindow::refresh() {
  if (cameraPage) {
    if (m_editor.cameraHistory) rows->setRowsFromExtra(*m_editor.cameraHistory);
  } else if (m_editor.history) {
    rows->setRowsFromHistory(*m_editor.history);
    restoreButton->setEnabled(m_editor.history->hasDetachedBranch());
  }
  const int32_t count = static_cast<int32_t>(rows->getRows().size());
  // Scrolling only when the count changes keeps the user's scroll position through the refresh of
  // every frame.
  if (count != lastRowCount) {
    lastRowCount = count;
    scrollBox->scrollBy(-99999.0f);
  }
}

void HistoryWindow::showPage(bool p_camera) {
  cameraPage = p_camera;
  colourPageButtons();
  refresh();
  rows->animateSelf();
  // refresh scrolls only on a new row count, so two pages of equal length need this explicit
  // scroll.
  scrollBox->scrollBy(-99999.0f);
}

void HistoryWindow::showScenePage() { showPage(false); }
void HistoryWindow::showCameraPage() { showPage(true); }

void HistoryWindow::rowChosen(int32_t p_row) {
  if (cameraPage) {
    if (!m_editor.cameraHistory) return;
    // The camera history is moved by a difference, the scene history to an absolute index: with
    // step 5 current, a click on row 2 passes -3 here but 2 to stepHistoryTo.
    const int32_t a = m_editor.cameraHistory->maxCurrentIndex();
    if (p_row != a) m_editor.stepCameraHistory(p_row - a);
    return;
  }
  if (!m_editor.history) return;
  if (p_row != m_editor.history->currentIndex()) m_editor.stepHistoryTo(p_row);
}

void HistoryWindow::restoreUndoState() {
  if (cameraPage || !m_editor.history) return;
  m_editor.history->restoreDetachedBranch();
  m_editor.stepHistory(0);
}

}  // namespace orvo
