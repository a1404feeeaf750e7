// TextStyle: how GUI text is measured and drawn: glyph size, line and letter spacing, colour,
// how much of the text is drawn, and the bitmap font. A value: copies share the font sheet
// (one reference each).
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "resource/fontsheet.h"

namespace orvo {

struct TextStyle {
  explicit TextStyle(float p_size) : size(p_size) {}
  TextStyle(const TextStyle&) = default;
  TextStyle& operator=(const TextStyle&) = default;

  // Takes the sheet (releasing the previous one); with a sheet, size becomes its cell height in
  // GUI units: texture height / sheet scale / 16. True when a font is set afterwards.
  bool setFont(SmartReference<FontSheet>&& p_sheet) {
    font.moveAssign(p_sheet);
    if (font && font->getTextureResource() && font->getScale() > 0.0f)
      size = static_cast<float>(font->getTextureResource()->desc().height) / font->getScale() * 0.0625f;
    return static_cast<bool>(font);
  }
  // Copies every value and shares the source's sheet: the old sheet is released and the
  // source's taken, unless both already hold the same one.
  void assign(const TextStyle& p_source) {
    boxWidth = p_source.boxWidth;
    size = p_source.size;
    widthScale = p_source.widthScale;
    lineSpacing = p_source.lineSpacing;
    letterSpacing = p_source.letterSpacing;
    for (int i = 0; i < 4; ++i) color[i] = p_source.color[i];
    characterLimit = p_source.characterLimit;
    flag = p_source.flag;
    if (font.get() != p_source.font.get()) font = p_source.font;
  }
  void setSize(float p_size) { size = p_size; }
  // -1 for no box.
  void setBoxWidth(float p_width) { boxWidth = p_width; }
  void setLetterSpacing(float p_spacing) { letterSpacing = p_spacing; }
  // The distance between baselines in GUI units.
  float getLineHeight() const { return lineSpacing * size; }
  // No limit on the characters laid out.
  void clearCharLimit() { characterLimit = 0xFFFFFFFFu; }
  void setFlag() { flag = true; }
  void setColor(float p_r, float p_g, float p_b, float p_a) {
    color[0] = p_r;
    color[1] = p_g;
    color[2] = p_b;
    color[3] = p_a;
  }
  // Four floats r, g, b, a.
  void setColor(const float* p_rgba) { setColor(p_rgba[0], p_rgba[1], p_rgba[2], p_rgba[3]); }
  const float* getColor() const { return color; }
  void setAlpha(float p_alpha) { color[3] = p_alpha; }

  // Width of the box aligned text is placed in, and the width text is word-wrapped to when it
  // is above 0; -1 when there is none.
  float boxWidth = -1.0f;
  // Height of one glyph cell in GUI units.
  float size;
  // Horizontal stretch of the glyphs.
  float widthScale = 1.0f;
  // Distance from one line to the next, in multiples of size.
  float lineSpacing = 1.0f;
  // Extra advance after every glyph, in multiples of size.
  float letterSpacing = 0.0f;
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Drawing stops once this many bytes of the text were consumed (newlines and tabs count).
  uint32_t characterLimit = 0xFFFFFFFFu;
  // Travels with the style; measuring and drawing do not read it.
  bool flag = false;
  // Text operations do nothing without a font.
  SmartReference<FontSheet> font;
};

}  // namespace orvo
