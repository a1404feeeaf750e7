// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What GUI controls and the main loop ask of the editor above them: an undo step from the changes
// so far, one at the editor's next pass, a user change of the edited scene counted, quitting, and
// the editor's work in each pass of the main loop. The editor installs the services once; tests
// install their own. A request whose service is not installed does nothing, except quitting,
// which then asks the main frame to close. Main thread only.
#pragma once

#include <functional>

namespace orvo {

class Input;

struct EditorServices {
  // One undo step from the changes since the last one.
  std::function<void(bool p_force, bool p_fromMenu)> commitHistory;
  // Makes the editor's next pass commit.
  std::function<void()> requestCommit;
  // A user change such as a texture chosen for a slot.
  std::function<void()> addSceneModification;
  // The main menu's Quit and the title bar's close button.
  std::function<void()> quit;
  // The editor's work of one pass of the main loop.
  std::function<void()> update;
};

EditorServices& editorServices();

// The installed service, when there is one.
void commitHistory(bool p_force, bool p_fromMenu);
void requestCommit();
void addSceneModification();
void quitEditor();
void updateEditor();
// Commits when the input shows a release with no button held or an ended wheel gesture.
void commitHistoryFromInput(const Input& p_input);

}  // namespace orvo
