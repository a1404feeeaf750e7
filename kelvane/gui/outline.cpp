/*
 * Shows and edits a tree that it reaches through calls such as getRoot, getChild and getParent,
 * which fill Item records. No list of rows is kept: drawing, picking and keys walk the tree anew,
 * and a row's number is its place in a pre-order walk that skips what lies under collapsed items.
 * A press on a row waits in pressPending until a drag or the release passes it to click; a drag
 * also picks the drop target, which the release hands to runDrop. A click on an already selected
 * label arms a timer, animateSelf then shows the text box, and commitRename finds the item again
 * by its key.
 */
#include "gui/outline.h"
#include "gui/skinimagesize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cpr/mat.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/scrollbox.h"
#include "gui/textbox.h"
#include "gui/textdraw.h"

namespace orvo {

namespace {

// Row and line images tile: nearest texels, repeating.
SmartReference<TextureResource> loadTiledImage(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.minifyFilter = cpr::FILTER_POINT;
  desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  desc.sampler.mipFilter = cpr::FILTER_POINT;
  return loadControlImage(p_name, desc);
}

// Column icons: linear filtering, clamped edges.
SmartReference<TextureResource> loadIconImage(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  return loadControlImage(p_name, desc);
}

void nineSlice(TextureResource* p_image, const GUIQuad& p_quad) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::drawNineSlice(p_quad, static_cast<int>(p_image->desc().width), static_cast<int>(p_image->desc().height),
                         true);
  GUIDraw::flush();
}

// A subtree's sum is held at the largest number a row can show: a library of folders holding more
// items than that wrapped to a negative sum, and the row showed no number at all.
int16_t addCounts(int16_t p_a, int16_t p_b) {
  // The sum is made in 32 bits and cannot overflow before it is clamped: 30000 + 10000 is 40000
  // and is stored as 32767.
  return static_cast<int16_t>(std::clamp(int32_t(p_a) + int32_t(p_b), int32_t(INT16_MIN), int32_t(INT16_MAX)));
}

void renameChanged(void*, void* p_outline) { Outline::commitRename(nullptr, p_outline); }
void renameCancelled(void*, void* p_outline) { Outline::cancelRename(p_outline); }

// A name must show: a text left empty or of spaces only is refused and the old name comes back.
bool renameAccepts(const std::string& p_name) { return p_name.find_first_not_of(" \t\r\n\v\f") != std::string::npos; }

}  // namespace

Outline::Outline() {
  backgroundImage = loadTiledImage("outlinebackground.tga");
  verticalImage = loadTiledImage("outlinevertical.tga");
  horizontalImage = loadTiledImage("outlinehorizontal.tga");
  groupOpenImage = loadTiledImage("outlinegroupopen.tga");
  groupClosedImage = loadTiledImage("outlinegroupclosed.tga");
  highlightImage = loadTiledImage("outlinehighlight.tga");
  highlightEmptyImage = loadTiledImage("outlinehighlightempty.tga");
  highlightHoverImage = loadTiledImage("outlinehighlighthover.tga");
  separatorImage = loadTiledImage("outlineseparator.tga");
  columnImage = loadTiledImage("outlinecolumn.tga");
  visibilityImage = loadIconImage("outlinevisibility.tga");
  visibilityHiddenImage = loadIconImage("outlinevisibilityhidden.tga");
  lockImage = loadIconImage("outlinelockicon.tga");
  unlockImage = loadIconImage("outlineunlockicon.tga");
  // One background tile covers two rows, so an image 32 high gives rows of 16. The width of the
  // vertical line image sets the indent of one tree level.
  if (backgroundImage) rowHeight = imageHeight(backgroundImage.get()) * 0.5f;
  if (verticalImage) indent = imageWidth(verticalImage.get());

  renameBox = SmartReference<TextBox>(new TextBox);
  renameBox->onChange = Function<void(Control*)>(&renameChanged, this);
  renameBox->onCancel = Function<void(Control*)>(&renameCancelled, this);
  renameBox->acceptsText = &renameAccepts;
  renameBox->setHidden(true);
  renameBox->bindString(&renameText);
  addChild(SmartReference<Control>(renameBox.get()));
}

Outline::~Outline() {
  dragCallback.reset();
  releaseCallback.reset();
  // The box is reference counted and may outlive this object, while its callbacks hold a plain
  // pointer to it, so they are detached here.
  if (renameBox) {
    renameBox->onChange = nullptr;
    renameBox->onCancel = nullptr;
  }
}

void Outline::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  const float bw = std::max(1.0f, imageWidth(backgroundImage.get()));
  const float bh = std::max(1.0f, imageHeight(backgroundImage.get()));
  // The texture repeats, with v = 0 fixed at the top edge so that the pattern stays in step with
  // the rows, which are counted from the top. A quad 100 high over an image 32 high runs from v =
  // -3.125 up to 0. The lower limit of 1 above keeps both divisors from being zero.
  quad.setUV(0.0f, -quad.height() / bh, quad.width() / bw, 0.0f);
}

void Outline::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = quad.width();
  // rowCount is the number found by the last animateSelf, which asks for a new layout on a change
  // if relayoutOnRowCountChange is set.
  r_height = static_cast<float>(rowCount) * rowHeight;
  r_stretchX = r_stretchY = true;
}

void Outline::processKeyboard(const Input& p_input) {
  const bool ctrl = p_input.key(Input::KEY_CTRL).down != 0;
  toggleModifier = ctrl;
  // Ctrl wins over Shift: with both held a click toggles and does not extend a range.
  rangeModifier = p_input.key(Input::KEY_SHIFT).down != 0 && !ctrl;
}

void Outline::setFocused(bool p_focused) {
  // True only on the change from unfocused to focused. click() reads it so that the click which
  // brings the focus does not also start a rename, and onMouseUp clears it.
  focusJustGained = p_focused && !focused;
  focused = p_focused;
}

void Outline::setHovered(bool p_hovered) {
  hovered = p_hovered;
  if (!p_hovered) hoverRow = -1;
}

bool Outline::isRenaming() const { return renameBox && !renameBox->isHidden(); }

void Outline::animateSelf() {
  // The timer counts as armed while it is not negative, so the rename starts once, on the frame
  // that crosses zero: from 0.1 with frames of 0.04 it reads 0.06, 0.02, then -0.02 and fires. If
  // the outline has lost the focus by then, the rename is dropped.
  const bool wasPending = renameTimer >= 0.0f;
  renameTimer -= guiFrameTime();
  if (wasPending && renameTimer < 0.0f && focused && renameBox) {
    renameBox->setHidden(false);
    setKeyboardFocus(SmartReference<Control>(renameBox.get()), nullptr);
    // The text is loaded before selectAll, so that the selection covers the name click() stored
    // and not what the box held before.
    renameBox->refreshFromValue();
    renameBox->selectAll();
  }
  Item root;
  int count = 0;
  if (getRoot(root)) count = countRows(root);
  if (count != rowCount) {
    rowCount = count;
    if (relayoutOnRowCountChange) requestLayout();
  }
  if (m_revealSelection) {
    // Cleared first, so one arrow key scrolls once and the user can scroll away afterwards.
    m_revealSelection = false;
    revealSelectedRow();
  }
}

// Calls p_visit for the root and then for each displayed row from top to bottom, until it returns
// false. The explicit stack keeps a deep tree from exhausting the call stack.
void Outline::walkShownRows(const Item& p_root, const Function<bool(const Item&)>& p_visit) {
  if (!p_visit(p_root)) return;
  std::vector<std::pair<Item, unsigned>> stack{{p_root, 0u}};
  while (!stack.empty()) {
    std::pair<Item, unsigned>& top = stack.back();
    if (top.first.collapsed || top.second >= top.first.childCount) {
      stack.pop_back();
      continue;
    }
    Item child;
    // The index advances before the child is fetched, so a child that cannot be read is passed
    // over instead of being asked for again without end. top must not be used after the push_back
    // below, which may move the stack's storage.
    const unsigned index = top.second++;
    if (!getChild(top.first, index, child)) continue;
    if (!p_visit(child)) return;
    stack.push_back({child, 0u});
  }
}

// Counts displayed rows with the root as 0. The result is -1 when the item is missing or lies
// under a collapsed one.
int Outline::rowNumberOf(const void* p_handle) {
  Item root;
  if (!getRoot(root)) return -1;
  int number = -1, found = -1;
  walkShownRows(root, [&](const Item& p_item) {
    ++number;
    if (p_item.handle != p_handle) return true;
    found = number;
    return false;
  });
  return found;
}

void Outline::revealSelectedRow() {
  Item selected;
  if (!getSelected(selected, 0) || rowHeight <= 0.0f) return;
  // With a hidden root the first displayed row is tree row 1, so one is taken off. A missing item,
  // or the hidden root itself, comes out negative and is not scrolled to.
  const int row = rowNumberOf(selected.handle) - (hideRoot ? 1 : 0);
  if (row < 0) return;
  Control* box = parent;
  while (box && box->typeCode() != ScrollBox::kTypeCode) box = box->parentControl();
  if (!box) return;
  // The row's top and bottom edges and the box's, in root space.
  float x = 0.0f, top = quad.top() - static_cast<float>(row) * rowHeight, bottom = top - rowHeight;
  if (parent) {
    toRoot(parent, x, top);
    // toRoot converts both coordinates in place, so x has to be set back before the next point.
    x = 0.0f;
    toRoot(parent, x, bottom);
  }
  float boxTop = box->getQuad().top(), boxBottom = box->getQuad().bottom();
  if (Control* holder = box->parentControl()) {
    x = 0.0f;
    toRoot(holder, x, boxTop);
    x = 0.0f;
    toRoot(holder, x, boxBottom);
  }
  ScrollBox* scroller = static_cast<ScrollBox*>(box);
  // The smallest scroll that brings the row in: positive by the part above the box, negative by
  // the part below it, and none when the row already fits.
  if (top > boxTop) {
    scroller->scrollBy(top - boxTop);
  } else if (bottom < boxBottom) {
    scroller->scrollBy(bottom - boxBottom);
  }
}

// Counts the item itself plus its displayed descendants; a collapsed item counts as one row.
int Outline::countRows(const Item& p_item) {
  int count = 1;
  if (p_item.collapsed) return count;
  for (unsigned i = 0; i < p_item.childCount; ++i) {
    Item child;
    if (getChild(p_item, i, child)) count += countRows(child);
  }
  return count;
}

// ---- picking ----

bool Outline::findRow(int p_n, Item& r_out, float& r_labelX) {
  // Iterative pre-order walk over displayed items: a stack of (item, next child, labelX).
  struct Level {
    Item item;
    unsigned next;
    float labelX;
  };
  Item root;
  if (!getRoot(root)) return false;
  std::vector<Level> stack;
  stack.push_back({root, 0, indent});
  int number = 0;
  if (number == p_n) {
    r_out = root;
    r_labelX = indent;
    return true;
  }
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.item.collapsed || top.next >= top.item.childCount) {
      stack.pop_back();
      continue;
    }
    Item child;
    const unsigned index = top.next++;
    // A label starts one indent further in for each level: with an indent of 16 the root's is at
    // 16, its children's at 32 and theirs at 48.
    const float labelX = top.labelX + indent;
    if (!getChild(top.item, index, child)) continue;
    if (++number == p_n) {
      r_out = child;
      r_labelX = labelX;
      return true;
    }
    stack.push_back({child, 0, labelX});
  }
  return false;
}

// Takes a root-space point and returns the part of the row it hits. The outputs may be null and
// are left untouched for ZONE_NONE. r_row receives the displayed row, which is one less than the
// tree's row number when the root is hidden.
Outline::Zone Outline::pickRow(float p_x, float p_y, Item* r_item, float* r_fraction, float* r_labelX, int* r_row) {
  float lx = p_x, ly = p_y;
  if (parent) toLocal(parent, lx, ly);
  lx -= quad.left();
  ly -= quad.bottom();
  const float width = quad.width(), height = quad.height();
  if (lx < 0.0f || lx > width || ly < 0.0f || ly > height || rowHeight <= 0.0f) return ZONE_NONE;
  // Rows are counted from the top: height 160, ly = 130 and rows of 16 give 1.875, which is row 1
  // with a fraction of 0.875, near that row's lower edge.
  const float down = (height - ly) / rowHeight;
  const int r = static_cast<int>(down);
  const int n = r + (hideRoot ? 1 : 0);
  Item item;
  float labelX = 0.0f;
  if (!findRow(n, item, labelX)) return ZONE_NONE;
  if (r_item) *r_item = item;
  if (r_fraction) *r_fraction = down - static_cast<float>(r);
  if (r_labelX) *r_labelX = labelX;
  if (r_row) *r_row = r;
  // A column that is switched off has width 0, so its test below cannot match and its area goes to
  // the next zone. With width 200, V = 18 and L = 20, the visibility zone starts past 182 and the
  // lock zone past 162.
  const float V = visibilityColumn ? imageWidth(visibilityImage.get()) + 2.0f : 0.0f;
  const float L = lockColumn ? imageWidth(lockImage.get()) + 4.0f : 0.0f;
  if (lx > labelX) {
    if (lx > width - V) return ZONE_VISIBILITY;
    if (lx > width - V - L) return ZONE_LOCK;
    // The first rowHeight to the right of labelX is not part of the label zone, so a drop there
    // lands before or after the row and not into it.
    if (lx > labelX + rowHeight) return ZONE_LABEL;
    return ZONE_ROW;
  }
  // The expander takes the rowHeight just left of labelX: for labelX = 32 and rows of 16 it covers
  // 16 to 32.
  return lx > labelX - rowHeight ? ZONE_EXPANDER : ZONE_ROW;
}

// ---- drawing ----

void Outline::drawImage(TextureResource* p_image, const GUIQuad& p_quad) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::addQuad(p_quad);
  GUIDraw::flush();
}

void Outline::drawSelf() {
  drawImage(backgroundImage.get(), quad);
  const float visW = imageWidth(visibilityImage.get()), lockW = imageWidth(lockImage.get());
  if (TextureResource* column = columnImage.get()) {
    const float cw = imageWidth(column);
    for (float x0 : {quad.right() - visW - 4.0f, quad.right() - 2.0f * lockW - 6.0f})
      drawImage(column, GUIQuad::rect(x0, quad.bottom(), x0 + cw, quad.top()));
  }
  if (hoverRow >= 0) {
    const float y1 = quad.top() - static_cast<float>(hoverRow) * rowHeight;
    nineSlice(highlightHoverImage.get(), GUIQuad::rect(quad.left(), y1 - rowHeight, quad.right(), y1));
  }
  // The band of rows inside the current scissor, in the parent's space.
  const GUIRect scissor = GUIDraw::getScissor();
  float sx = static_cast<float>(scissor.x), sb = static_cast<float>(scissor.y);
  float tx = sx, st = static_cast<float>(scissor.y + scissor.height);
  if (parent) {
    toLocal(parent, sx, sb);
    toLocal(parent, tx, st);
  }
  // Rows are tested by their bottom edge, so the band reaches one row below the scissor to keep a
  // row that is partly visible there.
  m_bandMin = sb - rowHeight;
  m_bandMax = st;

  Item root;
  const float y0 = quad.top() - rowHeight;
  if (getRoot(root)) drawRow(root, quad.left(), y0, quad.top(), PASS_LINES, hideRoot);
  // Width kept free at the right, so that the clip below stops long labels from running into the
  // icon columns.
  const float C = (lockColumn ? lockW : 0.0f) + (visibilityColumn ? visW : 0.0f) +
                  (lockColumn || visibilityColumn ? 8.0f : 0.0f);
  float x0 = quad.left(), b0 = quad.bottom(), x1 = quad.right() - C, t1 = quad.top();
  if (parent) {
    toRoot(parent, x0, b0);
    toRoot(parent, x1, t1);
  }
  // Clamped before the casts, since converting a negative float to an unsigned type is undefined.
  // The width is taken from the clamped edge: x0 = -10 and x1 = 100 give a clip of 0 to 100.
  x0 = std::max(0.0f, x0);
  b0 = std::max(0.0f, b0);
  GUIRect clip;
  clip.x = static_cast<uint32_t>(x0);
  clip.y = static_cast<uint32_t>(b0);
  clip.width = static_cast<uint32_t>(std::max(0.0f, x1 - x0));
  clip.height = static_cast<uint32_t>(std::max(0.0f, t1 - b0));
  GUIDraw::pushScissor(clip, true);
  // The root is fetched afresh for each pass because drawRow adds the children's counts into the
  // item it is given; reusing it would add them twice.
  if (getRoot(root)) drawRow(root, quad.left(), y0, quad.top(), PASS_ROWS, hideRoot);
  GUIDraw::popScissor();
  if (getRoot(root)) drawRow(root, quad.left(), y0, quad.top(), PASS_COLUMNS, hideRoot);
}

void Outline::visitRows(const Function<void(const Item&, int)>& p_visitor) {
  Item root;
  if (!getRoot(root)) return;
  // Points at the caller's argument, so it is valid only during this walk and is cleared after it.
  // A hidden root has depth -1, which gives its children depth 0.
  m_visitor = &p_visitor;
  drawRow(root, quad.left(), quad.top() - rowHeight, quad.top(), PASS_VISIT, hideRoot, hideRoot ? -1 : 0);
  m_visitor = nullptr;
}

// Walks an item and its subtree for one pass. p_y is the bottom edge of the item's row and
// p_parentY that of its parent's row. Returns the height of the displayed rows, which the caller
// uses to place the next sibling, and leaves the subtree's total in p_item.count.
float Outline::drawRow(Item& p_item, float p_x, float p_y, float p_parentY, Pass p_pass, bool p_skipSelf,
                       int p_depth) {
  float height = rowHeight;
  // Children of a hidden root take over its place: the first one starts at the root's own x and y.
  float cx = p_skipSelf ? p_x : p_x + indent;
  float cy = p_skipSelf ? p_y : p_y - rowHeight;
  // The visitor sees a row before its children, as the rows are displayed.
  if (p_pass == PASS_VISIT && !p_skipSelf) {
    // Counts are summed below; a first walk gives the subtree's total for this row.
    Item copy = p_item;
    const Function<void(const Item&, int)>* visitor = m_visitor;
    m_visitor = nullptr;
    float y = cy;
    for (unsigned i = 0; i < copy.childCount; ++i) {
      Item child;
      if (!getChild(copy, i, child)) continue;
      y -= drawRow(child, cx, y, p_y, PASS_SILENT, false, p_depth + 1);
      copy.count = addCounts(copy.count, child.count);
    }
    m_visitor = visitor;
    (*m_visitor)(copy, p_depth);
  }
  // Children of a collapsed item are still walked, silently, so that its count includes them;
  // their height is not added.
  const Pass childPass = p_item.collapsed && p_pass != PASS_SILENT ? PASS_SILENT : p_pass;
  for (unsigned i = 0; i < p_item.childCount; ++i) {
    Item child;
    if (!getChild(p_item, i, child)) continue;
    const float childHeight = drawRow(child, cx, cy, p_y, childPass, false, p_depth + 1);
    // child.count is already the total of the child's own subtree here: an item of count 1 with
    // children totalling 2 and 3 ends at 6.
    p_item.count = addCounts(p_item.count, child.count);
    if (!p_item.collapsed) {
      cy -= childHeight;
      height += childHeight;
    }
  }
  if (p_skipSelf) return height;
  const bool inBand = m_bandMin <= p_y && p_y <= m_bandMax;
  switch (p_pass) {
    case PASS_LINES:
      // The last child draws the vertical line for all its siblings, one quad from the middle of
      // its row up to the bottom edge of the parent's row. The band is not tested here, since such
      // a line can cross the visible area while its own row lies outside.
      if (isLastChild(p_item) && verticalImage) {
        GUIQuad q = GUIQuad::rect(p_x, p_y + rowHeight * 0.5f, p_x + indent, p_parentY);
        q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
        drawImage(verticalImage.get(), q);
      }
      break;
    case PASS_ROWS:
      if (inBand) drawRowSelf(p_item, p_x, p_y, height);
      break;
    case PASS_COLUMNS:
      if (inBand) drawColumns(p_item, p_y);
      break;
    default:
      break;
  }
  return height;
}

// Items are compared by handle, as the records are separate copies. An item without a parent is
// never a last child.
bool Outline::isLastChild(const Item& p_item) {
  Item parentItem;
  if (!getParent(p_item, parentItem) || parentItem.childCount == 0) return false;
  Item last;
  return getChild(parentItem, parentItem.childCount - 1, last) && last.handle == p_item.handle;
}

void Outline::drawRowSelf(Item& p_item, float p_x, float p_y, float p_subtreeHeight) {
  TextureResource* mark = p_item.childCount == 0 ? horizontalImage.get()
                          : p_item.collapsed     ? groupClosedImage.get()
                                                 : groupOpenImage.get();
  if (mark) drawImage(mark, GUIQuad::rect(p_x, p_y, p_x + imageWidth(mark), p_y + imageHeight(mark)));
  if (p_item.selected) {
    nineSlice(focused ? highlightImage.get() : highlightEmptyImage.get(),
              GUIQuad::rect(quad.left(), p_y, quad.right(), p_y + rowHeight));
  }
  cpr::Mat::push();
  // From here on coordinates are relative to the start of the row's content, and after an icon to
  // its right edge. The drop mark below depends on this shift.
  cpr::Mat::translate2D(p_x + indent, p_y);
  float iconW = 0.0f;
  if (p_item.icon) {
    iconW = imageWidth(p_item.icon);
    GUIQuad q = GUIQuad::rect(0.0f, 0.0f, iconW, imageHeight(p_item.icon));
    q.setColour(p_item.iconColor);
    drawImage(p_item.icon, q);
    cpr::Mat::translate2D(iconW, 0.0f);
  }
  TextStyle style = textStyle;
  if (p_item.selected) {
    style.setColor(1.0f, 1.0f, 1.0f, 1.0f);
  } else if (hoverRow >= 0 && p_y == quad.top() - static_cast<float>(hoverRow + 1) * rowHeight) {
    style.setColor(0.9f, 0.9f, 0.9f, 1.0f);
  }
  if (p_item.dimmed) {
    const float* c = style.getColor();
    // Halves whichever colour was chosen above, so a dimmed row still differs when it is selected
    // or hovered: 0.9 becomes 0.45.
    style.setColor(c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, 1.0f);
  }
  const char* label = p_item.label ? p_item.label : "";
  if (p_item.count > 0) {
    drawFormattedText(style, "%s (%i)", label, static_cast<int>(p_item.count));
  } else {
    drawFormattedText(style, "%s", label);
  }
  if (!dropTarget.empty() && dropTarget.handle == p_item.handle && separatorImage) {
    const float S = imageHeight(separatorImage.get());
    float sx = -2.0f, sy = -S * 0.5f;
    // The mark lies on the row's bottom edge unless it is moved. Appending lowers it past the
    // displayed subtree: three rows of 16 give a height of 48 and a shift of 32. Dropping before
    // raises it to the row's top edge, and subtracting iconW takes it back to the icon's left
    // edge.
    switch (dropMode) {
      case DROP_APPEND: sy -= p_subtreeHeight - rowHeight; break;
      case DROP_BEFORE: sx -= iconW; sy += rowHeight; break;
      case DROP_AFTER: sx -= iconW; break;
      default: break;
    }
    drawImage(separatorImage.get(),
              GUIQuad::rect(sx, sy, sx + imageWidth(separatorImage.get()), sy + S));
  }
  cpr::Mat::pop();
}

void Outline::drawColumns(const Item& p_item, float p_y) {
  const float visW = imageWidth(visibilityImage.get());
  if (visibilityColumn) {
    TextureResource* eye = p_item.visible ? visibilityImage.get() : visibilityHiddenImage.get();
    const float x0 = quad.right() - visW - 2.0f;
    GUIQuad q = GUIQuad::rect(x0, p_y, x0 + visW, p_y + imageHeight(visibilityImage.get()));
    q.setColour(0.22f, 0.22f, 0.22f, 1.0f);
    drawImage(eye, q);
  }
  if (lockColumn) {
    const float uw = imageWidth(unlockImage.get()), uh = imageHeight(unlockImage.get());
    // The lock icon moves one icon width to the left when the visibility column is shown: for an
    // icon 16 wide it starts 36 from the right edge instead of 20.
    const float k = visibilityColumn ? 2.0f : 1.0f;
    const float x0 = quad.right() - k * uw - 4.0f;
    drawImage(p_item.locked ? lockImage.get() : unlockImage.get(), GUIQuad::rect(x0, p_y, x0 + uw, p_y + uh));
  }
}

// ---- mouse ----

void Outline::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (p_button != LEFT) return;
  processKeyboard(p_input);
  // A press starts a gesture of its own: a drag whose release never came (a modal window took
  // the pointer) leaves no target for this press's release to drop onto.
  dropTarget = Item();
  Item item;
  // The expander and the icon columns act on the press itself, and pressConsumed keeps a following
  // drag from moving items. Elsewhere the press only waits, because it may turn out to be a click
  // or the start of a drag.
  switch (pickRow(p_x, p_y, &item)) {
    case ZONE_EXPANDER:
      setCollapsed(item, !item.collapsed);
      pressConsumed = true;
      break;
    case ZONE_VISIBILITY:
      // The new value is kept, so a drag along the column gives the other rows the same state
      // instead of toggling each one.
      visibilityPaintValue = !item.visible;
      setVisible(item, visibilityPaintValue);
      pressConsumed = true;
      pressPending = false;
      break;
    case ZONE_LOCK:
      setLocked(item, !item.locked);
      pressConsumed = true;
      break;
    default:
      pressPending = true;
      pressX = p_x;
      pressY = p_y;
      break;
  }
}

void Outline::onMouseDrag(MouseButton p_button, float p_x, float p_y, float, float, const Input& p_input) {
  if (p_button != LEFT) return;
  processKeyboard(p_input);
  SmartReference<Control> keep(this);
  Item item;
  if (pickRow(p_x, p_y, &item) == ZONE_VISIBILITY) setVisible(item, visibilityPaintValue);
  if (pressPending) {
    pressPending = false;
    // The first drag event settles the waiting press at the point where the button went down, not
    // where the pointer is now. If that point held no row to select, the gesture is consumed and
    // no items are dragged.
    pressConsumed = !click(pressX, pressY, true);
  }
  if (!pressConsumed && getSelectedCount() > 0) {
    dragCallback(p_x, p_y);
    pickDropTarget(p_x, p_y);
  }
  // A drag cancels a rename that an earlier click armed.
  renameTimer = -1.0f;
}

void Outline::pickDropTarget(float p_x, float p_y) {
  dropTarget = Item();
  float fraction = 0.0f;
  const Zone zone = pickRow(p_x, p_y, &dropTarget, &fraction);
  // A point on no row means the end of the root's children. Without a root the target stays empty
  // and nothing will be dropped.
  if (zone == ZONE_NONE) {
    dropTarget = Item();
    getRoot(dropTarget);
    dropMode = DROP_APPEND;
  } else if ((zone == ZONE_LABEL || zone == ZONE_VISIBILITY || zone == ZONE_LOCK) && !dropTarget.noDropInto) {
    dropMode = DROP_INTO;
  } else {
    // The fraction runs from 0 at the row's top to 1 at its bottom, so the upper half inserts
    // before the row and the lower half after it.
    dropMode = fraction < 0.5f ? DROP_BEFORE : DROP_AFTER;
  }
  if (dropTarget.empty()) return;
  // The parent the dragged items would end under: the target itself for a drop into it or
  // below the rows, else the target's parent.
  Item targetParent;
  bool hasTargetParent = true;
  if (dropMode == DROP_INTO || dropMode == DROP_APPEND) targetParent = dropTarget;
  else hasTargetParent = getParent(dropTarget, targetParent);
  const unsigned count = getSelectedCount();
  for (unsigned i = 0; i < count; ++i) {
    Item selected;
    if (!getSelected(selected, i)) continue;
    // One refused item cancels the whole drop; the selection is not moved in part.
    bool refused = selected.handle == dropTarget.handle || selected.fixed;
    if (!refused && selected.keepParent) {
      Item selectedParent;
      const bool hasParent = getParent(selected, selectedParent);
      // An item with keepParent may be reordered among its siblings but not leave them. Two
      // missing parents compare equal as null.
      refused = (hasParent ? selectedParent.handle : nullptr) != (hasTargetParent ? targetParent.handle : nullptr);
    }
    if (refused) {
      dropTarget = Item();
      return;
    }
  }
}

void Outline::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (p_button != LEFT) return;
  processKeyboard(p_input);
  SmartReference<Control> keep(this);
  if (!dropTarget.empty()) {
    // The target is picked again from the tree as it is now: a row deleted since the last drag
    // frame (by a plugin, a command) leaves the old record naming an object that is gone.
    pickDropTarget(p_x, p_y);
    if (!dropTarget.empty()) runDrop();
    dropTarget = Item();
  } else if (pressPending) {
    pressPending = false;
    // No drag came in between, so this is a plain click, taken at the point of the press.
    click(pressX, pressY, false);
  }
  // Cleared after click() has run, since it reads focusJustGained.
  pressConsumed = false;
  focusJustGained = false;
  releaseCallback(p_x, p_y);
}

void Outline::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  int row = -1;
  hoverRow = pickRow(p_x, p_y, nullptr, nullptr, nullptr, &row) == ZONE_NONE ? -1 : row;
}

// Applies a press to the selection and returns whether it hit the body of a row, which is what
// lets a drag of items follow. Inside the outline but on no row it clears the selection; outside,
// the selection stays as it was.
bool Outline::click(float p_x, float p_y, bool p_dragging) {
  Item item;
  float labelX = 0.0f;
  int r = 0;
  float lx = p_x, ly = p_y;
  if (parent) toLocal(parent, lx, ly);
  if (!quad.contains(lx, ly)) return false;
  const Zone zone = pickRow(p_x, p_y, &item, nullptr, &labelX, &r);
  if (zone == ZONE_NONE) {
    clearSelection();
    return false;
  }
  if (zone == ZONE_EXPANDER || zone == ZONE_VISIBILITY || zone == ZONE_LOCK) return false;
  const bool wasSelected = item.selected;
  // Dragging a row that is already selected leaves the selection alone, so several rows can be
  // dragged together.
  if (p_dragging && wasSelected) return true;
  if (rangeModifier) {
    selectRange(item);
  } else {
    select(item, toggleModifier, true);
  }
  // A rename needs a click on the label of a row that was selected beforehand, made while the
  // outline already had the focus. The timer only arms it; animateSelf shows the box.
  if (wasSelected && zone == ZONE_LABEL && !focusJustGained && renameEnabled && renameBox) {
    renameTimer = 0.1f;
    renameText = item.label ? item.label : "";
    renameStart = renameText;
    // The key and the scope are stored instead of the item, because the tree may change while the
    // user types.
    renameKey = itemKey(item);
    renameScope = itemScope();
    const float width = quad.width(), height = quad.height();
    const float row = static_cast<float>(r);
    // The box is a child, so its quad is relative to this control's bottom left corner. Row 2 with
    // rows of 16 in a height of 160 gives a bottom of 112 and a top of 128.
    renameBox->setQuad(GUIQuad::rect(labelX + rowHeight - 1.0f, height - (row + 1.0f) * rowHeight, width - 39.0f,
                                     height - row * rowHeight));
    renameBox->bindString(&renameText);
  }
  return true;
}

void Outline::selectRange(const Item& p_item) {
  select(p_item, true, false);
  // Fetched after the select above, so the walk reads records filled with the clicked row already
  // selected.
  Item root;
  if (getRoot(root)) extendSelection(root);
}

void Outline::extendSelection(const Item& p_root) {
  // Holds the unselected rows met since the last selected one. They are selected once another
  // selected row follows: with rows 1 and 4 selected, 2 and 3 are added, while row 5 stays waiting
  // and is dropped.
  std::vector<Item> pending;
  bool started = false;
  walkShownRows(p_root, [&](const Item& p_item) {
    if (p_item.selected) {
      for (const Item& waiting : pending) select(waiting, true, false);
      pending.clear();
      started = true;
    } else if (started) {
      pending.push_back(p_item);
    }
    return true;
  });
}

// ---- keys ----

bool Outline::previousItem(const Item& p_item, Item& r_out) {
  Item parentItem;
  if (!getParent(p_item, parentItem)) return false;
  const int index = childIndex(parentItem, p_item);
  if (index <= 0) {
    r_out = parentItem;
    return true;
  }
  Item item;
  if (!getChild(parentItem, static_cast<unsigned>(index - 1), item)) return false;
  while (!item.collapsed && item.childCount > 0) {
    Item last;
    if (!getChild(item, item.childCount - 1, last)) break;
    item = last;
  }
  r_out = item;
  return true;
}

// The row displayed below: the first child of an open item, otherwise the next sibling of the item
// or of its nearest ancestor that has one. Returns false on the last row.
bool Outline::nextItem(const Item& p_item, Item& r_out) {
  if (p_item.childCount > 0 && !p_item.collapsed) return getChild(p_item, 0, r_out);
  Item item = p_item;
  Item parentItem;
  while (getParent(item, parentItem)) {
    const int index = childIndex(parentItem, item);
    if (index >= 0 && static_cast<unsigned>(index) + 1 < parentItem.childCount &&
        getChild(parentItem, static_cast<unsigned>(index) + 1, r_out))
      return true;
    item = parentItem;
  }
  return false;
}

int Outline::childIndex(const Item& p_parent, const Item& p_item) {
  for (unsigned i = 0; i < p_parent.childCount; ++i) {
    Item child;
    if (getChild(p_parent, i, child) && child.handle == p_item.handle) return static_cast<int>(i);
  }
  return -1;
}

bool Outline::onKeyDown(const Input& p_input) {
  Item current;
  // Arrows start from the first selected item. With no selection, or with a modifier held, the key
  // is reported as not handled.
  if (!getSelected(current, 0)) return false;
  if (p_input.key(Input::KEY_SHIFT).down || p_input.key(Input::KEY_CTRL).down || p_input.key(Input::KEY_ALT).down ||
      p_input.key(Input::KEY_CMD).down)
    return false;
  Item target;
  // The row the arrow selects is brought into view once the tree has answered (a subclass may
  // expand its ancestors).
  for (int32_t arrow : {Input::KEY_LEFT, Input::KEY_RIGHT, Input::KEY_UP, Input::KEY_DOWN})
    if (p_input.key(arrow).down) m_revealSelection = true;
  if (p_input.key(Input::KEY_LEFT).down) {
    if (getParent(current, target)) {
      // Left collapses the parent, not the current item; the current row disappears with that, so
      // the parent is selected in its place.
      setCollapsed(target, true);
      select(target, false, false);
    }
    return true;
  }
  if (p_input.key(Input::KEY_RIGHT).down) {
    if (current.childCount > 0 && getChild(current, 0, target)) select(target, false, false);
    return true;
  }
  if (p_input.key(Input::KEY_UP).down) {
    if (previousItem(current, target)) select(target, false, false);
    return true;
  }
  if (p_input.key(Input::KEY_DOWN).down) {
    if (nextItem(current, target)) select(target, false, false);
    return true;
  }
  return false;
}

// ---- drop and rename ----

void Outline::runDrop() {
  // Copied because the moves below change the tree, and what they trigger may change the members.
  const Item target = dropTarget;
  const uint16_t mode = dropMode;
  // Selected items that do not move with a selected ancestor and are no ancestor of the target.
  std::vector<Item> items;
  const unsigned count = getSelectedCount();
  for (unsigned i = 0; i < count; ++i) {
    Item selected;
    if (!getSelected(selected, i)) continue;
    bool skip = false;
    // An item with a selected ancestor is left out, since it travels with that ancestor; moving it
    // as well would pull it out of its place there.
    Item up = selected;
    while (!skip && getParent(up, up)) skip = up.selected;
    Item walk;
    if (!skip && getParent(target, walk)) {
      do {
        skip = walk.handle == selected.handle;
      } while (!skip && getParent(walk, walk));
    }
    if (!skip) items.push_back(selected);
  }
  // Tree order: pre-order position over the whole tree, collapsed items included.
  std::vector<std::pair<int, Item>> ordered;
  {
    Item root;
    int number = 0;
    std::vector<std::pair<Item, unsigned>> stack;
    // Gives each moved item its place in the tree, so that items keep their relative order
    // whatever order getSelected returns them in.
    auto note = [&](const Item& p_item) {
      for (const Item& it : items)
        if (it.handle == p_item.handle) ordered.push_back({number, it});
      ++number;
    };
    if (getRoot(root)) {
      note(root);
      stack.push_back({root, 0});
    }
    while (!stack.empty()) {
      auto& top = stack.back();
      if (top.second >= top.first.childCount) {
        stack.pop_back();
        continue;
      }
      Item child;
      const unsigned index = top.second++;
      if (!getChild(top.first, index, child)) continue;
      note(child);
      stack.push_back({child, 0});
    }
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& p_a, const auto& p_b) { return p_a.first < p_b.first; });
  int k = 0;
  for (auto& entry : ordered) {
    Item& item = entry.second;
    if (mode == DROP_INTO) {
      // The items go to the front of the target's children at places 0, 1, 2 and so on, which
      // keeps their order.
      moveItem(target, item, k);
    } else if (mode == DROP_APPEND) {
      moveItem(target, item, -1);
    } else {
      Item parentItem;
      if (getParent(target, parentItem)) {
        // Both places are read again for each item, because the previous move may have shifted
        // them.
        const int i = childIndex(parentItem, item);
        const int t = childIndex(parentItem, target);
        if (t >= 0) {
          // The place is counted with the moved item already taken out. Among A B C D, dropping A
          // before C gives 2 - 1 = 1 and B A C D; dropping D after A gives 0 + 1 = 1 and A D B C.
          // After a target, k steps past the items already placed: C and D after A go to 1 and 2.
          // Before a target no k is needed, since each insertion pushes the target down.
          int index = t;
          if (mode == DROP_AFTER) index += k;
          if (mode == DROP_BEFORE && i >= 0 && i < t) index -= 1;
          if (mode == DROP_AFTER && (i < 0 || i > t)) index += 1;
          moveItem(parentItem, item, index);
        }
      }
    }
    ++k;
  }
}

void Outline::commitRename(Control*, void* p_outline) {
  Outline* self = static_cast<Outline*>(p_outline);
  // A hidden box means the rename has already ended. Hiding it below before the focus moves makes
  // a second call, raised by that change of focus, return here.
  if (!self || !self->renameBox || self->renameBox->isHidden()) return;
  SmartReference<Control> keep(self);
  self->renameBox->setHidden(true);
  // The outline takes the focus back only if the box still has it, so a click on another control
  // keeps the focus it was given.
  if (getKeyboardFocus().get() == self->renameBox.get()) setKeyboardFocus(SmartReference<Control>(self), nullptr);
  if (self->renameText == self->renameStart) return;
  Item item;
  // The item is looked up again by key within the same scope; if it is gone or the scope has
  // changed, the typed name is dropped.
  if (self->itemScope() == self->renameScope && self->findItemByKey(self->renameKey, item))
    self->rename(item, self->renameText.c_str());
}

void Outline::cancelRename(void* p_outline) {
  Outline* self = static_cast<Outline*>(p_outline);
  if (!self || !self->renameBox || self->renameBox->isHidden()) return;
  SmartReference<Control> keep(self);
  self->renameBox->setHidden(true);
  // The old text is put back into the bound string before the box reloads, so the box does not
  // keep the abandoned name.
  self->renameText = self->renameStart;
  self->renameBox->refreshFromValue();
  setKeyboardFocus(SmartReference<Control>(self), nullptr);
}

// Searches collapsed items too, unlike the walks over displayed rows, since a renamed item may
// have been hidden in the meantime.
bool Outline::findItemByKey(uint64_t p_key, Item& r_out) {
  Item root;
  if (!getRoot(root)) return false;
  // Pre-order without recursion: trees may be deep.
  std::vector<std::pair<Item, unsigned>> stack{{root, 0u}};
  if (itemKey(root) == p_key) {
    r_out = root;
    return true;
  }
  while (!stack.empty()) {
    // Both names refer into the stack's top element and must not be used after the emplace_back
    // below, which may move it.
    auto& [parentItem, next] = stack.back();
    Item child;
    if (next >= parentItem.childCount || !getChild(parentItem, next++, child)) {
      stack.pop_back();
      continue;
    }
    if (itemKey(child) == p_key) {
      r_out = child;
      return true;
    }
    stack.emplace_back(child, 0u);
  }
  return false;
}

}  // namespace orvo
