/*
 * Fits a tile's name into the space the tile gives it and passes mouse events on to the tile. For
 * the thumbnail layouts setQuad() lays the name out once and drawSelf() reuses the stored text; in
 * the list layout shownText() cuts it anew at each draw, because the tile adjusts extraWidth while
 * it animates.
 */
#include "app/libraryitemlabel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"

namespace orvo {

namespace {

float widthOf(const TextStyle& p_style, const std::string& p_text) {
  return std::ceil(measureTextWidth(p_style, p_text.c_str()));
}

std::string trimSpaces(const std::string& p_text) {
  const size_t first = p_text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return p_text.substr(first, p_text.find_last_not_of(' ') - first + 1);
}

// Drops whole UTF-8 characters from the end (or the start) of the text.
void dropLast(std::string& r_text) {
  // The text must not be empty. Bytes of the form 10xxxxxx continue a character, so the scan backs
  // up to its lead byte: "aé" loses two bytes and becomes "a".
  size_t end = r_text.size() - 1;
  while (end > 0 && (uint8_t(r_text[end]) & 0xC0) == 0x80) --end;
  r_text.erase(end);
}

void dropFirst(std::string& r_text) {
  size_t next = 1;
  while (next < r_text.size() && (uint8_t(r_text[next]) & 0xC0) == 0x80) ++next;
  r_text.erase(0, next);
}

}  // namespace

// The tile passes its size index as p_multiLine, so 0 is the list layout and 1 to 5 wrap. The
// tooltip keeps the full name however much is cut.
LibraryItemLabel::LibraryItemLabel(const char* p_name, int p_multiLine) : multiLine(p_multiLine) {
  setText(p_name);
  setTooltip(p_name, true);
}

LibraryItemLabel::~LibraryItemLabel() = default;

// Wraps at the style's box width, which must be set beforehand. r_lineCount is the count before
// shortening: a name wrapped to four lines reports 4 although two are returned.
std::string LibraryItemLabel::layoutName(const TextStyle& p_style, const std::string& p_name, float p_width,
                                         int& r_lineCount) {
  std::string text = p_name.size() > 1023 ? p_name.substr(0, 1023) : p_name;
  wrapText(p_style, text);
  r_lineCount = 1;
  for (char c : text)
    if (c == '\n') ++r_lineCount;
  const float dots = widthOf(p_style, "...") + 3.0f;
  if (r_lineCount == 1) return elideText(p_style, text, p_width);
  const size_t firstBreak = text.find('\n');
  std::string line1 = text.substr(0, firstBreak);
  // Lines between the first and the last vanish: "Old oak", "planks with", "deep cracks" becomes
  // "Old oak..." over "...deep cracks" when both fit.
  std::string line2 = text.substr(text.rfind('\n') + 1);
  if (r_lineCount == 2 && widthOf(p_style, line1) <= p_width && widthOf(p_style, line2) <= p_width) return text;
  const float room = p_width - dots;
  while (widthOf(p_style, line1) > room && line1.size() > 1) dropLast(line1);
  if (widthOf(p_style, line2) + dots > room)
    while (line2.size() > 1) {
      // The front is dropped so that the end of the name stays readable, which often tells similar
      // names apart.
      dropFirst(line2);
      if (std::ceil(measureTextWidth(p_style, line2.c_str()) + dots) <= room) break;
    }
  return trimSpaces(line1) + "...\n..." + trimSpaces(line2);
}

void LibraryItemLabel::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  // Set before layoutName(), which wraps by it; the 4 units leave a margin of 2 on either side. A
  // later change of the name shows after the next setQuad().
  textStyle.setBoxWidth(multiLine ? p_quad.width() - 4.0f : 0.0f);
  if (multiLine) displayText = layoutName(textStyle, getText(), p_quad.width(), lineCount);
}

std::string LibraryItemLabel::shownText() const {
  if (multiLine) return displayText;
  TextStyle style = textStyle;
  style.setBoxWidth(0.0f);
  // On a list tile 171 wide the label has 127 units, or 105 while a badge takes its 22.
  return elideText(style, getText(), quad.width() + extraWidth);
}

void LibraryItemLabel::drawSelf() {
  TextStyle style = textStyle;
  const Control* tile = parentControl();
  const bool hovered = isHovered(true) || (tile && tile->isHovered(true));
  if (selected) style.setColor(1.0f, 1.0f, 1.0f, 1.0f);
  else if (hovered) style.setColor(0.9f, 0.9f, 0.9f, 1.0f);
  cpr::Mat::push();
  if (multiLine) {
    float x0 = quad.left(), y0 = quad.bottom(), x1 = quad.right(), y1 = quad.top();
    if (tile) {
      // The quad is in the tile's coordinates but the clip rectangle is built in root ones, so
      // both corners are converted.
      Control::toRoot(tile, x0, y0);
      Control::toRoot(tile, x1, y1);
    }
    GUIRect clip;
    clip.x = uint32_t(std::max(0.0f, x0));
    clip.y = uint32_t(std::max(0.0f, y0));
    // Measured from the clamped edge, so a label from -20 to 108 is clipped to 0 to 108 and not to
    // its full width of 128.
    clip.width = uint32_t(std::max(0.0f, x1 - float(clip.x)));
    clip.height = uint32_t(std::max(0.0f, y1 - float(clip.y)));
    GUIDraw::pushScissor(clip, true);
    cpr::Mat::translate2D(quad.left() + 2.0f, quad.bottom() + (lineCount == 1 ? 10.0f : 18.0f));
    drawTextCentredLines(style, "%s", displayText.c_str());
    GUIDraw::popScissor();
  } else {
    cpr::Mat::translate2D(quad.left() + 2.0f, quad.bottom() + 1.0f);
    drawFormattedText(style, "%s", shownText().c_str());
  }
  cpr::Mat::pop();
}

void LibraryItemLabel::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  // The point is passed on unconverted, since the tile's release handler does its own conversion.
  if (Control* tile = parentControl()) tile->onMouseDown(p_button, p_x, p_y, p_input);
}

void LibraryItemLabel::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (Control* tile = parentControl()) tile->onMouseUp(p_button, p_x, p_y, p_input);
}

}  // namespace orvo
