/*
 * Keeps windows by name in one process-wide map and hands them to UIFrame to show or toggle, and
 * counts commits and scene changes. A commit happens directly through commitHistory, or is
 * requested by a flag that the next update turns into one.
 */
#include "gui/editor.h"

#include "gui/input.h"
#include "gui/uiframe.h"
#include "gui/window.h"

namespace orvo {

bool Editor::s_commitRequested = false;
uint32_t Editor::s_commits = 0;
uint64_t Editor::s_sceneModifications = 0;

namespace {

std::map<std::string, SmartReference<Window>>& registry() {
  static std::map<std::string, SmartReference<Window>> s_windows;
  return s_windows;
}

}  // namespace

void Editor::registerWindow(const std::string& p_name, SmartReference<Window> p_window) {
  if (!p_window) return;
  registry()[p_name] = std::move(p_window);
}

// The pointer is valid for as long as the registry or another holder keeps the window; replacing
// the name or clearing the registry can end that.
Window* Editor::findWindow(const char* p_name) {
  if (!p_name) return nullptr;
  auto it = registry().find(p_name);
  return it == registry().end() ? nullptr : it->second.get();
}

const std::map<std::string, SmartReference<Window>>& Editor::windows() { return registry(); }

void Editor::clearWindows() { registry().clear(); }

void Editor::showWindowByName(const char* p_name) {
  Window* window = findWindow(p_name);
  if (window) UIFrame::showWindow(SmartReference<Window>(window));
}

void Editor::toggleWindow(const char* p_name) {
  Window* window = findWindow(p_name);
  if (window) UIFrame::toggleWindow(SmartReference<Window>(window));
}

// Both arguments are ignored; each call counts as one commit.
void Editor::commitHistory(bool, bool) { ++s_commits; }

void Editor::commitHistoryFromInput(const Input& p_input) {
  if (p_input.releasedSeen || p_input.wheelGestureEnded) commitHistory(false, false);
}

uint32_t Editor::takeCommitCount() {
  const uint32_t n = s_commits;
  s_commits = 0;
  return n;
}

void Editor::update() {
  if (!s_commitRequested) return;
  // The flag holds no count, so several requests before one update give a single commit.
  s_commitRequested = false;
  commitHistory(false, false);
}

void Editor::quit() { UIFrame::requestMainFrameClose(); }

}  // namespace orvo
