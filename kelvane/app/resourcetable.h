// ResourceTable: the resource locator's table: the header row across the top (3 units below
// the top edge, 24 high) and below it a scroll box holding one ResourceRow per missing entry,
// 28 units high and 12 narrower than the table.
#pragma once

#include <vector>

#include "core/function.h"
#include "core/missingfiles.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class AutoWindow;
class HeaderRow;
class ResourceRow;
class ScrollBox;

class ResourceTable : public Control {
 public:
  ResourceTable();
  ~ResourceTable() override;

  void setQuad(const GUIQuad& p_quad) override;
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;

  // One row per entry, in list order (the rows point into the list).
  void rebuild(std::vector<MissingFile>& r_entries);
  void clear();
  void refreshStatuses();

  const std::vector<SmartReference<ResourceRow>>& rows() const { return m_rows; }
  HeaderRow* header() const { return m_header.get(); }

  // Runs when a row was resolved by browsing.
  Function<void()> onRowResolved;

 private:
  void layoutRows();

  SmartReference<HeaderRow> m_header;
  SmartReference<ScrollBox> m_scroll;
  SmartReference<AutoWindow> m_list;
  std::vector<SmartReference<ResourceRow>> m_rows;
  SmartReference<TextureResource> m_folderIcon;
  SmartReference<TextureResource> m_downloadIcon;
};

}  // namespace orvo
