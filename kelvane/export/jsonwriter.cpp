/*
 * Builds JSON text by appending to one string, while a stack of open scopes decides the
 * punctuation. A plain member runs through separator, key, written value and then a count on the
 * innermost scope, which the next separator reads. Objects and arrays split that path: the opener
 * is written at the start, and the count is added only by end(). Each beginObject or beginArray
 * therefore needs a matching end() before the text is complete.
 */
#include "export/jsonwriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orvo {

void JSONWriter::separator() {
  // The first member of a scope and a value outside any scope get no separator.
  if (m_scopes.empty() || m_scopes.back().count <= 0) return;
  if (m_scopes.back().multiline) raw(",\n", 2);
  else m_text += ',';
}

void JSONWriter::key(const char* p_key) {
  if (!p_key) return;
  string(p_key, std::strlen(p_key));
  m_text += ':';
}

// The separator has to be written before the push, because it depends on the count of the
// enclosing scope, not of the new one.
void JSONWriter::open(const char* p_key, bool p_multiline, char p_opener, char p_closer) {
  separator();
  key(p_key);
  m_text += p_opener;
  if (p_multiline) m_text += '\n';
  Scope scope;
  scope.multiline = p_multiline;
  scope.closer = p_closer;
  m_scopes.push_back(scope);
}

void JSONWriter::beginObject(const char* p_key, bool p_multiline) { open(p_key, p_multiline, '{', '}'); }

void JSONWriter::beginArray(const char* p_key, bool p_multiline) { open(p_key, p_multiline, '[', ']'); }

void JSONWriter::end() {
  if (m_scopes.empty()) return;
  // This does not look at the count, so an empty multiline object comes out as an opener, two line
  // feeds and a closer.
  if (m_scopes.back().multiline) m_text += '\n';
  m_text += m_scopes.back().closer;
  m_scopes.pop_back();
  // Runs after the pop, so the closed scope counts as one member of its parent.
  counted();
}

void JSONWriter::counted() {
  if (!m_scopes.empty()) ++m_scopes.back().count;
}

namespace {

// The length of the well-formed UTF-8 sequence that starts at p_text[p_at] (a lead byte of 0x80
// or above), or 0 when none does: a stray continuation byte, a cut sequence, an overlong form,
// a surrogate or a code point past U+10FFFF.
size_t utf8SequenceLength(const char* p_text, size_t p_at, size_t p_length) {
  // Reading past the end yields 0, which is no continuation byte, so a sequence cut off by the end
  // of the text is rejected without a separate length check.
  const auto byte = [&](size_t p_i) { return p_i < p_length ? uint8_t(p_text[p_i]) : uint8_t(0); };
  const uint8_t lead = byte(p_at);
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 only code points
  // past U+10FFFF.
  const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (!length) return 0;
  // The lead gives the top bits and each continuation byte six more: C3 A9 starts as 3 and becomes
  // 3 << 6 | 0x29 = 0xE9.
  uint32_t code = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = byte(p_at + k);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3Fu);
  }
  const uint32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void JSONWriter::string(const char* p_text, size_t p_length) {
  m_text += '"';
  for (size_t i = 0; i < p_length; ++i) {
    const unsigned char c = static_cast<unsigned char>(p_text[i]);
    if (c == 0) break;
    if (c == '"') raw("\\\"", 2);
    else if (c == '\\') raw("\\\\", 2);
    else if (c == '\n') raw("\\n", 2);
    else if (c < 0x20 || (c >= 0x80 && asciiOnly)) m_text += '_';
    else if (c >= 0x80) {
      // A JSON text is UTF-8: bytes that form no character (a scene file's Latin-1 title) would
      // make the whole document unreadable to a strict reader, so each becomes an underscore.
      const size_t length = utf8SequenceLength(p_text, i, p_length);
      if (!length) {
        // Only this one byte is consumed, and the next is tested afresh: E2 82 followed by 'A'
        // becomes two underscores and 'A'.
        m_text += '_';
        continue;
      }
      m_text.append(p_text + i, length);
      // The loop's own increment supplies the last step of the sequence.
      i += length - 1;
    } else m_text += char(c);
  }
  m_text += '"';
}

void JSONWriter::number(double p_value) {
  if (!std::isfinite(p_value)) {
    ++m_nonFinite;
    m_text += '0';
    return;
  }
  // to_chars with a precision formats as printf does in the C locale.
  char buffer[64];
  // 19 significant digits with trailing zeros dropped: 1.0 gives 1, and the double 0.1 gives
  // 0.1000000000000000056. The longest result is well under 64 characters. No terminator is
  // written, so the length comes from result.ptr.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), p_value, std::chars_format::general, 19);
  raw(buffer, size_t(result.ptr - buffer));
}

void JSONWriter::value(const char* p_key, bool p_value) {
  separator();
  key(p_key);
  if (p_value) raw("true", 4);
  else raw("false", 5);
  counted();
}

template <class T>
static void appendInteger(std::string& r_text, T p_value) {
  // The longest int64_t, -9223372036854775808, takes 20 characters, so the conversion cannot run
  // out of room.
  char buffer[32];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), p_value);
  r_text.append(buffer, size_t(result.ptr - buffer));
}

void JSONWriter::value(const char* p_key, int32_t p_value) {
  separator();
  key(p_key);
  appendInteger(m_text, p_value);
  counted();
}

void JSONWriter::value(const char* p_key, uint32_t p_value) {
  separator();
  key(p_key);
  appendInteger(m_text, p_value);
  counted();
}

void JSONWriter::value(const char* p_key, int64_t p_value) {
  separator();
  key(p_key);
  appendInteger(m_text, p_value);
  counted();
}

void JSONWriter::value(const char* p_key, float p_value) { value(p_key, double(p_value)); }

void JSONWriter::value(const char* p_key, double p_value) {
  separator();
  key(p_key);
  number(p_value);
  counted();
}

void JSONWriter::value(const char* p_key, const char* p_text) {
  value(p_key, p_text ? p_text : "", p_text ? std::strlen(p_text) : 0);
}

void JSONWriter::value(const char* p_key, const char* p_text, size_t p_length) {
  separator();
  key(p_key);
  string(p_text ? p_text : "", p_text ? p_length : 0);
  counted();
}

// Elements pass through value() with a null key, so the scope supplies the commas: 1 and 2.5 under
// "k" give "k":[1,2.5]. A count of 0 gives [] and never reads p_values.
void JSONWriter::arrayValue(const char* p_key, const float* p_values, size_t p_count) {
  beginArray(p_key, false);
  for (size_t i = 0; i < p_count; ++i) element(p_values[i]);
  end();
}

void JSONWriter::arrayValue(const char* p_key, const double* p_values, size_t p_count) {
  beginArray(p_key, false);
  for (size_t i = 0; i < p_count; ++i) element(p_values[i]);
  end();
}

void JSONWriter::arrayValue(const char* p_key, const uint32_t* p_values, size_t p_count) {
  beginArray(p_key, false);
  for (size_t i = 0; i < p_count; ++i) element(p_values[i]);
  end();
}

}  // namespace orvo
