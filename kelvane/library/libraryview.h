// LibraryView: a grid of thumbnail tiles, four to a row, each with an optional caption, an
// optional badge button in the corner of its thumbnail, a selection and a hover highlight. The
// owner puts it in a scroll box, adds items with pictures and callbacks, and hears of
// selections, badge clicks and drops on a tile. TypedLibraryView and SimpleLibraryView (the
// brush editor's) share all of it.
//
// Layout, view-local (origin at the view's left and bottom, H its height): tile i sits in
// column i mod 4, row i div 4; left = 100 c + 4, top = H - 8 - 120 r, 96 x 116. Its thumbnail is
// the tile less 1 at the left, right and top and 21 at the bottom (94 x 94); a badge of w x h
// pixels ends 8 in from the thumbnail's right edge and starts 8 up from its bottom edge.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/function.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class LibraryView;

struct LibraryViewItem {
  std::string label;                     // caption under the thumbnail; empty for none
  SmartReference<TextureResource> image;  // the thumbnail, may be null
  uint8_t flipVertical = 0;              // draw the image with its rows reversed
  Function<void(LibraryView*)> onSelect;  // the tile was selected with notification
  Function<void(LibraryView*)> onBadge;   // the badge was clicked
  std::function<bool(SmartReference<DragPayload>)> onDrop;  // answers a drop on the tile
  SmartReference<TextureResource> badge;  // no badge when null
  SmartReference<TextureResource> badgeHover;
  SmartReference<TextureResource> badgePressed;
  int32_t value = 0;                     // the owner's value (TypedLibraryView)
};

class LibraryView : public Control {
 public:
  static constexpr uint32_t kTypeCode = 0x4C564957;  // 'LVIW'

  LibraryView();
  ~LibraryView() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Width: the view's; height: ((items + 3) div 4) x 120 + 8.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void setHovered(bool p_hovered) override;

  // Rectangles (left, bottom, right, top) in view-local units; empty ones outside the items (a
  // badge's also without a badge).
  virtual GUIQuad tileRect(int32_t p_index) const;
  virtual GUIQuad thumbnailRect(int32_t p_index) const;
  virtual GUIQuad badgeRect(int32_t p_index) const;

  // The first tile containing the view-local point (edges included), else -1. It hides the
  // control's hit test on a LibraryView; the GUI's dispatch still uses the control's own.
  int32_t hitTest(float p_x, float p_y) const;
  int32_t tileAt(float p_x, float p_y) const;
  void select(int32_t p_index, bool p_notify);
  LibraryViewItem* item(int32_t p_index);
  int32_t itemCount() const { return int32_t(items.size()); }
  LibraryViewItem& appendItem(const std::string& p_label, SmartReference<TextureResource> p_image);

  // Called with the view and the notify value when the selection changes with notification.
  Function<void(LibraryView*, bool)> onSelectionChanged;
  int32_t selectedIndex = 0;  // -1 for none
  std::vector<std::unique_ptr<LibraryViewItem>> items;
  uint8_t showSelection = 1;
  uint8_t badgesOnHoverOnly = 0;
  float pointer[2] = {0, 0};     // last pointer position, view-local
  float pressPoint[2] = {0, 0};  // where the last press happened, view-local
  int32_t pressedIndex = -1;

 private:
  static bool contains(const GUIQuad& p_rect, float p_x, float p_y);
  void localPoint(float p_x, float p_y, float* r_point) const;
};

}  // namespace orvo
