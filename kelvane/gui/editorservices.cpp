// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "gui/editorservices.h"

#include "gui/input.h"
#include "gui/uiframe.h"

namespace orvo {

// Created on the first call, with each service empty until it is installed through the returned
// reference.
EditorServices& editorServices() {
  static EditorServices s_services;
  return s_services;
}

void commitHistory(bool p_force, bool p_fromMenu) {
  if (editorServices().commitHistory) editorServices().commitHistory(p_force, p_fromMenu);
}

void requestCommit() {
  if (editorServices().requestCommit) editorServices().requestCommit();
}

void addSceneModification() {
  if (editorServices().addSceneModification) editorServices().addSceneModification();
}

// An installed service takes over quitting completely: the main frame is then not asked to close
// from here.
void quitEditor() {
  if (editorServices().quit) {
    editorServices().quit();
    return;
  }
  UIFrame::requestMainFrameClose();
}

void updateEditor() {
  if (editorServices().update) editorServices().update();
}

// Goes through commitHistory above, so without an installed service it does nothing.
void commitHistoryFromInput(const Input& p_input) {
  if (p_input.releasedSeen || p_input.wheelGestureEnded) commitHistory(false, false);
}

}  // namespace orvo
