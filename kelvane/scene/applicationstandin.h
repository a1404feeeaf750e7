// STAND-IN for the application object (Editor) until the shell lands: the least other areas
// ask of it, namely the current scene (the scene that animators walk) and the windows
// registered by name (the material animator asks for "animprops", the animated-property
// editor, to rebuild its property explorer). No window registers until the GUI builds them,
// so findWindow answers null and callers skip what they would do with the window.
//
// Main thread only.
#pragma once

#include <map>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class Scene;

// A window of the editor as other areas reach it.
class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  // Rebuilds the animated-property tree the window shows for the scene; windows without one
  // do nothing.
  virtual void rebuildPropertyExplorer(Scene*) {}
};

class Editor {
 public:
  static Editor& instance();

  Scene* getCurrentScene() const { return m_scene.get(); }
  void setCurrentScene(Scene* p_scene);
  // The window registered under the name; null when none is.
  EditorWindow* findWindow(const char* p_name) const;
  // Registers (null: unregisters) a window under the name; the window is not owned.
  void registerWindow(const char* p_name, EditorWindow* p_window);

 private:
  SmartReference<Scene> m_scene;
  std::map<std::string, EditorWindow*> m_windows;
};

}  // namespace orvo
