// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// STAND-IN for the application's editor until the shell's editor replaces it: the least the
// other areas ask of it, with no library below reaching it directly.
//  - The current scene (the scene that animation passes and material animators work on) and
//    the windows of the editor registered by name: the material editor ("material") supplies
//    the selected material whose edited values reach their keys, the animated-property editor
//    ("animprops") rebuilds its property explorer when a material's properties are bound again.
//    No such window registers until the windows are built, so findWindow answers null and
//    what would use the window is skipped.
//  - The GUI's requests (gui/editorservices.h): undo steps counted (there is no history to
//    commit to yet), the commit request done at the next update, the count of scene changes,
//    and quitting, which asks the main frame to close (nothing is unsaved without a document).
//  - The material animators' observer (material/materialanimator.h): a displacement material
//    whose groups changed makes the current scene's displaced meshes dynamic.
// The one instance installs the GUI services and the animator observer when it is made.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/smartreference.h"
#include "material/materialanimator.h"

namespace orvo {

class MaterialResource;
class Scene;

// A window of the editor as the editor reaches it.
class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  // Rebuilds the animated-property tree the window shows for the scene; windows without one
  // do nothing.
  virtual void rebuildPropertyExplorer(Scene*) {}
  // The material the window shows as selected (the material editor); null for other windows.
  virtual MaterialResource* selectedMaterial() const { return nullptr; }
};

class Editor : public MaterialAnimatorObserver {
 public:
  static Editor& instance();

  Scene* getCurrentScene() const { return m_scene.get(); }
  void setCurrentScene(Scene* p_scene);
  // The window registered under the name; null when none is.
  EditorWindow* findWindow(const char* p_name) const;
  // Registers (null: unregisters) a window under the name; the window is not owned.
  void registerWindow(const char* p_name, EditorWindow* p_window);

  // The animation pass of the main loop for the current scene (Scene::updateAnimation with the
  // material editor's selected material); sets playbackEnded when playback stopped at the end
  // of the range. Nothing without a current scene.
  void updateAnimation(float p_frameDelta);
  // Set in the pass where playback reached the end of the range and stopped; the shell clears
  // it once it has reacted.
  bool playbackEnded = false;

  // One undo step from the changes since the last one; counted here.
  void commitHistory(bool p_force, bool p_fromMenu);
  // Makes the next update commit at once.
  void requestCommit() { m_commitRequested = true; }
  // Commits counted since the last call.
  uint32_t takeCommitCount();
  // STAND-IN for the modification count of the current scene's document: panels add 1 after a
  // user change such as a texture chosen for a slot.
  void addSceneModification() { ++m_sceneModifications; }
  uint64_t sceneModificationCount() const { return m_sceneModifications; }
  // The per-pass work: the requested commit.
  void update();
  // The main menu's Quit: nothing is unsaved without a document, so the main frame is asked to
  // close.
  void quit();

  // ---- MaterialAnimatorObserver ----
  void displacementGroupsChanged(MaterialAnimator& p_animator) override;
  void propertiesRelinked(MaterialAnimator& p_animator) override;

 private:
  Editor();
  ~Editor() override;

  SmartReference<Scene> m_scene;
  std::map<std::string, EditorWindow*> m_windows;
  bool m_commitRequested = false;
  uint32_t m_commits = 0;
  uint64_t m_sceneModifications = 0;
};

}  // namespace orvo
