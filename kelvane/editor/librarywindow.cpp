#include "editor/librarywindow.h"

namespace orvo {

LibraryWindow::LibraryWindow() : Window("Library") {}

LibraryWindow::~LibraryWindow() = default;

void LibraryWindow::captureState(LibraryState& r_state) const {
  r_state = m_state;
  r_state.id = getName();
}

void LibraryWindow::applyState(const LibraryState& p_state) { m_state = p_state; }

}  // namespace orvo
