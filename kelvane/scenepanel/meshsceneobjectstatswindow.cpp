// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scenepanel/meshsceneobjectstatswindow.h"

#include "gui/text.h"
#include "scene/meshsceneobject.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

// Counted, so that a panel built before the previous one is destroyed keeps the flag set.
int s_openWindows = 0;

}  // namespace

int MeshSceneObjectStatsWindow::openCount() { return s_openWindows; }

MeshSceneObjectStatsWindow::MeshSceneObjectStatsWindow(SmartReference<MeshSceneObject> p_object)
    : m_object(std::move(p_object)) {
  ++s_openWindows;
  MeshSceneObject::statsVisible = true;
  for (SmartReference<Text>& text : m_texts) text = SmartReference<Text>(new Text(""));
  add(SmartReference<Control>(m_texts[0].get()));
  addStretchSpace();
  add(SmartReference<Control>(m_texts[1].get()));
  add(nullptr);
}

MeshSceneObjectStatsWindow::~MeshSceneObjectStatsWindow() {
  if (s_openWindows > 0) --s_openWindows;
  MeshSceneObject::statsVisible = s_openWindows > 0;
}

void MeshSceneObjectStatsWindow::syncTexts() {
  if (!m_object || !objectInScene(*m_object)) return;
  bool changed = false;
  for (int i = 0; i < 2; ++i) {
    if (m_texts[i]->getText() == m_object->statsText[i]) continue;
    m_texts[i]->setText(m_object->statsText[i].c_str());
    changed = true;
  }
  if (changed) layout();
}

void MeshSceneObjectStatsWindow::animateSelf() {
  AutoWindow::animateSelf();
  syncTexts();
}

}  // namespace orvo
