#include "app/libraryitemwindow.h"

namespace orvo {

LibraryItemWindow::LibraryItemWindow(LibraryWindow* p_owner) : m_owner(p_owner) { setWrapRows(); }

LibraryItemWindow::~LibraryItemWindow() = default;

}  // namespace orvo
