// STAND-IN for the application object (Editor) until the shell lands: the least other areas
// ask of it, namely the current scene (the scene that animators walk) and the windows
// registered by name (the material animator asks for "animprops", the animated-property
// editor, to rebuild its property explorer). No window registers until the GUI builds them,
// so findWindow answers null and callers skip what they would do with the window. Also the
// shell's add commands for the object kinds built so far.
//
// Main thread only.
#pragma once

#include <map>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;
class Scene;
class SceneObject;
class SceneOutline;

// A window of the editor as other areas reach it.
class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  // Rebuilds the animated-property tree the window shows for the scene; windows without one
  // do nothing.
  virtual void rebuildPropertyExplorer(Scene*) {}
  // The material the window shows as selected (the material editor); null for other windows.
  virtual MaterialResource* selectedMaterial() const { return nullptr; }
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

  // Set by the scene's animation update in the pass where playback reached the end of the
  // range and stopped; the shell clears it once it has reacted.
  bool playbackEnded = false;

 private:
  SmartReference<Scene> m_scene;
  std::map<std::string, EditorWindow*> m_windows;
};

// STAND-INS for the shell's add commands until the shell lands.
// The pattern with its "%i" replaced by 1, 2, ... until no object of the scene has that name.
std::string makeUniqueObjectName(const Scene& p_scene, const std::string& p_pattern);
// "Add Shadow Catcher": names the undo step, makes a catcher with its generated plane, names it
// "Shadow Catcher %i", adds it under the root and selects it through the outline (when given).
SmartReference<SceneObject> addShadowCatcherObject(Scene& r_scene, SceneOutline* p_outline);

}  // namespace orvo
