#include "editor/materialwindow.h"

#include <algorithm>

namespace orvo {

MaterialWindow::MaterialWindow() : Window("Material") {}

MaterialWindow::~MaterialWindow() = default;

void MaterialWindow::setItemSize(int32_t p_size) { m_itemSize = std::clamp(p_size, 0, 3); }

}  // namespace orvo
