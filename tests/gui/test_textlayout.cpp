// Text layout on a synthetic sheet whose glyph widths are chosen by the test: measuring with
// tabs and line spacing, wrapping, eliding, hit-testing and UTF-8 stepping.
#include <gtest/gtest.h>

#include <string>

#include "gui/textlayout.h"
#include "gui/theme.h"

namespace {

// Every glyph is p_width cells wide; 'W' is twice that.
orvo::TextStyle makeStyle(float p_width, float p_size = 10.0f) {
  orvo::SmartReference<orvo::FontSheet> sheet = orvo::makeReference<orvo::FontSheet>();
  for (int n = 0; n < 256; ++n) {
    float w = n == 'W' ? 2 * p_width : p_width;
    float(&v)[4][8] = sheet->glyphTable()[n].vertices;
    v[0][0] = v[1][0] = 0.0f;
    v[2][0] = v[3][0] = w;
  }
  orvo::TextStyle style(p_size);
  style.font = sheet;
  return style;
}

TEST(TextLayout, MeasuringTabsLinesAndOneGlyph) {
  orvo::TextStyle style = makeStyle(0.5f);
  float w = 0, h = 0;
  ASSERT_TRUE(orvo::measureText(style, w, h, "a"));
  EXPECT_FLOAT_EQ(w, 5.0f) << "one glyph, no trailing spacing";
  style.letterSpacing = 0.25f;
  orvo::measureText(style, w, h, "a");
  EXPECT_FLOAT_EQ(w, 5.0f);
  style.letterSpacing = 0.0f;
  orvo::measureText(style, w, h, "a\t");  // 0.5 -> tab stop 2
  EXPECT_FLOAT_EQ(w, 20.0f);
  orvo::measureText(style, w, h, "aaaa\t");  // 2 -> 4
  EXPECT_FLOAT_EQ(w, 40.0f);
  orvo::measureText(style, w, h, "a\nb");
  EXPECT_FLOAT_EQ(h, 20.0f);
  style.lineSpacing = 1.5f;
  orvo::measureText(style, w, h, "a\nb");
  EXPECT_FLOAT_EQ(h, 25.0f);
  orvo::measureText(style, w, h, "");
  EXPECT_FLOAT_EQ(w, 0.0f);
  EXPECT_FLOAT_EQ(h, 10.0f);
  style.widthScale = 2.0f;
  orvo::measureText(style, w, h, "ab");
  EXPECT_FLOAT_EQ(w, 20.0f);
  style.font = nullptr;
  EXPECT_FALSE(orvo::measureText(style, w, h, "a"));
  EXPECT_EQ(orvo::textIndexAt(style, 0, 0, "a"), 0);
}

TEST(TextLayout, Utf8StepsByCodePointAndKeepsBadBytes) {
  orvo::TextStyle style = makeStyle(0.5f);
  float w = 0, h = 0;
  orvo::measureText(style, w, h, "\xC3\xA9");  // one code point
  EXPECT_FLOAT_EQ(w, 5.0f);
  orvo::measureText(style, w, h, "\xE9z");  // a lone Latin-1 byte is its own glyph
  EXPECT_FLOAT_EQ(w, 10.0f);
  struct Case {
    const char* text;
    uint8_t glyph;
    uint32_t bytes;
  } cases[] = {{"\xC3\xA9", 0xE9, 2}, {"\xE2\x82\xAC", '?', 3}, {"\xF0\x9F\x98\x80", '?', 4},
               {"\xC0\x80", 0xC0, 1},   {"\xE2\x82", 0xE2, 1},     {"\xED\xA0\x80", 0xED, 1}};
  for (const Case& c : cases) {
    orvo::TextChar t = orvo::decodeTextChar(c.text, 0, static_cast<uint32_t>(std::string(c.text).size()));
    EXPECT_EQ(t.glyph, c.glyph) << c.text;
    EXPECT_EQ(t.bytes, c.bytes) << c.text;
  }
  // Hit-testing answers byte offsets: the second character starts at byte 2.
  EXPECT_EQ(orvo::textIndexAt(style, 6.0f, 1.0f, "\xC3\xA9z"), 3);
  style.characterLimit = 1;
  orvo::measureText(style, w, h, "\xC3\xA9zz");
  EXPECT_FLOAT_EQ(w, 5.0f);
}

TEST(TextLayout, WrapBreaksAtSpacesAndKeepsLongWords) {
  orvo::TextStyle style = makeStyle(1.0f);
  std::string text = "aa bb cc";
  orvo::wrapText(style, text);
  EXPECT_EQ(text, "aa bb cc") << "no box width, no wrapping";
  style.setBoxWidth(45.0f);  // 4.5 cells
  orvo::wrapText(style, text);
  EXPECT_EQ(text, "aa\nbb\ncc");
  std::string longWord = "abcdefgh ij";
  orvo::wrapText(style, longWord);
  EXPECT_EQ(longWord, "abcdefgh\nij");
  float w = 0, h = 0;
  orvo::measureText(style, w, h, "aa bb cc");
  EXPECT_FLOAT_EQ(h, 30.0f);
}

TEST(TextLayout, ElideCutsTheMiddle) {
  orvo::TextStyle style = makeStyle(1.0f);
  EXPECT_EQ(orvo::elideText(style, "short", 50.0f), "short");
  EXPECT_EQ(orvo::elideText(style, "some long text", 0.0f), "");
  EXPECT_EQ(orvo::elideText(style, "some long text", 55.0f), "") << "narrower than XXX...";
  std::string elided = orvo::elideText(style, "abcdefghijklmnop", 100.0f);
  EXPECT_EQ(elided, "abcd...nop");
  EXPECT_LE(orvo::measureTextWidth(style, elided.c_str()), 100.0f);
}

TEST(TextLayout, IndexAtPointsAndLines) {
  orvo::TextStyle style = makeStyle(1.0f);
  EXPECT_EQ(orvo::textIndexAt(style, 0.0f, 0.0f, "abc"), 1);
  EXPECT_EQ(orvo::textIndexAt(style, 15.0f, 1.0f, "abc"), 2);
  EXPECT_EQ(orvo::textIndexAt(style, 500.0f, 1.0f, "abc"), 3);
  EXPECT_EQ(orvo::textIndexAt(style, 0.0f, -0.5f, "abc"), 0);
  EXPECT_EQ(orvo::textIndexAt(style, 0.0f, 15.0f, "abc\nde"), 5) << "second line, first character";
  EXPECT_EQ(orvo::textIndexAt(style, 500.0f, 15.0f, "abc\nde"), 6);
}

TEST(Theme, AccentIsDecodedFromSrgbAndPairsStaySeparate) {
  const orvo::ThemeColor& accent = orvo::themeColorAccent();
  EXPECT_NEAR(accent.r, 0.2918f, 1e-3);
  EXPECT_NEAR(accent.g, 0.6939f, 1e-3);
  EXPECT_NEAR(accent.b, 0.0467f, 1e-3);
  EXPECT_EQ(accent.a, 1.0f);
  EXPECT_EQ(&orvo::themeColorAccent(), &accent);
  EXPECT_NE(&orvo::themeColorWhite(), &orvo::themeColorWhiteB());
  EXPECT_NE(&orvo::themeColorGray26(), &orvo::themeColorGray26B());
}

}  // namespace
