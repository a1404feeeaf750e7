#include "gui/text.h"

#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/theme.h"
#include "cpr/mat.h"

namespace orvo {

Text::Text(const char* p_text) {
  if (p_text) text = p_text;
}

void Text::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  const TextStyle& style = textStyle;
  const void* sheet = style.font ? static_cast<const void*>(style.font->getTextureResource().get()) : nullptr;
  Measured& m = m_measured;
  if (!(m.valid && m.font == style.font.get() && m.sheet == sheet && m.boxWidth == style.boxWidth &&
        m.size == style.size && m.widthScale == style.widthScale && m.lineSpacing == style.lineSpacing &&
        m.letterSpacing == style.letterSpacing && m.characterLimit == style.characterLimit && m.text == text)) {
    m.width = m.height = 0.0f;
    measureText(style, m.width, m.height, text.c_str());
    m.valid = true;
    m.text = text;
    m.font = style.font.get();
    m.sheet = sheet;
    m.boxWidth = style.boxWidth;
    m.size = style.size;
    m.widthScale = style.widthScale;
    m.lineSpacing = style.lineSpacing;
    m.letterSpacing = style.letterSpacing;
    m.characterLimit = style.characterLimit;
  }
  r_width = m.width;
  r_height = m.height;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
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
    drawFormattedText(style, "%s", text.c_str());
  }
  cpr::Mat::pop();
}

}  // namespace orvo
