/*
 * Holds a browsing state and gives it back with the id replaced by the window's registered name,
 * whatever id was applied. Dropped files go to one handler shared by all library windows; until it
 * is set, drops are refused.
 */
#include "editor/librarywindow.h"

namespace orvo {

LibraryWindow::LibraryWindow() : Window("Library") {}

LibraryWindow::~LibraryWindow() = default;

void LibraryWindow::captureState(LibraryState& r_state) const {
  r_state = m_state;
  r_state.id = getName();
}

void LibraryWindow::applyState(const LibraryState& p_state) { m_state = p_state; }

namespace {

LibraryWindow::FileDropHandler& libraryFileDropHandler() {
  static LibraryWindow::FileDropHandler handler;
  return handler;
}

}  // namespace

void LibraryWindow::setFileDropHandler(FileDropHandler p_handler) { libraryFileDropHandler() = std::move(p_handler); }

bool LibraryWindow::dropFiles(const std::vector<std::string>& p_paths) {
  return libraryFileDropHandler() && libraryFileDropHandler()(*this, p_paths);
}

}  // namespace orvo
