/*
 * Arranges a flat list of controls into rows from the top down, a null entry ending a row. The add
 * functions append to items without placing anything; layout turns the items into children,
 * measuring a row with measureRow, sharing its spare width among the stretching items and setting
 * their quads. Both setQuad and requestLayout run it, and it leaves the content size that
 * getLayoutSize and sizeToContent use. The field helpers bind controls straight to the caller's
 * values, and releaseBoundItems cuts such bindings before the values move.
 */
#include "gui/autowindow.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/framegui.h"
#include "gui/slider.h"
#include "gui/textbox.h"

namespace orvo {

namespace {

void itemSize(Control& p_item, float& r_width, float& r_height, bool& r_stretchX) {
  bool stretchY = false;
  p_item.getLayoutSize(r_width, r_height, r_stretchX, stretchY);
  // A negative width would pull the items after it to the left over their neighbours.
  if (r_width < 0.0f) r_width = 0.0f;
}

}  // namespace

AutoWindow::AutoWindow(const char* p_title) : Window(p_title) {}

AutoWindow::~AutoWindow() {
  contextMenuCallback.reset();
  contextMenuBuilder.reset();
  items.clear();
}

void AutoWindow::setQuad(const GUIQuad& p_quad) {
  Window::setQuad(p_quad);
  layout();
}

// The height comes from the last layout(), so it is out of date after items change until a layout
// has run.
void AutoWindow::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = quad.width();
  r_height = contentHeight;
  r_stretchX = stretchX;
  r_stretchY = true;
}

void AutoWindow::resizeToFit() { sizeToContent(true, false); }

void AutoWindow::requestLayout() {
  // Lays itself out before asking the parent, which then measures this window by its new
  // contentHeight.
  layout();
  if (parent) parent->requestLayout();
}

ContextMenu* AutoWindow::getContextMenu(float p_x, float p_y, const Input& p_input) {
  // The builder takes precedence: with both set, the callback is not asked.
  if (contextMenuBuilder) return contextMenuBuilder();
  return contextMenuCallback ? contextMenuCallback(p_x, p_y, p_input) : nullptr;
}

bool AutoWindow::add(SmartReference<Control> p_control) {
  items.push_back(std::move(p_control));
  return true;
}

bool AutoWindow::addSettingsDrawer(SmartReference<AutoWindow> p_content, const char* p_title, bool* p_openFlag,
                                   bool p_minor, int p_indent) {
  SmartReference<Drawer> drawer(new Drawer(p_title));
  drawer->setUndoLabelFormatted("Modify %s Settings", p_title ? p_title : "");
  drawer->setMinor(p_minor);
  drawer->indent = p_indent;
  if (p_openFlag) drawer->open = *p_openFlag;
  drawer->setContent(std::move(p_content));
  if (p_openFlag) {
    // A plain pointer, because the drawer owns this callback: a counted reference in it would keep
    // the drawer alive for good. The flag is written through on toggling and must outlive the
    // drawer.
    Drawer* self = drawer.get();
    drawer->onToggle = [p_openFlag, self]() { *p_openFlag = self->isOpen(); };
  }
  add(SmartReference<Control>(drawer.get()));
  add(nullptr);
  return true;
}

SmartReference<AutoWindow> AutoWindow::addSettingsWindow(const char* p_title, bool* p_openFlag, bool p_minor,
                                                         int p_indent) {
  SmartReference<AutoWindow> content(new AutoWindow());
  if (!content) {
    logWarning("SceneObject::placeGUIDrawer - !placeGUIDrawerContents");
    return nullptr;
  }
  // The drawer is added with empty content; the caller fills the returned window afterwards.
  addSettingsDrawer(content, p_title, p_openFlag, p_minor, p_indent);
  return content;
}

void AutoWindow::addSliderField(const char* p_label, const char* p_tooltipKey, float* p_value, float p_minimum,
                                float p_maximum, float p_step, const Function<void(Control*)>& p_onChange) {
  SmartReference<Slider> slider(new Slider(p_label));
  // The slider and the text box share the caller's storage, so p_value has to stay valid while
  // they are bound.
  slider->bindFloat(p_value);
  slider->setRange(p_minimum, p_maximum);
  slider->step = p_step > 0.0f ? p_step : 1.0f;
  slider->onChange = p_onChange;
  add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox);
  box->bindFloat(p_value);
  box->onChange = p_onChange;
  add(SmartReference<Control>(box.get()));
  add(nullptr);
  slider->setTooltip(p_tooltipKey, false);
  box->setTooltip(p_tooltipKey, false);
}

void AutoWindow::addIntSliderField(const char* p_label, const char* p_tooltipKey, int32_t* p_value,
                                   int32_t p_minimum, int32_t p_maximum, float p_exponent,
                                   const Function<void(Control*)>& p_onChange) {
  SmartReference<Slider> slider(new Slider(p_label));
  slider->bindInt(p_value);
  slider->setRange(float(p_minimum), float(p_maximum));
  // A zero or negative exponent falls back to 1.
  slider->setExponent(p_exponent > 0.0f ? p_exponent : 1.0f);
  slider->onChange = p_onChange;
  add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox);
  box->bindInt(p_value);
  box->onChange = p_onChange;
  add(SmartReference<Control>(box.get()));
  add(nullptr);
  slider->setTooltip(p_tooltipKey, false);
  box->setTooltip(p_tooltipKey, false);
}

void AutoWindow::addRowBreaks(unsigned p_count) {
  // Appends null references. After an item the first break ends its row; a further one forms an
  // empty row that adds just rowSpacing to the height.
  for (unsigned i = 0; i < p_count; ++i) items.emplace_back();
}

void AutoWindow::addStretchSpace() { items.push_back(makeReference<AutoWindowStretchSpace>()); }

void AutoWindow::addSpacer(float p_width) {
  SmartReference<Control> spacer = makeReference<Control>();
  GUIQuad q;
  q.setRect(0.0f, 0.0f, p_width, 0.0f);
  spacer->setQuad(q);
  items.push_back(std::move(spacer));
}

bool AutoWindow::remove(const SmartReference<Control>& p_control) {
  // A null argument would match the row breaks and erase them all. A removed control remains a
  // child until the next layout().
  if (!p_control) return false;
  const size_t before = items.size();
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const SmartReference<Control>& p_item) { return p_item.get() == p_control.get(); }),
              items.end());
  return items.size() != before;
}

void AutoWindow::releaseBoundItems(bool p_commitTyped) {
  // Dropping the focus can run callbacks, so the window and a copy of its items are held until the
  // end.
  SmartReference<Window> keep(this);
  const std::vector<SmartReference<Control>> held = items;
  bool focusInside = false;
  // Items become children at the next layout: a new one is matched among the items.
  const auto isItem = [&held](const Control* p_control) {
    return std::any_of(held.begin(), held.end(),
                       [p_control](const SmartReference<Control>& p_item) { return p_item.get() == p_control; });
  };
  for (Control* focus = getKeyboardFocus().get(); focus && !focusInside; focus = focus->parentControl())
    focusInside = focus == this || isItem(focus);
  // With p_commitTyped the focus is dropped while the bindings still stand, so an edit that ends
  // here can reach its value. Without it the focus goes after the bindings are cut, and the old
  // storage is left alone.
  if (focusInside && p_commitTyped) setKeyboardFocus(nullptr);
  for (const SmartReference<Control>& item : held) {
    if (auto* tracker = dynamic_cast<ValueTracker*>(item.get())) {
      tracker->trackFloatLambda(Function<float()>(), Function<void(float)>());
    } else if (auto* swatch = dynamic_cast<ColorPicker*>(item.get())) {
      // Bound storage and accessors alike: either may point into the moved values.
      swatch->setAccessors(ColorPicker::Getter(), ColorPicker::Setter());
    }
  }
  if (focusInside && !p_commitTyped) setKeyboardFocus(nullptr);
}

void AutoWindow::clear() {
  removeAllChildren();
  items.clear();
}

void AutoWindow::setSpacing(float p_marginX, float p_marginY, float p_itemSpacing, float p_rowSpacing) {
  marginX = p_marginX;
  marginY = p_marginY;
  itemSpacing = p_itemSpacing;
  rowSpacing = p_rowSpacing;
}

void AutoWindow::setItemsEnabled(bool p_enabled) {
  for (SmartReference<Control>& item : items)
    if (item) item->setEnabled(p_enabled);
}

// Measures the row starting at p_start, skipping hidden items. The returned end is the index of
// the null, of the item that wrapped, of p_limit, or the item count.
AutoWindow::RowMeasure AutoWindow::measureRow(size_t p_start, float p_width, size_t p_limit) {
  RowMeasure row;
  bool first = true;
  size_t i = p_start;
  for (; i < items.size() && i < p_limit && items[i]; ++i) {
    Control& item = *items[i];
    if (item.isHidden()) continue;
    float w = 0.0f, h = 0.0f;
    bool sx = false;
    itemSize(item, w, h, sx);
    // The first item is accepted however wide it is; otherwise the row would be empty and layout()
    // would not advance. With margins of 4, spacing 4, a row of 60 and a next item of 30, the
    // total is 102, which wraps in a window 100 wide.
    if (wrapRows && !first && marginX + row.width + itemSpacing + w + marginX > p_width) break;
    row.width += first ? w : itemSpacing + w;
    row.height = std::max(row.height, h);
    if (sx) ++row.stretchCount;
    first = false;
  }
  row.end = i;
  // A row too wide for the window squeezes its stretchable items; once a stretch space's share
  // takes more than the spacing on its two sides, the items after it would lie over those
  // before it. Such a row ends at its first stretch space after an item, which starts the next
  // row and still pushes what follows it to the right edge.
  if (wrapRows || p_limit != SIZE_MAX || row.stretchCount == 0) return row;
  // With width 200, margins of 5, a row of 230 and one stretching item, the share is -40; at
  // spacing 4 that is below -8 and the row is split.
  const float share = (p_width - 2.0f * marginX - std::ceil(row.width)) / float(row.stretchCount);
  if (share >= -2.0f * itemSpacing) return row;
  bool seenItem = false;
  for (size_t k = p_start; k < row.end; ++k) {
    if (items[k]->isHidden()) continue;
    const bool space = items[k]->typeCode() == AutoWindowStretchSpace::kTypeCode;
    // A space at the start of the row does not count, so the row that begins with the split-off
    // space is not cut there again.
    if (space && seenItem) return measureRow(p_start, p_width, k);
    seenItem = seenItem || !space;
  }
  return row;
}

void AutoWindow::layout() {
  // The items are placed again as children; one that comes back has not left the tree, so a
  // knob dragged while its window lays out (the Materials window's swatch size, whose every
  // step rebuilds the palette) keeps its drag. Only the children not placed again are told.
  const std::vector<SmartReference<Control>> previous = takeChildren();
  const float width = quad.width();
  const float height = quad.height();
  float widest = 0.0f;
  // y grows upwards: rows are placed from the top margin downwards.
  float y = height - marginY;
  size_t start = 0;
  while (start < items.size()) {
    const RowMeasure row = measureRow(start, width);
    widest = std::max(widest, std::ceil(row.width));
    float share = 0.0f, extra = 0.0f;
    if (!wrapRows && row.stretchCount >= 1) {
      share = (width - 2.0f * marginX - std::ceil(row.width)) / float(row.stretchCount);
      // Keeps the shares whole so that items stay on whole units. A spare width of 25 for two
      // items gives 12.5, cut to 12 with an extra of 1 for the last: 12 and 13. A shortage of 25
      // gives -12 and -13.
      const float frac = std::fmod(share, 1.0f);
      if (std::fabs(frac) > 0.001f) {
        share -= frac;
        extra = frac > 0.0f ? 1.0f : -1.0f;
      }
    }
    y -= row.height;
    float x = marginX;
    int stretchSeen = 0;
    for (size_t i = start; i < row.end; ++i) {
      // A copy of the reference, since addChild takes it by move and items must keep its own.
      SmartReference<Control> item = items[i];
      if (item->isHidden()) continue;
      float w = 0.0f, h = 0.0f;
      bool sx = false;
      itemSize(*item, w, h, sx);
      if (sx) {
        w += share;
        if (++stretchSeen == row.stretchCount) w += extra;
      }
      // Replaces the row's y by a position centred on the whole window height, which suits a
      // window with a single row.
      if (centerItemsVertically) y = std::floor(height * 0.5f - h * 0.5f);
      GUIQuad q;
      q.setRect(x, y, x + std::ceil(w), y + h);
      item->setQuad(q);
      addChild(std::move(item));
      x += w + itemSpacing;
    }
    y -= rowSpacing;
    // A null item that ended the row is consumed; a wrapped item starts the next row.
    start = row.end < items.size() && !items[row.end] ? row.end + 1 : row.end;
  }
  contentWidth = 2.0f * marginX + widest;
  // Takes off the spacing subtracted after the last row and adds the bottom margin. With height
  // 100, marginY 5, rowSpacing 3 and two rows of 20, y ends at 49 and the result is 51 + 5 - 3 =
  // 53.
  contentHeight = (height - y) + marginY - rowSpacing;
  notifyUnplaced(previous);
}

void AutoWindow::sizeToContent(bool p_reportContentWidth, bool p_storeDefaultHeight) {
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  getLayoutSize(w, h, sx, sy);
  GUIQuad q = quad;
  // The left and bottom edges stay fixed and the top moves. setQuad lays out again, so the content
  // size reported below is fresh.
  q.setPositions(quad.left(), quad.bottom(), quad.left() + w, quad.bottom() + h);
  setQuad(q);
  // Replaces the measured width with the present one, so the size request asks for no change of
  // width.
  if (!p_reportContentWidth) contentWidth = quad.width();
  if (p_storeDefaultHeight) preferredHeight = contentHeight;
  if (sizeRequest) sizeRequest(std::ceil(contentWidth), std::ceil(contentHeight));
}

}  // namespace orvo
