// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "editor/editor.h"

#include "gui/editorservices.h"
#include "gui/uiframe.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"

namespace orvo {

Editor& Editor::instance() {
  static Editor editor;
  return editor;
}

Editor::Editor() {
  EditorServices& services = editorServices();
  services.commitHistory = [this](bool p_force, bool p_fromMenu) { commitHistory(p_force, p_fromMenu); };
  services.requestCommit = [this] { requestCommit(); };
  services.addSceneModification = [this] { addSceneModification(); };
  services.quit = [this] { quit(); };
  services.update = [this] { update(); };
  setMaterialAnimatorObserver(this);
}

Editor::~Editor() {
  // The services were made before this instance, so they are still there.
  editorServices() = EditorServices();
  if (materialAnimatorObserver() == this) setMaterialAnimatorObserver(nullptr);
}

void Editor::setCurrentScene(Scene* p_scene) { m_scene = p_scene; }

EditorWindow* Editor::findWindow(const char* p_name) const {
  if (!p_name) return nullptr;
  auto it = m_windows.find(p_name);
  return it == m_windows.end() ? nullptr : it->second;
}

void Editor::registerWindow(const char* p_name, EditorWindow* p_window) {
  if (!p_name) return;
  if (p_window) {
    m_windows[p_name] = p_window;
  } else {
    m_windows.erase(p_name);
  }
}

void Editor::updateAnimation(float p_frameDelta) {
  SmartReference<Scene> scene(m_scene);
  if (!scene) return;
  EditorWindow* window = findWindow("material");
  if (scene->updateAnimation(p_frameDelta, window ? window->selectedMaterial() : nullptr)) playbackEnded = true;
}

void Editor::commitHistory(bool, bool) { ++m_commits; }

uint32_t Editor::takeCommitCount() {
  const uint32_t n = m_commits;
  m_commits = 0;
  return n;
}

void Editor::update() {
  if (!m_commitRequested) return;
  m_commitRequested = false;
  commitHistory(false, false);
}

void Editor::quit() { UIFrame::requestMainFrameClose(); }

void Editor::displacementGroupsChanged(MaterialAnimator&) {
  if (m_scene) makeDisplacedMeshesDynamic(*m_scene);
}

void Editor::propertiesRelinked(MaterialAnimator&) {
  if (EditorWindow* window = findWindow("animprops")) window->rebuildPropertyExplorer(m_scene.get());
}

}  // namespace orvo
