// Text layout on a synthetic sheet whose glyph widths are chosen by the test: measuring with
// tabs and line spacing, wrapping, eliding, hit-testing and UTF-8 stepping.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>

#include "gui/textlayout.h"
#include "gui/theme.h"

namespace {

// Every glyph is p_width cells wide; 'W' is twice that.
orvo::TextStyle makeStyle(float p_width, float p_size = 10.0f) {
  orvo::SmartReference<orvo::FontSheet> sheet = orvo::makeReference<orvo::FontSheet>();
  for (int n = 0; n < 256; ++n) {
    float w = n == 'W' ? 2 * p_width : p_width;
    // v is a reference into the sheet's own table, so the writes below change the sheet. Only the
    // x of the corners is set: 0 and 1 at the left edge, 2 and 3 at the right, which makes the
    // glyph w cells wide. At the default size of 10, a width of 0.5 measures 5 units.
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
  // Four glyphs end exactly on the stop at 2, and the tab still advances to the next one: 4 cells,
  // 40 units.
  orvo::measureText(style, w, h, "aaaa\t");  // 2 -> 4
  EXPECT_FLOAT_EQ(w, 40.0f);
  orvo::measureText(style, w, h, "a\nb");
  EXPECT_FLOAT_EQ(h, 20.0f);
  // The factor applies to the step between lines, not to the last line's height: 1.5 * 10 + 10 =
  // 25.
  style.lineSpacing = 1.5f;
  orvo::measureText(style, w, h, "a\nb");
  EXPECT_FLOAT_EQ(h, 25.0f);
  // Empty text has no width but is still one line high.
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
  // 0xE9 would lead a three-byte sequence, but z cannot continue it, so both bytes count as
  // glyphs: 2 * 5 = 10.
  orvo::measureText(style, w, h, "\xE9z");  // a lone Latin-1 byte is its own glyph
  EXPECT_FLOAT_EQ(w, 10.0f);
  // Well-formed characters above 0xFF show '?' yet consume their whole sequence. Overlong,
  // truncated and surrogate sequences consume one byte, which becomes the glyph itself.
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
  // Only the first of three glyphs is measured, giving 5 instead of 15.
  style.characterLimit = 1;
  orvo::measureText(style, w, h, "\xC3\xA9zz");
  EXPECT_FLOAT_EQ(w, 5.0f);
}

TEST(TextLayout, WrapBreaksAtSpacesAndKeepsLongWords) {
  orvo::TextStyle style = makeStyle(1.0f);
  std::string text = "aa bb cc";
  orvo::wrapText(style, text);
  EXPECT_EQ(text, "aa bb cc") << "no box width, no wrapping";
  // "aa bb" needs 50 units and the box has 45, so each space gives way to a line break.
  style.setBoxWidth(45.0f);  // 4.5 cells
  orvo::wrapText(style, text);
  EXPECT_EQ(text, "aa\nbb\ncc");
  std::string longWord = "abcdefgh ij";
  orvo::wrapText(style, longWord);
  EXPECT_EQ(longWord, "abcdefgh\nij");
  float w = 0, h = 0;
  // The text passed here has no line breaks: measuring applies the box width itself and finds
  // three lines.
  orvo::measureText(style, w, h, "aa bb cc");
  EXPECT_FLOAT_EQ(h, 30.0f);
}

TEST(TextLayout, ElideCutsTheMiddle) {
  orvo::TextStyle style = makeStyle(1.0f);
  EXPECT_EQ(orvo::elideText(style, "short", 50.0f), "short");
  EXPECT_EQ(orvo::elideText(style, "some long text", 0.0f), "");
  EXPECT_EQ(orvo::elideText(style, "some long text", 55.0f), "") << "narrower than XXX...";
  // The dots take 30 of the 100 units, leaving room for seven characters. The odd one goes to the
  // front: four before the dots, three after.
  std::string elided = orvo::elideText(style, "abcdefghijklmnop", 100.0f);
  EXPECT_EQ(elided, "abcd...nop");
  EXPECT_LE(orvo::measureTextWidth(style, elided.c_str()), 100.0f);
}

// The cut as first written: one middle character at a time until the text fits.
std::string elideOneByOne(const orvo::TextStyle& p_style, const std::string& p_text, float p_width) {
  // Written as a negation so that a NaN width also returns an empty string.
  if (!(p_width > 0.0f) || !p_style.font) return std::string();
  if (p_width >= std::ceil(orvo::measureTextWidth(p_style, p_text.c_str()))) return p_text;
  const float dots = orvo::measureTextWidth(p_style, "...");
  if (p_width < orvo::measureTextWidth(p_style, "XXX") + dots) return std::string();
  std::string text = p_text;
  while (!text.empty() && std::ceil(orvo::measureTextWidth(p_style, text.c_str())) > p_width - dots) {
    // The middle is counted in bytes, so it can land inside a character; stepping back to the lead
    // byte lets the erase below remove that character whole.
    size_t at = text.size() / 2;
    while (at > 0 && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) --at;
    text.erase(at, orvo::decodeTextChar(text.c_str(), static_cast<uint32_t>(at), static_cast<uint32_t>(text.size())).bytes);
  }
  // Rounding up gives the front half the odd byte, and moving forward over continuation bytes
  // keeps the dots from splitting a character.
  size_t at = (text.size() + 1) / 2;
  while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
  // One space right after the cut is dropped; a space before it stays.
  if (at < text.size() && text[at] == ' ') text.erase(at, 1);
  text.insert(at, "...");
  return text;
}

TEST(TextLayout, ElideCutsWhatTheOneByOneCutDoes) {
  // Mixed one- to four-byte characters, wide 'W's, spaces, and now and then a tab, a line
  // break, a bad byte or a negative letter spacing, which take the one-by-one road.
  const char* pieces[] = {"a", "W", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\t", "\n", "\xE9", "\x80"};
  // A fixed seed, with plain remainders instead of library distributions, gives the same texts on
  // every run, so a reported round number can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    orvo::TextStyle style = makeStyle(round % 3 == 0 ? 0.75f : 1.0f);
    style.letterSpacing = round % 7 == 0 ? -0.9f : (round % 5 == 0 ? 0.3f : 0.0f);
    if (round % 11 == 0) style.characterLimit = 20;
    // Three rounds in four draw from the first six pieces only, which are all well-formed
    // characters; every fourth draws from all ten.
    const bool plain = round % 4 != 0;
    std::string text;
    const int length = 1 + static_cast<int>(random() % 90);
    // Pieces join as raw bytes: "\xE9" followed by two "\x80" becomes one valid three-byte
    // character.
    for (int i = 0; i < length; ++i) text += pieces[random() % (plain ? 6 : 10)];
    const float width = 40.0f + static_cast<float>(random() % 600);
    EXPECT_EQ(orvo::elideText(style, text, width), elideOneByOne(style, text, width)) << "round " << round;
  }
}

TEST(TextLayout, ElidingALongTextTakesLittleTime) {
  orvo::TextStyle style = makeStyle(1.0f);
  std::string text;
  for (int i = 0; i < 100000; ++i) text += (i % 3 == 0) ? "\xC3\xA9" : "b";
  const auto start = std::chrono::steady_clock::now();
  const std::string elided = orvo::elideText(style, text, 300.0f);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(orvo::measureTextWidth(style, elided.c_str()), 300.0f);
  // The literal is split because a hex escape takes every hex digit after it, and b is one.
  EXPECT_EQ(elided.substr(0, 6), "\xC3\xA9" "bb" "\xC3\xA9");
  EXPECT_LT(seconds, 2.0) << "the one-by-one cut took time with the square of the length";
}

TEST(TextLayout, IndexAtPointsAndLines) {
  orvo::TextStyle style = makeStyle(1.0f);
  // The answer is the offset just past the character under the point, so x = 0, inside the first
  // glyph, gives 1. Points beyond the line's end give the end of that line, and points above the
  // text give 0.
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
  // Addresses are compared, not colours: each pair must remain two objects even if their values
  // are equal.
  EXPECT_NE(&orvo::themeColorWhite(), &orvo::themeColorWhiteB());
  EXPECT_NE(&orvo::themeColorGray26(), &orvo::themeColorGray26B());
}

}  // namespace
