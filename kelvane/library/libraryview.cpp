/*
 * Lays out, draws and handles the mouse for a grid of tiles. Tile positions are computed from the
 * index and the view's height on each call, so drawing, hit testing and drops share the same
 * rectangles and nothing has to be refreshed when items are added. The mouse handlers convert
 * positions to view-local units and store them, and drawing reads them back to choose hover and
 * pressed looks. A press only records its point and tile; the release decides between a badge
 * click and a selection.
 */
#include "library/libraryview.h"

#include <algorithm>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/theme.h"

namespace orvo {

namespace {

void fill(const GUIQuad& p_rect, float p_r, float p_g, float p_b) {
  GUIQuad q = p_rect;
  q.setColour(p_r, p_g, p_b, 1.0f);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

void outline(const GUIQuad& p_rect, float p_grow, float p_r, float p_g, float p_b) {
  GUIQuad q = GUIQuad::rect(p_rect.left() - p_grow, p_rect.bottom() - p_grow, p_rect.right() + p_grow, p_rect.top() + p_grow);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addRectOutline(q, 1.0f, p_r, p_g, p_b, 1.0f);
  GUIDraw::flush();
}

// The texture at its pixel size centred in the rectangle, or shrunk to fit keeping its aspect.
void drawPicture(const TextureResource& p_texture, const GUIQuad& p_rect, bool p_flip) {
  const cpr::TextureDesc& desc = p_texture.texture().getDesc();
  float w = float(desc.width), h = float(desc.height);
  if (h <= 0.0f || w <= 0.0f) return;
  if (w > p_rect.width() || h > p_rect.height()) {
    const float scale = std::min(p_rect.width() / w, p_rect.height() / h);
    w *= scale;
    h *= scale;
  }
  const float x = p_rect.left() + (p_rect.width() - w) * 0.5f;
  const float y = p_rect.bottom() + (p_rect.height() - h) * 0.5f;
  GUIQuad q = GUIQuad::rect(x, y, x + w, y + h);
  q.setColour(1.0f, 1.0f, 1.0f, 1.0f);
  if (p_flip) q.setUV(0.0f, 1.0f, 1.0f, 0.0f);
  else q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  GUIDraw::bindProgram(&p_texture.texture(), 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

}  // namespace

LibraryView::LibraryView() = default;
LibraryView::~LibraryView() = default;

// Edges count as inside, so without the width test the empty rectangle at 0,0 would contain the
// point 0,0.
bool LibraryView::contains(const GUIQuad& p_rect, float p_x, float p_y) {
  return p_rect.width() > 0.0f && p_x >= p_rect.left() && p_x <= p_rect.right() && p_y >= p_rect.bottom() &&
         p_y <= p_rect.top();
}

void LibraryView::localPoint(float p_x, float p_y, float* r_point) const {
  toLocal(this, p_x, p_y);
  r_point[0] = p_x;
  r_point[1] = p_y;
}

// The stretch flags stay as the base class sets them. Five items make (5 + 3) / 4 = 2 rows and a
// height of 248; no items leave 8.
void LibraryView::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  Control::getLayoutSize(r_width, r_height, r_stretchX, r_stretchY);
  r_width = quad.width();
  r_height = float((itemCount() + 3) / 4) * 120.0f + 8.0f;
}

// Rows count down from the top while y grows upwards. With a height of 248, tile 5 is in column 1,
// row 1, and spans 104 to 200 across and 4 to 120 up.
GUIQuad LibraryView::tileRect(int32_t p_index) const {
  if (p_index < 0 || p_index >= itemCount()) return GUIQuad::rect(0, 0, 0, 0);
  const float left = 100.0f * float(p_index % 4) + 4.0f;
  const float top = quad.height() - 8.0f - 120.0f * float(p_index / 4);
  return GUIQuad::rect(left, top - 116.0f, left + 96.0f, top);
}

GUIQuad LibraryView::thumbnailRect(int32_t p_index) const {
  if (p_index < 0 || p_index >= itemCount()) return GUIQuad::rect(0, 0, 0, 0);
  const GUIQuad tile = tileRect(p_index);
  // The 21 at the bottom leaves room for the 20-unit caption strip and the 1-unit outline.
  return GUIQuad::rect(tile.left() + 1.0f, tile.bottom() + 21.0f, tile.right() - 1.0f, tile.top() - 1.0f);
}

// The size comes from the normal badge picture alone; hover and pressed pictures are fitted into
// the same rectangle, so the click area does not change with the state.
GUIQuad LibraryView::badgeRect(int32_t p_index) const {
  if (p_index < 0 || p_index >= itemCount() || !items[size_t(p_index)]->badge) return GUIQuad::rect(0, 0, 0, 0);
  const cpr::TextureDesc& desc = items[size_t(p_index)]->badge->texture().getDesc();
  const GUIQuad thumb = thumbnailRect(p_index);
  const float right = thumb.right() - 8.0f, bottom = thumb.bottom() + 8.0f;
  return GUIQuad::rect(right - float(desc.width), bottom, right, bottom + float(desc.height));
}

int32_t LibraryView::hitTest(float p_x, float p_y) const { return tileAt(p_x, p_y); }

// Points in the 4-unit gaps between tiles give -1.
int32_t LibraryView::tileAt(float p_x, float p_y) const {
  for (int32_t i = 0; i < itemCount(); ++i)
    if (contains(tileRect(i), p_x, p_y)) return i;
  return -1;
}

LibraryViewItem* LibraryView::item(int32_t p_index) {
  return (p_index >= 0 && p_index < itemCount()) ? items[size_t(p_index)].get() : nullptr;
}

// Each item is allocated on its own, so the returned reference stays valid when later additions
// make the vector grow.
LibraryViewItem& LibraryView::appendItem(const std::string& p_label, SmartReference<TextureResource> p_image) {
  items.push_back(std::make_unique<LibraryViewItem>());
  items.back()->label = p_label;
  items.back()->image = std::move(p_image);
  return *items.back();
}

void LibraryView::select(int32_t p_index, bool p_notify) {
  // With the selection hidden, choosing the same tile again still goes through and notifies.
  if (p_index == selectedIndex && showSelection) return;
  selectedIndex = p_index;
  if (!p_notify) return;
  onSelectionChanged(this, p_notify);
  // The item is looked up after the first callback, so changes that one made to the list are
  // respected; an index of -1 calls no item.
  if (LibraryViewItem* chosen = item(p_index)) chosen->onSelect(this);
}

void LibraryView::setHovered(bool p_hovered) { hovered = p_hovered; }

void LibraryView::drawSelf() {
  if (items.empty() || !GUIDraw::isQuadVisible(quad)) return;
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  // The stored pointer keeps its last position after the mouse leaves, so it counts only while the
  // view is hovered.
  const int32_t hoveredTile = hovered ? tileAt(pointer[0], pointer[1]) : -1;
  for (int32_t i = 0; i < itemCount(); ++i) {
    const LibraryViewItem& entry = *items[size_t(i)];
    const bool selected = i == selectedIndex && showSelection;
    const bool tileHovered = hoveredTile == i;
    const GUIQuad tile = tileRect(i);
    const GUIQuad thumb = thumbnailRect(i);
    if (!entry.label.empty()) {
      const ThemeColor& strip = selected ? themeColorGray6C() : themeColorGray40();
      fill(GUIQuad::rect(tile.left(), tile.bottom(), tile.right(), tile.bottom() + 20.0f), strip.r, strip.g, strip.b);
    }
    outline(thumb, 1.0f, 0.0f, 0.0f, 0.0f);
    if (tileHovered) outline(thumb, 2.0f, 0.15f, 0.15f, 0.15f);
    if (!entry.image) fill(thumb, 1.0f, 1.0f, 1.0f);
    // The accent bars come after the white placeholder, which would otherwise cover part of the
    // top bar, and before the picture, which may overlap it.
    if (selected) {
      // The accent colour, #93d93d, in linear terms.
      const float r = 0.2918f, g = 0.6939f, b = 0.0467f;
      fill(GUIQuad::rect(tile.left(), tile.bottom(), tile.right(), tile.bottom() + 2.0f), r, g, b);
      fill(GUIQuad::rect(tile.left(), tile.top() - 2.0f, tile.right(), tile.top()), r, g, b);
    }
    if (entry.image) drawPicture(*entry.image, thumb, entry.flipVertical != 0);
    if (entry.badge && (tileHovered || !badgesOnHoverOnly)) {
      const GUIQuad badge = badgeRect(i);
      const TextureResource* picture = entry.badge.get();
      if (hovered && contains(badge, pointer[0], pointer[1])) {
        // A missing hover or pressed picture leaves the choice made so far.
        if (entry.badgeHover) picture = entry.badgeHover.get();
        if (contains(badge, pressPoint[0], pressPoint[1]) && entry.badgePressed) picture = entry.badgePressed.get();
      }
      drawPicture(*picture, badge, false);
    }
    if (!entry.label.empty()) {
      // A copy, so one tile's colour and width do not carry over into the view's own style.
      TextStyle style = textStyle;
      const ThemeColor& colour = selected ? themeColorWhite() : themeColorGrayCB();
      style.setColor(colour.r, colour.g, colour.b, 1.0f);
      style.setBoxWidth(tile.width());
      cpr::Mat::push();
      cpr::Mat::translate2D(tile.left(), tile.bottom() + (showSelection ? 4.0f : 2.0f));
      // Passing the label as an argument keeps a percent sign in it from being read as a format.
      drawTextCentredLines(style, "%s", entry.label.c_str());
      cpr::Mat::pop();
    }
  }
  cpr::Mat::pop();
}

void LibraryView::onMouseDown(MouseButton, float p_x, float p_y, const Input&) {
  localPoint(p_x, p_y, pointer);
  pressPoint[0] = pointer[0];
  pressPoint[1] = pointer[1];
  pressedIndex = tileAt(pointer[0], pointer[1]);
}

void LibraryView::onMouseDrag(MouseButton, float p_x, float p_y, float, float, const Input&) { localPoint(p_x, p_y, pointer); }

void LibraryView::onMouseMove(float p_x, float p_y, float, float, const Input&) { localPoint(p_x, p_y, pointer); }

void LibraryView::onMouseUp(MouseButton, float p_x, float p_y, const Input&) {
  localPoint(p_x, p_y, pointer);
  const GUIQuad badge = badgeRect(pressedIndex);
  if (hovered && contains(badge, pressPoint[0], pressPoint[1])) {
    LibraryViewItem* pressed = item(pressedIndex);
    if (!pressed) return;
    // A badge with a handler takes the whole click: releasing outside it cancels, without
    // selecting the tile. A badge without one lets the click select.
    if (pressed->onBadge) {
      if (contains(badge, pointer[0], pointer[1])) pressed->onBadge(this);
      return;
    }
  }
  // The -1 test matters because a press and a release both in gaps would otherwise compare equal.
  if (pressedIndex != -1 && tileAt(pointer[0], pointer[1]) == pressedIndex) select(pressedIndex, true);
}

// The payload is not examined here: a tile with a drop handler accepts, and that handler gives its
// verdict in drop. The point stays local, leaving the stored pointer alone.
bool LibraryView::acceptsDrop(float p_x, float p_y, SmartReference<DragPayload>) {
  float point[2];
  localPoint(p_x, p_y, point);
  for (int32_t i = 0; i < itemCount(); ++i)
    if (contains(tileRect(i), point[0], point[1]) && items[size_t(i)]->onDrop) return true;
  return false;
}

bool LibraryView::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  float point[2];
  localPoint(p_x, p_y, point);
  for (int32_t i = 0; i < itemCount(); ++i)
    if (contains(tileRect(i), point[0], point[1]) && items[size_t(i)]->onDrop) return items[size_t(i)]->onDrop(p_payload);
  return false;
}

}  // namespace orvo
