/*
 * Sizes and draws a label around one cached wrap of its text. The layout query and the
 * left-aligned draw share that cache through wrappedFor, while the centred and right-aligned draws
 * hand over the raw text, which is wrapped again on each draw.
 */
#include "gui/text.h"

#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/theme.h"
#include "cpr/mat.h"

namespace orvo {

Text::Text(const char* p_text) {
  if (p_text) text = p_text;
}

const std::string& Text::wrappedFor(const TextStyle& p_style) {
  // The texture's address is part of the key, so a font that gets another texture is measured
  // again.
  const void* sheet = p_style.font ? static_cast<const void*>(p_style.font->getTextureResource().get()) : nullptr;
  Measured& m = m_measured;
  // Colour is not compared, so the greyed style in drawSelf still hits the entry made for
  // textStyle.
  if (m.valid && m.font == p_style.font.get() && m.sheet == sheet && m.boxWidth == p_style.boxWidth &&
      m.size == p_style.size && m.widthScale == p_style.widthScale && m.lineSpacing == p_style.lineSpacing &&
      m.letterSpacing == p_style.letterSpacing && m.characterLimit == p_style.characterLimit && m.text == text)
    return m.wrapped;
  m.text = text;
  // As drawing and measuring take it: up to a NUL, wrapped to the box.
  m.wrapped.assign(text.c_str());
  wrapText(p_style, m.wrapped);
  m.width = m.height = 0.0f;
  // A failed measurement is cached as size zero and not retried until a key value changes.
  if (!measureTextRaw(p_style, m.width, m.height, m.wrapped.c_str(), static_cast<uint32_t>(m.wrapped.size())))
    m.width = m.height = 0.0f;
  m.valid = true;
  m.font = p_style.font.get();
  m.sheet = sheet;
  m.boxWidth = p_style.boxWidth;
  m.size = p_style.size;
  m.widthScale = p_style.widthScale;
  m.lineSpacing = p_style.lineSpacing;
  m.letterSpacing = p_style.letterSpacing;
  m.characterLimit = p_style.characterLimit;
  return m.wrapped;
}

void Text::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  wrappedFor(textStyle);
  r_width = m_measured.width;
  r_height = m_measured.height;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
  // Zero means no fixed width; the height still comes from wrapping to the style's boxWidth.
  if (fixedWidth != 0.0f) {
    r_width = fixedWidth;
    r_stretchX = false;
  }
}

void Text::drawSelf() {
  TextStyle style = textStyle;
  if (!enabled && greyWhenDisabled) {
    const ThemeColor& grey = themeColorGray6D();
    style.setColor(grey.r, grey.g, grey.b, grey.a);
  }
  cpr::Mat::push();
  // Y grows upwards: top 100 with size 16 puts the first line's origin at 84.
  const float y = quad.top() - style.size;
  if (alignment == ALIGN_RIGHT) {
    float width = 0.0f, height = 0.0f;
    measureText(style, width, height, text.c_str());
    cpr::Mat::translate2D(quad.right() - width, y);
    drawFormattedText(style, "%s", text.c_str());
  } else if (alignment == ALIGN_CENTRED) {
    style.setBoxWidth(quad.width() - 4.0f);
    cpr::Mat::translate2D(quad.left(), y);
    drawTextCentredLines(style, "%s", text.c_str());
  } else {
    cpr::Mat::translate2D(quad.left(), y);
    drawWrappedText(style, wrappedFor(style));
  }
  cpr::Mat::pop();
}

}  // namespace orvo
