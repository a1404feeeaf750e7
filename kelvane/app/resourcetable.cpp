/*
 * Places a header above a scrolling list and fills the list with one row per missing entry. Rows
 * are held both in m_rows, for sizing and status updates, and in the list window, which lays them
 * out, so the two are filled and emptied together. A row's report of a browsed file passes through
 * the table to onRowResolved.
 */
#include "app/resourcetable.h"

#include <algorithm>

#include "app/headerrow.h"
#include "app/resourcerow.h"
#include "gui/autowindow.h"
#include "gui/guidraw.h"
#include "gui/scrollbox.h"

namespace orvo {

ResourceTable::ResourceTable() {
  m_header = new HeaderRow();
  m_scroll = new ScrollBox();
  m_list = new AutoWindow();
  // With no spacing, the list's height is exactly the sum of its rows.
  m_list->setSpacing(0.0f, 0.0f, 0.0f, 0.0f);
  m_scroll->setContent(SmartReference<Control>(m_list.get()));
  addChild(SmartReference<Control>(m_header.get()));
  addChild(SmartReference<Control>(m_scroll.get()));
  // The two button icons are loaded once and shared by the rows.
  m_folderIcon = loadControlImageClamped("locatorfolder.tga");
  m_downloadIcon = loadControlImageClamped("locatordownload.tga");
}

ResourceTable::~ResourceTable() = default;

void ResourceTable::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  // Reports the size it was given, so the owner must set the quad before laying out.
  r_width = quad.width();
  r_height = quad.height();
  r_stretchX = r_stretchY = false;
}

void ResourceTable::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  const float w = quad.width(), h = quad.height();
  // At a height of 384 the header spans 357 to 381 and the scroll box 0 to 357; the limits at 0
  // keep a very low table from getting negative edges.
  m_header->setQuad(GUIQuad::rect(0.0f, std::max(0.0f, h - 27.0f), w, std::max(0.0f, h - 3.0f)));
  m_scroll->setQuad(GUIQuad::rect(0.0f, 0.0f, w, std::max(0.0f, h - 27.0f)));
  layoutRows();
}

void ResourceTable::layoutRows() {
  // Rows are 12 units narrower than the table. Ten rows of 28 make the list 280 high, and an empty
  // table makes it 0.
  const float w = std::max(0.0f, quad.width() - 12.0f);
  for (const SmartReference<ResourceRow>& row : m_rows) row->setQuad(GUIQuad::rect(0.0f, 0.0f, w, ResourceRow::kHeight));
  m_list->setQuad(GUIQuad::rect(0.0f, 0.0f, w, ResourceRow::kHeight * static_cast<float>(m_rows.size())));
  m_list->layout();
  m_scroll->requestLayout();
}

void ResourceTable::rebuild(std::vector<MissingFile>& r_entries) {
  clear();
  for (MissingFile& entry : r_entries) {
    // The row keeps the entry's address, so the vector must not be resized or moved until clear
    // has dropped the rows.
    SmartReference<ResourceRow> row(new ResourceRow(entry, m_folderIcon, m_downloadIcon));
    // onRowResolved is read when the row reports, so it may be set or replaced after the rows are
    // built.
    row->onResolved = [this] {
      if (onRowResolved) onRowResolved();
    };
    m_rows.push_back(row);
    m_list->add(SmartReference<Control>(row.get()));
    m_list->add(nullptr);
  }
  layoutRows();
}

void ResourceTable::clear() {
  // A row still referenced elsewhere outlives this list, and its callback points at the table, so
  // it is cut before the rows are released.
  for (const SmartReference<ResourceRow>& row : m_rows) row->onResolved = nullptr;
  m_rows.clear();
  m_list->clear();
  m_list->layout();
}

void ResourceTable::refreshStatuses() {
  for (const SmartReference<ResourceRow>& row : m_rows) row->refreshStatus();
}

}  // namespace orvo
