/*
 * Lays out, draws and toggles a collapsible section in a y-up space where the title bar is the top
 * strip and the content fills the rest down to 0. The open flag and the child list go together:
 * content is a child exactly while the drawer is open, so setContent and setOpen change both in
 * step. Layout, drawing and the click test all take the bar's height from titleHeight, which
 * follows the text size. A toggle attaches or detaches the content, then asks for layout, then
 * runs the callback.
 */
#include "gui/drawer.h"

#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"

namespace orvo {

namespace {

// The image's own pixel size is passed along for the slicing. A missing image draws nothing, so a
// drawer without its skin still works.
void drawNineSliceImage(TextureResource* p_image, const GUIQuad& p_quad, bool p_centre) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::drawNineSlice(p_quad, static_cast<int>(p_image->desc().width), static_cast<int>(p_image->desc().height),
                         p_centre);
  GUIDraw::flush();
}

}  // namespace

// In each image pair, index 0 is the normal look and index 1 the minor one; drawSelf picks by the
// same index.
Drawer::Drawer(const char* p_title) {
  titleBarImage[0] = loadControlImageSRGB("drawertitlebarframe.tga");
  titleBarImage[1] = loadControlImageSRGB("drawertitlebarframeminor.tga");
  openImage[0] = loadControlImageClamped("drawerbuttonopen.tga");
  openImage[1] = loadControlImageClamped("drawerbuttonopenminor.tga");
  closedImage[0] = loadControlImageClamped("drawerbuttonclosed.tga");
  closedImage[1] = loadControlImageClamped("drawerbuttonclosedminor.tga");
  shadowImage = loadControlImageSRGB("drawershadow.tga");
  textStyle.setColor(0.93f, 0.93f, 0.93f, 1.0f);
  if (p_title) text = p_title;
}

Drawer::~Drawer() {
  header = nullptr;
  content = nullptr;
  contextMenuProvider.reset();
}

// The old content is detached before its reference is replaced, since afterwards the drawer could
// no longer name the child to remove. While closed, the new content is only stored, and setOpen
// attaches it later.
void Drawer::setContent(SmartReference<AutoWindow>&& p_content) {
  if (open && content) removeChild(SmartReference<Control>(content.get()));
  content = std::move(p_content);
  if (open && content) addChild(SmartReference<Control>(content.get()));
}

void Drawer::setHeader(SmartReference<Control>&& p_header) {
  header = std::move(p_header);
  if (header) addChild(SmartReference<Control>(header.get()));
}

void Drawer::setMinor(bool p_minor) {
  minor = p_minor;
  // The style is rebuilt from the default, which would lose the box width, so the width is carried
  // over. A minor drawer keeps the default text colour, and a normal one gets the brighter caption
  // again.
  const float width = textStyle.boxWidth;
  textStyle = defaultControlTextStyle(guiFontScale());
  textStyle.setBoxWidth(width);
  if (!minor) textStyle.setColor(0.93f, 0.93f, 0.93f, 1.0f);
}

void Drawer::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  const float W = quad.width(), H = quad.height();
  if (open && content) {
    GUIQuad q;
    q.setRect(0.0f, 0.0f, W, H - titleHeight());
    content->setQuad(q);
  }
  if (header) {
    GUIQuad q = header->getQuad();
    const float w = q.width(), h = q.height();
    // The header keeps its own size and is placed 2 units from the right edge and 1 from the top.
    // In a 200 x 100 drawer, a 40 x 16 header spans x 158 to 198 and y 83 to 99.
    q.setPositions(W - 2.0f - w, H - 1.0f - h, W - 2.0f, H - 1.0f);
    header->setQuad(q);
  }
}

// With open content the width comes from the content rather than the current quad. The content's
// own stretch flags are read but not passed on: the drawer stretches in x and follows its own
// stretchY.
void Drawer::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = quad.width();
  r_height = titleHeight();
  r_stretchX = true;
  r_stretchY = stretchY;
  if (open && content) {
    float w = 0, h = 0;
    bool sx = false, sy = false;
    content->getLayoutSize(w, h, sx, sy);
    r_width = w;
    r_height = titleHeight() + h;
  }
}

void Drawer::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  const int look = minor ? 1 : 0;
  const float T = titleHeight(), W = quad.width();
  GUIQuad shadow;
  // The shadow reaches 4 units beyond the drawer on each side and is drawn first, so that the bar
  // covers it.
  shadow.setRect(quad.left() - 4.0f, quad.bottom() - 4.0f, quad.right() + 4.0f, quad.top() + 4.0f);
  drawNineSliceImage(shadowImage.get(), shadow, false);
  cpr::Mat::push();
  // From here to the pop, the origin is the lower-left corner of the title bar.
  cpr::Mat::translate2D(quad.left(), quad.top() - T);
  GUIQuad bar;
  bar.setRect(0.0f, 0.0f, W, T);
  if (!enabled) bar.setColour(0.3f, 0.3f, 0.3f, 0.3f);
  drawNineSliceImage(titleBarImage[look].get(), bar, true);
  TextureResource* arrow = (open ? openImage : closedImage)[look].get();
  if (enabled && arrow) {
    const float aw = static_cast<float>(arrow->desc().width), ah = static_cast<float>(arrow->desc().height);
    GUIQuad q;
    // Centres the arrow in a T x T square at the bar's left end, rounded down to whole units: with
    // T = 17 and an 8 wide arrow, x = floor(8.5 - 4) = 4.
    const float x = std::floor(T * 0.5f - aw * 0.5f), y = std::floor(T * 0.5f - ah * 0.5f);
    q.setRect(x, y, x + aw, y + ah);
    GUIDraw::bindProgram(&arrow->texture(), 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  cpr::Mat::translate2D(textStyle.size, 0.0f);
  // The dimming goes into a copy, so the stored colour is not darkened further with each draw.
  TextStyle style = textStyle;
  if (!enabled) {
    const float* c = textStyle.getColor();
    style.setColor(c[0] * 0.3f, c[1] * 0.3f, c[2] * 0.3f, c[3] * 0.3f);
  }
  // The caption is passed as an argument, not as the format, so a percent sign in it is drawn as
  // text.
  drawFormattedText(style, "%s", text.c_str());
  cpr::Mat::pop();
}

bool Drawer::getClipRect(GUIRect& r_rect) {
  float x = quad.left(), y = quad.bottom();
  // The quad is in the parent's space; without a parent it is taken as root space already.
  if (parent) toRoot(parent, x, y);
  int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  int32_t w = static_cast<int32_t>(quad.width()), h = static_cast<int32_t>(quad.height());
  // The rectangle's fields are unsigned, so a negative origin would wrap to a huge value. The part
  // left of 0 is taken off the width instead: x = -10 with width 100 becomes x = 0 with width 90.
  if (ix < 0) {
    w = std::max(0, w + ix);
    ix = 0;
  }
  if (iy < 0) {
    h = std::max(0, h + iy);
    iy = 0;
  }
  r_rect.x = static_cast<uint32_t>(ix);
  r_rect.y = static_cast<uint32_t>(iy);
  r_rect.width = static_cast<uint32_t>(w);
  r_rect.height = static_cast<uint32_t>(h);
  return true;
}

void Drawer::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button != LEFT || !enabled) return;
  toLocal(this, p_x, p_y);
  // The point is local by now. For a drawer 100 high with a 17 high bar, y has to be above 83.
  if (p_y > quad.height() - titleHeight()) setOpen(!open);
}

void Drawer::setOpen(bool p_open) {
  if (open == p_open) return;
  // Holds the drawer until the method ends, because the toggle callback may release the last other
  // reference to it.
  SmartReference<Control> keep(this);
  if (content) {
    if (open) {
      removeChild(SmartReference<Control>(content.get()));
    } else {
      addChild(SmartReference<Control>(content.get()));
    }
  }
  // Set before the layout request and the callback, so both see the new state.
  open = p_open;
  requestLayout();
  onToggle();
}

ContextMenu* Drawer::getContextMenu(float p_x, float p_y, const Input& p_input) {
  return contextMenuProvider ? contextMenuProvider(p_x, p_y, p_input) : nullptr;
}

}  // namespace orvo
