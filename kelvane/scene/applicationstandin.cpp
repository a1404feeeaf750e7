/*
 * Keeps one Editor, built on first use, which holds a reference to the current scene but only
 * plain pointers to windows, so a window must be unregistered before it is destroyed.
 */
#include "scene/applicationstandin.h"

#include "scene/scene.h"

namespace orvo {

Editor& Editor::instance() {
  static Editor editor;
  return editor;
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

}  // namespace orvo
