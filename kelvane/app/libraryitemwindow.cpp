#include "app/libraryitemwindow.h"

#include "app/librarywindow.h"

namespace orvo {

LibraryItemWindow::LibraryItemWindow(LibraryWindow* p_owner) : m_owner(p_owner) { setWrapRows(); }

LibraryItemWindow::~LibraryItemWindow() = default;

void LibraryItemWindow::onMouseDown(MouseButton, float, float, const Input&) {
  if (m_owner) m_owner->selectedItems.clear();
}

}  // namespace orvo
