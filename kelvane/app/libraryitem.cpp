#include "app/libraryitem.h"

#include "app/librarywindow.h"
#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/textdraw.h"
#include "gui/theme.h"
#include "library/librarynode.h"

namespace orvo {

LibraryItem::LibraryItem(LibraryEntry* p_entry, LibraryWindow* p_owner) : m_entry(p_entry), m_owner(p_owner) {
  if (node()) setText(node()->name.c_str());
}

LibraryItem::~LibraryItem() = default;

void LibraryItem::computeSize() {
  static const float kSizes[6] = {0.0f, 64.0f, 96.0f, 128.0f, 160.0f, 192.0f};
  const uint64_t size = m_owner ? m_owner->appliedThumbnailSize : 2;
  if (size == 0 || size > 5) {
    m_width = m_owner ? std::max(100.0f, m_owner->gridWidth() - 24.0f) : 200.0f;
    m_height = 20.0f;
  } else {
    m_width = kSizes[size];
    m_height = kSizes[size] + 20.0f;
  }
}

void LibraryItem::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = m_width;
  r_height = m_height;
  r_stretchX = r_stretchY = false;
}

void LibraryItem::drawSelf() {
  const bool selected = m_owner && m_owner->isSelected(this);
  const ThemeColor& back = selected ? themeColorGray6C() : themeColorGray40();
  GUIQuad box = quad;
  box.setColour(back.r, back.g, back.b, 1.0f);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(box);
  GUIDraw::flush();
  TextStyle style = textStyle;
  const ThemeColor& colour = selected ? themeColorWhite() : themeColorGrayCB();
  style.setColor(colour.r, colour.g, colour.b, 1.0f);
  style.setBoxWidth(quad.width());
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom() + 4.0f);
  drawTextCentredLines(style, "%s", getText());
  cpr::Mat::pop();
}

void LibraryItem::onMouseDown(MouseButton p_button, float, float, const Input& p_input) {
  if (!m_owner || !node() || p_button != LEFT) return;
  SmartReference<LibraryItem> keep(this);
  if (node()->kind == kAssetFolder) {
    m_owner->openFolder(m_entry.get());
    return;
  }
  if (p_input.key(Input::KEY_SHIFT).down && !p_input.key(Input::KEY_CTRL).down)
    m_owner->selectRange(this);
  else
    m_owner->selectItem(this, p_input.key(Input::KEY_CTRL).down != 0);
}

}  // namespace orvo
