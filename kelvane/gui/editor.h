// STAND-IN for the application shell's editor, as far as the GUI needs it until the shell
// exists: the registry of named windows (created once, living for the run, visited in name
// order to deliver shortcuts), showing and toggling a window by name, the history commits the
// GUI triggers (counted; there is no scene to commit yet), the commit request and the main
// menu's quit command. Main thread only.
#pragma once

#include <map>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class Input;
class Window;

class Editor {
 public:
  // Registers (or replaces) the window under the name; the registry keeps a reference.
  static void registerWindow(const std::string& p_name, SmartReference<Window> p_window);
  // The window registered under that name, or null; no reference is taken.
  static Window* findWindow(const char* p_name);
  // Name order (names compared as strings).
  static const std::map<std::string, SmartReference<Window>>& windows();
  // Forgets every window (end of a run).
  static void clearWindows();

  // Looks the window up and shows it (UIFrame::showWindow); nothing for an unknown name.
  static void showWindowByName(const char* p_name);
  // Hides the window when an open frame that is not hidden shows it, else shows it.
  static void toggleWindow(const char* p_name);

  // One undo step from the changes since the last one; counted here.
  static void commitHistory(bool p_force, bool p_fromMenu);
  // Commits when the input shows a release with no button held or an ended wheel gesture.
  static void commitHistoryFromInput(const Input& p_input);
  // Makes the next per-pass update commit at once.
  static void requestCommit() { s_commitRequested = true; }
  // Commits counted since the last call.
  static uint32_t takeCommitCount();

  // STAND-IN for the modification count of the editor's current scene (there is no scene in the
  // GUI yet): panels add 1 after a user change such as a texture chosen for a slot.
  static void addSceneModification() { ++s_sceneModifications; }
  static uint64_t sceneModificationCount() { return s_sceneModifications; }

  // The per-pass work of the editor: the requested commit.
  static void update();

  // The main menu's Quit: nothing is unsaved without a scene, so the main frame is asked to close.
  static void quit();

 private:
  static bool s_commitRequested;
  static uint32_t s_commits;
  static uint64_t s_sceneModifications;
};

}  // namespace orvo
