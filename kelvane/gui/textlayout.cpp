#include "gui/textlayout.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace orvo {

namespace {

bool isContinuation(uint8_t p_byte) { return (p_byte & 0xC0) == 0x80; }

// The next tab stop after x: the next multiple of 2 cell units.
float nextTab(float p_x) { return p_x + 2.0f - (p_x - 2.0f * std::floor(p_x / 2.0f)); }

float glyphWidth(const FontSheet& p_font, uint8_t p_glyph) {
  return p_font.getGlyph(static_cast<char>(p_glyph))->advance();
}

// The running x after one character.
float advance(const TextStyle& p_style, float p_x, uint8_t p_glyph) {
  if (p_glyph == '\t') return nextTab(p_x);
  return p_x + glyphWidth(*p_style.font, p_glyph) + p_style.letterSpacing;
}

}  // namespace

TextChar decodeTextChar(const char* p_text, uint32_t p_offset, uint32_t p_length) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(p_text) + p_offset;
  const uint32_t left = p_length - p_offset;
  const uint8_t lead = s[0];
  uint32_t bytes = 0, code = 0, minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    bytes = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    bytes = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    bytes = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {lead, 1};  // ASCII, or a byte that starts no sequence
  }
  if (bytes > left) return {lead, 1};
  for (uint32_t i = 1; i < bytes; ++i) {
    if (!isContinuation(s[i])) return {lead, 1};
    code = (code << 6) | (s[i] & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {lead, 1};
  return {static_cast<uint8_t>(code <= 0xFF ? code : '?'), bytes};
}

bool measureTextRaw(const TextStyle& p_style, float& r_width, float& r_height, const char* p_text,
                    uint32_t p_length) {
  if (!p_text || !p_style.font) return false;
  float x = 0.0f, widest = 0.0f;
  bool advanced = false;
  uint32_t lines = 1, count = 0;
  for (uint32_t i = 0; i < p_length && p_text[i] && count < p_style.characterLimit; ++count) {
    TextChar c = decodeTextChar(p_text, i, p_length);
    i += c.bytes;
    if (c.glyph == '\n') {
      ++lines;
      x = 0.0f;
      continue;
    }
    x = advance(p_style, x, c.glyph);
    advanced = true;
    if (x > widest) widest = x;
  }
  // The spacing after the last glyph of the widest line does not count.
  const float cells = advanced ? widest - p_style.letterSpacing : 0.0f;
  r_width = (cells > 0.0f ? cells : 0.0f) * p_style.size * p_style.widthScale;
  r_height = p_style.size * (static_cast<float>(lines) + static_cast<float>(lines - 1) * (p_style.lineSpacing - 1.0f));
  return true;
}

bool measureText(const TextStyle& p_style, float& r_width, float& r_height, const char* p_text,
                 int32_t p_maxLength) {
  if (!p_text || !p_style.font) return false;
  size_t length = std::strlen(p_text);
  if (p_maxLength >= 0 && static_cast<size_t>(p_maxLength) < length) length = static_cast<size_t>(p_maxLength);
  std::string copy(p_text, length);
  wrapText(p_style, copy);
  return measureTextRaw(p_style, r_width, r_height, copy.c_str(), static_cast<uint32_t>(copy.size()));
}

float measureTextWidth(const TextStyle& p_style, const char* p_text, int32_t p_maxLength) {
  float width = 0.0f, height = 0.0f;
  return measureText(p_style, width, height, p_text, p_maxLength) ? width : 0.0f;
}

void wrapText(const TextStyle& p_style, std::string& r_text) {
  if (!p_style.font || !(p_style.boxWidth > 0.0f) || !(p_style.size > 0.0f)) return;
  const float limit = p_style.boxWidth / p_style.size;
  const uint32_t length = static_cast<uint32_t>(r_text.size());
  float d = -p_style.letterSpacing, e = 0.0f;
  int64_t candidate = -1;
  for (uint32_t i = 0; i < length;) {
    TextChar c = decodeTextChar(r_text.c_str(), i, length);
    if (c.glyph == ' ' || c.glyph == '\t') {
      if (c.glyph == '\t') d = nextTab(d);
      candidate = i;
      e = d;
    } else if (c.glyph == '\n') {
      candidate = -1;
      d = e = 0.0f;
    }
    d += glyphWidth(*p_style.font, c.glyph) + p_style.letterSpacing;
    if (d >= limit && candidate >= 0) {
      r_text[static_cast<size_t>(candidate)] = '\n';
      d -= e;
      candidate = -1;
    }
    i += c.bytes;
  }
}

namespace {

// The characters of p_text in the order the middle-out cut removes them (each step removes the
// code point holding the middle byte of what is left), as byte ranges of p_text; false when
// p_text holds bytes that are not valid UTF-8, whose characters a cut can join anew.
bool middleOutOrder(const std::string& p_text, std::vector<uint32_t>& r_starts, std::vector<uint32_t>& r_rank) {
  const uint32_t length = static_cast<uint32_t>(p_text.size());
  r_starts.clear();
  for (uint32_t i = 0; i < length;) {
    const TextChar c = decodeTextChar(p_text.c_str(), i, length);
    if (c.bytes == 1 && static_cast<uint8_t>(p_text[i]) >= 0x80) return false;
    r_starts.push_back(i);
    i += c.bytes;
  }
  const size_t count = r_starts.size();
  r_starts.push_back(length);
  // A Fenwick tree of the byte lengths of the characters still there.
  std::vector<uint32_t> tree(count + 1, 0);
  auto add = [&](size_t p_char, int64_t p_bytes) {
    for (size_t i = p_char + 1; i <= count; i += i & (~i + 1)) tree[i] = static_cast<uint32_t>(tree[i] + p_bytes);
  };
  for (size_t c = 0; c < count; ++c) add(c, r_starts[c + 1] - r_starts[c]);
  size_t top = 1;
  while (top * 2 <= count) top *= 2;
  r_rank.assign(count, 0);
  uint32_t left = length;
  for (uint32_t step = 0; step < count; ++step) {
    // The character holding byte left / 2 of the text left: the first whose running sum passes it.
    uint32_t at = left / 2;
    size_t found = 0;
    for (size_t half = top; half > 0; half /= 2) {
      if (found + half <= count && tree[found + half] <= at) {
        found += half;
        at -= tree[found];
      }
    }
    r_rank[found] = step;
    const uint32_t bytes = r_starts[found + 1] - r_starts[found];
    add(found, -static_cast<int64_t>(bytes));
    left -= bytes;
  }
  return true;
}

// True when removing characters from p_text can never widen it: one line laid out whole, no
// wrapping or tabs, and no glyph that moves the pen back.
bool narrowsAsItShrinks(const TextStyle& p_style, const std::string& p_text, size_t p_characters) {
  if (p_style.boxWidth > 0.0f || p_characters > p_style.characterLimit) return false;
  if (!(p_style.size * p_style.widthScale >= 0.0f)) return false;
  bool seen[256] = {};
  const uint32_t length = static_cast<uint32_t>(p_text.size());
  for (uint32_t i = 0; i < length;) {
    const TextChar c = decodeTextChar(p_text.c_str(), i, length);
    i += c.bytes;
    if (seen[c.glyph]) continue;
    seen[c.glyph] = true;
    if (c.glyph == '\n' || c.glyph == '\t') return false;
    if (!(glyphWidth(*p_style.font, c.glyph) + p_style.letterSpacing >= 0.0f)) return false;
  }
  return true;
}

}  // namespace

std::string elideText(const TextStyle& p_style, const std::string& p_text, float p_width) {
  if (!(p_width > 0.0f) || !p_style.font) return std::string();
  if (p_width >= std::ceil(measureTextWidth(p_style, p_text.c_str()))) return p_text;
  const float dots = measureTextWidth(p_style, "...");
  if (p_width < measureTextWidth(p_style, "XXX") + dots) return std::string();
  const float room = p_width - dots;
  std::string text;
  std::vector<uint32_t> starts, rank;
  if (middleOutOrder(p_text, starts, rank) && narrowsAsItShrinks(p_style, p_text, rank.size())) {
    // Every cut narrows the text, so the fewest cuts that fit are found by halving: the text
    // after k cuts keeps the characters removed at step k or later.
    auto cut = [&](size_t p_cuts) {
      text.clear();
      for (size_t c = 0; c < rank.size(); ++c)
        if (rank[c] >= p_cuts) text.append(p_text, starts[c], starts[c + 1] - starts[c]);
    };
    size_t tooFew = 0, enough = rank.size();  // the whole text does not fit; nothing does
    while (enough - tooFew > 1) {
      const size_t cuts = tooFew + (enough - tooFew) / 2;
      cut(cuts);
      if (std::ceil(measureTextWidth(p_style, text.c_str())) > room)
        tooFew = cuts;
      else
        enough = cuts;
    }
    cut(enough);
  } else {
    text = p_text;
    while (!text.empty() && std::ceil(measureTextWidth(p_style, text.c_str())) > room) {
      // One character from the middle: the one holding byte length / 2.
      size_t at = text.size() / 2;
      while (at > 0 && isContinuation(static_cast<uint8_t>(text[at]))) --at;
      text.erase(at, decodeTextChar(text.c_str(), static_cast<uint32_t>(at), static_cast<uint32_t>(text.size())).bytes);
    }
  }
  size_t at = (text.size() + 1) / 2;
  while (at < text.size() && isContinuation(static_cast<uint8_t>(text[at]))) ++at;
  if (at < text.size() && text[at] == ' ') text.erase(at, 1);
  text.insert(at, "...");
  return text;
}

int32_t textIndexAt(const TextStyle& p_style, float p_x, float p_y, const char* p_text) {
  if (!p_text || !p_style.font || p_y < 0.0f || !(p_style.size > 0.0f)) return 0;
  std::string text = p_text;
  wrapText(p_style, text);
  const uint32_t length = static_cast<uint32_t>(text.size());
  uint32_t i = 0, count = 0, skipped = 0;
  // Whole lines from the top.
  while (p_style.lineSpacing * static_cast<float>(1 + skipped) < p_y / p_style.size) {
    size_t nextLine = text.find('\n', i);
    if (nextLine == std::string::npos) break;
    // Characters up to the break count against the limit.
    for (uint32_t j = i; j <= nextLine && count < p_style.characterLimit; ++count)
      j += decodeTextChar(text.c_str(), j, length).bytes;
    if (count >= p_style.characterLimit) return static_cast<int32_t>(i);
    i = static_cast<uint32_t>(nextLine) + 1;
    ++skipped;
  }
  const float limit = p_x / (p_style.size * p_style.widthScale);
  float x = 0.0f;
  while (i < length && text[i] != '\n' && x <= limit && count < p_style.characterLimit) {
    TextChar c = decodeTextChar(text.c_str(), i, length);
    x = advance(p_style, x, c.glyph);
    i += c.bytes;
    ++count;
  }
  return static_cast<int32_t>(i);
}

}  // namespace orvo
