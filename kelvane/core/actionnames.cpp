/*
 * Keeps the names for undo steps and two flags in one process-wide record, which every function
 * here reads or writes without a lock. Setters fill the name slots, and nextActionName ranks three
 * of them. Taking the step name empties those three and the control-edit flag together; the camera
 * name and the deferred commit request are taken separately.
 */
#include "core/actionnames.h"

namespace orvo {

namespace {

struct ActionNames {
  std::string pending;
  std::string fallback;
  std::string callback;
  std::string camera;
  bool controlEdit = false;
  bool deferredCommit = false;
};

// Built on first call, so setters work even during static initialisation.
ActionNames& names() {
  static ActionNames s_names;
  return s_names;
}

}  // namespace

void setPendingActionName(const std::string& p_text) { names().pending = p_text; }

void setPendingActionNameIfNone(const std::string& p_text) {
  if (names().pending.empty()) names().pending = p_text;
}

void setDefaultActionNameIfNone(const std::string& p_text) {
  if (names().fallback.empty()) names().fallback = p_text;
}

void setCallbackActionNameIfNone(const std::string& p_text) {
  if (names().callback.empty()) names().callback = p_text;
}

void setCameraActionNameIfNone(const std::string& p_text) {
  if (names().camera.empty()) names().camera = p_text;
}

std::string takePendingActionName() {
  // Must be a copy: nextActionName returns a reference into the record, which the clears below
  // would empty.
  std::string name = nextActionName();
  names().pending.clear();
  names().fallback.clear();
  names().callback.clear();
  names().controlEdit = false;
  return name;
}

std::string takeCameraActionName() {
  std::string name;
  // Swapping with an empty string hands over the name and resets the slot at once.
  name.swap(names().camera);
  return name;
}

const std::string& pendingActionName() { return names().pending; }

const std::string& callbackActionName() { return names().callback; }

const std::string& nextActionName() {
  const ActionNames& n = names();
  return !n.pending.empty() ? n.pending : !n.fallback.empty() ? n.fallback : n.callback;
}

void noteControlEdit() { names().controlEdit = true; }

bool controlEditPending() { return names().controlEdit; }

void requestDeferredHistoryCommit() { names().deferredCommit = true; }

bool deferredHistoryCommitRequested() { return names().deferredCommit; }

bool takeDeferredHistoryCommit() {
  const bool requested = names().deferredCommit;
  names().deferredCommit = false;
  return requested;
}

}  // namespace orvo
