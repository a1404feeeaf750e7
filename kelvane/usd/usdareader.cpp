// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// readUsdaLayer: the text form of a USD layer.
//
// "#usda 1.0", the layer's metadata in parentheses, then prim statements
// (def|over|class [Type] "name" (metadata) { ... }) holding properties, child prims and
// variant sets. Comments run from '#' or "//" to the end of the line, or between "/*" and "*/".
//
// Prim blocks and variant sets are walked with an explicit stack (kMaxPrimDepth deep); values
// nest by recursion to kMaxValueDepth. Every failure names its line and column.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "usd/usdlayer.h"

namespace orvo::usd {

namespace {

// The bytes of the character at p_at of UTF-8 text ending at p_end: 1 for ASCII, 2 to 4 for a
// well-formed sequence of a code point past ASCII (no overlong forms, surrogates or values past
// U+10FFFF), 0 for anything else.
size_t utf8LetterLength(const char* p_at, const char* p_end) {
  const uint8_t lead = uint8_t(*p_at);
  if (lead < 0x80) return 1;
  // The bytes 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5
  // and above lie past U+10FFFF, so none of them may lead.
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || size_t(p_end - p_at) < length) return 0;
  // The mask keeps the value bits of the lead byte. For C3 BC the length is 2, 0xC3 & 0x1F is
  // 0x03, and 0x03 << 6 | 0x3C gives 0xFC, the letter "ü".
  uint32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = uint8_t(p_at[k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  // The byte tests alone let some bad values through: E0 80 80 decodes to 0, below the least value
  // for three bytes, and ED A0 80 to 0xD800, a surrogate.
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Recursive-descent reader that fills m_layer while it moves m_at through the text. After a syntax
// error fail has stored a message and the methods return false up the chain. peekIs, accept and
// peekNumber also return false on a plain mismatch, so loops built on them ask m_error which of
// the two it was.
class TextParser {
 public:
  // Only pointers into the text are kept, so the text must outlive the parser.
  TextParser(const char* p_text, size_t p_size, UsdLayer& r_layer) : m_at(p_text), m_end(p_text + p_size), m_layer(r_layer) {}

  bool parse(std::string& r_reason);

 private:
  // The kind of the innermost open block, by which parse decides what statements may come next.
  enum class Frame : uint8_t { Layer, Prim, VariantSet };
  struct Context {
    Frame frame;
    // An index into m_layer.prims rather than a pointer, so it stays good while more specs are
    // added.
    uint32_t spec;      // the prim or variant spec; the owner for a variant set
    uint32_t set = 0;   // the variant set of its owner
  };

  // Lexing.
  bool fail(const std::string& p_reason) {
    // The first message wins: it names the place where reading went wrong, and callers may add a
    // more general one on the way out without covering it.
    if (m_error.empty()) m_error = "line " + std::to_string(m_line) + ", column " + std::to_string(m_column) + ": " + p_reason;
    return false;
  }
  void advance() {
    // Needs m_at before m_end. Columns count bytes, so a two-byte letter moves the column by 2.
    if (*m_at == '\n') {
      ++m_line;
      m_column = 1;
    } else {
      ++m_column;
    }
    ++m_at;
  }
  bool atEnd() { return m_at >= m_end; }
  // Passes spaces, line ends and comments.
  bool skip();
  // Passes blanks and comments first, so the position can move even when the answer is false.
  // False also covers the end of the text and an error found by skip.
  bool peekIs(char p_char) { return skip() && !atEnd() && *m_at == p_char; }
  bool expect(char p_char) {
    if (!peekIs(p_char)) return fail(std::string("expected '") + p_char + "'");
    advance();
    return true;
  }
  bool accept(char p_char) {
    if (!peekIs(p_char)) return false;
    advance();
    return true;
  }
  static bool identStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  // ':' and '.' belong to the word, so "xformOp:translate.timeSamples" is read in one piece and
  // parseProperty splits off the field.
  static bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9') || c == ':' || c == '.' || c == '-' ; }
  // Letters past ASCII (UTF-8) count as letters of names, as in current USD.
  size_t wideLetter() const { return uint8_t(*m_at) >= 0x80 ? utf8LetterLength(m_at, m_end) : 0; }
  bool peekIdentifier() { return skip() && !atEnd() && (identStart(*m_at) || wideLetter() > 0); }
  bool readIdentifier(std::string& r_word);
  bool readString(std::string& r_text);
  bool readAsset(std::string& r_text);
  bool readPath(std::string& r_text);
  bool readNumber(double& r_value);
  // Judges by one character and does not recognise an unsigned inf or nan; parseValue tests for
  // those itself.
  bool peekNumber() {
    if (!skip() || atEnd()) return false;
    const char c = *m_at;
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
  }

  // Grammar.
  bool parseValue(UsdValue& r_value, uint32_t p_depth);
  bool parseNumberList(UsdValue& r_value);
  bool parseDictionary(UsdValue& r_value, uint32_t p_depth);
  bool parseTimeSamples(UsdPropertySpec& r_property);
  bool parseMetadata(UsdValue& r_metadata, UsdPrimSpec* r_prim, UsdPropertySpec* r_property);
  bool parsePrimHeader(const std::string& p_specifier, uint32_t p_parent, uint32_t& r_spec);
  bool parseProperty(UsdPrimSpec& r_prim, std::string p_word, bool p_delete);
  bool parseTargets(std::vector<std::string>& r_targets);
  bool parseArcs(const UsdValue& p_value, std::vector<UsdArc>& r_arcs);

  const char* m_at;
  const char* m_end;
  UsdLayer& m_layer;
  uint32_t m_line = 1;
  uint32_t m_column = 1;
  std::string m_error;
  // True while the value of a composition arc or of the sublayers is read: an asset there may
  // carry a layer offset.
  bool m_layerOffsets = false;
};

// False means an error only, an unclosed comment or a 0 byte. Reaching the end of the text is
// true, so callers test atEnd afterwards. ';' counts as a blank, which makes it an optional
// separator between statements.
bool TextParser::skip() {
  while (!atEnd()) {
    const char c = *m_at;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
      advance();
    } else if (c == '#' || (c == '/' && m_at + 1 < m_end && m_at[1] == '/')) {
      while (!atEnd() && *m_at != '\n') advance();
    } else if (c == '/' && m_at + 1 < m_end && m_at[1] == '*') {
      advance();
      advance();
      while (!atEnd() && !(*m_at == '*' && m_at + 1 < m_end && m_at[1] == '/')) advance();
      if (atEnd()) return fail("unclosed comment");
      advance();
      advance();
    } else if (c == '\0') {
      return fail("unexpected 0 byte");
    } else {
      break;
    }
  }
  return true;
}

bool TextParser::readIdentifier(std::string& r_word) {
  if (!peekIdentifier()) return fail("expected a name");
  const char* begin = m_at;
  while (!atEnd()) {
    if (identChar(*m_at)) {
      advance();
    } else if (const size_t letter = wideLetter()) {
      // The bytes of a letter are passed together, so a name is not cut inside a UTF-8 sequence.
      for (size_t k = 0; k < letter; ++k) advance();
    } else {
      break;
    }
  }
  r_word.assign(begin, m_at);
  // An array type: "float3[]".
  if (m_at + 1 < m_end && m_at[0] == '[' && m_at[1] == ']') {
    // The brackets must follow without a blank and stay part of the word, so an array type remains
    // a single name.
    advance();
    advance();
    r_word += "[]";
  }
  return true;
}

bool TextParser::readString(std::string& r_text) {
  if (!skip() || atEnd() || (*m_at != '"' && *m_at != '\'')) return fail("expected a string");
  const char quote = *m_at;
  // Three quotes open a long string, which may span lines. Two quotes followed by anything else
  // are an empty short string: open is 1 and the loop meets the closing quote at once.
  const bool triple = m_at + 2 < m_end && m_at[1] == quote && m_at[2] == quote;
  const int open = triple ? 3 : 1;
  for (int i = 0; i < open; ++i) advance();
  r_text.clear();
  while (true) {
    if (atEnd()) return fail("unclosed string");
    const char c = *m_at;
    // In a long string a quote closes only as the first of three; one or two in a row are kept as
    // text.
    if (c == quote && (!triple || (m_at + 2 < m_end && m_at[1] == quote && m_at[2] == quote))) {
      for (int i = 0; i < open; ++i) advance();
      return true;
    }
    if (c == '\n' && !triple) return fail("line end inside a string");
    if (c == '\\') {
      advance();
      if (atEnd()) return fail("unclosed string");
      const char e = *m_at;
      // An escape not listed yields the character itself, which covers the backslash and both
      // quotes. The escape for 0 puts a real 0 byte into the text, although skip refuses one
      // between words.
      switch (e) {
        case 'n': r_text += '\n'; break;
        case 't': r_text += '\t'; break;
        case 'r': r_text += '\r'; break;
        case '0': r_text += '\0'; break;
        default: r_text += e; break;
      }
      advance();
      continue;
    }
    r_text += c;
    advance();
  }
}

// Expects m_at on the opening '@'. The path is taken byte for byte without escapes, and a line end
// before the closing mark is an error.
bool TextParser::readAsset(std::string& r_text) {
  // "@path@", or "@@@path@@@" for paths that hold '@'.
  const bool triple = m_at + 2 < m_end && m_at[1] == '@' && m_at[2] == '@';
  const int open = triple ? 3 : 1;
  for (int i = 0; i < open; ++i) advance();
  const char* begin = m_at;
  while (true) {
    if (atEnd() || *m_at == '\n') return fail("unclosed asset path");
    if (*m_at == '@' && (!triple || (m_at + 2 < m_end && m_at[1] == '@' && m_at[2] == '@'))) break;
    advance();
  }
  r_text.assign(begin, m_at);
  for (int i = 0; i < open; ++i) advance();
  return true;
}

// Expects m_at on the '<', which the first advance passes. The text between the brackets is
// returned without a check of its form, so "<>" gives an empty path.
bool TextParser::readPath(std::string& r_text) {
  advance();
  const char* begin = m_at;
  while (!atEnd() && *m_at != '>') {
    if (*m_at == '\n') return fail("unclosed path");
    advance();
  }
  if (atEnd()) return fail("unclosed path");
  r_text.assign(begin, m_at);
  advance();
  return true;
}

bool TextParser::readNumber(double& r_value) {
  if (!skip()) return false;
  const char* begin = m_at;
  // std::from_chars accepts no leading '+', so the sign is passed here and applied at the end;
  // begin remembers where it stood.
  if (!atEnd() && (*m_at == '-' || *m_at == '+')) advance();
  if (m_end - m_at >= 3 && (std::strncmp(m_at, "inf", 3) == 0 || std::strncmp(m_at, "nan", 3) == 0)) {
    const bool negative = *begin == '-';
    // For "-inf" begin is on the sign and m_at on the 'i'. A nan comes out the same with or
    // without a sign.
    r_value = m_at[0] == 'i' ? (negative ? -HUGE_VAL : HUGE_VAL) : std::nan("");
    for (int i = 0; i < 3; ++i) advance();
    return true;
  }
  // The loop below takes a sign only directly after 'e' or 'E': "1e-3" is read whole, while "1-2"
  // stops after the 1.
  const char* digits = m_at;
  // Numbers hold no line ends: the column moves with the pointer.
  while (m_at < m_end && ((*m_at >= '0' && *m_at <= '9') || *m_at == '.' || *m_at == 'e' || *m_at == 'E' ||
                          ((*m_at == '-' || *m_at == '+') && (m_at[-1] == 'e' || m_at[-1] == 'E')))) {
    ++m_at;
  }
  m_column += uint32_t(m_at - digits);
  if (m_at == digits) return fail("expected a number");
  const auto result = std::from_chars(digits, m_at, r_value);
  // The loop gathers runs that are not one number, such as "1.2.3"; from_chars stops early on
  // those, and result.ptr then falls short of m_at.
  if (result.ptr != m_at || result.ec == std::errc::invalid_argument) {
    return fail("malformed number '" + std::string(begin, m_at) + "'");
  }
  // from_chars leaves r_value unchanged when the number is out of range, so strtod supplies one:
  // infinity for 1e999, a value at or near 0 for 1e-999.
  if (result.ec == std::errc::result_out_of_range) r_value = std::strtod(std::string(digits, m_at).c_str(), nullptr);
  if (*begin == '-') r_value = -r_value;
  return true;
}

// "[1, 2, 3]" gives width 1 and three numbers, "[(1, 2, 3), (4, 5, 6)]" width 3 and six numbers.
// False with m_error still empty means only that the list has another shape. Numbers gathered
// until then stay in r_value, so the caller has to clear it.
bool TextParser::parseNumberList(UsdValue& r_value) {
  // Numbers or flat tuples of numbers, one width: straight into one array. False (the caller
  // starts again from the saved position) for anything else.
  std::vector<double>& numbers = r_value.numbers;
  uint32_t width = 0;
  while (true) {
    if (!skip() || atEnd()) return false;
    // An empty list ends here at once as a NumberArray without numbers and with width 0, a form
    // that parseTargets and parseArcs accept as an empty list.
    if (*m_at == ']') {
      advance();
      break;
    }
    uint32_t count = 0;
    if (*m_at == '(') {
      advance();
      while (true) {
        if (!skip() || atEnd()) return false;
        if (*m_at == ')') {
          advance();
          break;
        }
        if (!peekNumber()) return false;
        double value = 0.0;
        if (!readNumber(value)) return false;
        numbers.push_back(value);
        ++count;
        if (!skip() || atEnd()) return false;
        // The loop looks for the closing mark again after a comma, so "(1, 2,)" is accepted.
        if (*m_at == ',') advance();
        else if (*m_at != ')') return false;
      }
      if (count == 0) return false;
    } else if (peekNumber()) {
      double value = 0.0;
      if (!readNumber(value)) return false;
      numbers.push_back(value);
      count = 1;
    } else {
      return false;
    }
    // The first element sets the width. "(1, 2)" after "(1, 2, 3)" does not fit and sends the
    // whole list to the general reading in parseValue.
    if (width == 0) width = count;
    else if (width != count) return false;
    if (!skip() || atEnd()) return false;
    if (*m_at == ',') advance();
    else if (*m_at != ']') return false;
  }
  r_value.kind = ValueKind::NumberArray;
  r_value.width = width;
  return true;
}

// Lists of numbers or tuples of one width become number arrays; lists of texts text arrays;
// anything else a value array.
void finishList(UsdValue& r_list, std::vector<UsdValue>& r_items, bool p_tuple) {
  // Both start true and each item can only refute them; numbers is tested before texts.
  bool numbers = true, texts = true;
  uint32_t width = 0;
  ValueKind textKind = ValueKind::Empty;
  for (const UsdValue& item : r_items) {
    // A tuple counts as numbers, also inside another tuple, where the rows are joined: "((1, 0),
    // (0, 1))" becomes one tuple of 1, 0, 0, 1 with width 4.
    const bool number = item.kind == ValueKind::Number || item.kind == ValueKind::Bool ||
                        (!p_tuple && item.kind == ValueKind::Tuple) || (p_tuple && item.kind == ValueKind::Tuple);
    const uint32_t itemWidth = item.kind == ValueKind::Tuple ? uint32_t(item.numbers.size()) : 1;
    if (!number || (!p_tuple && width != 0 && itemWidth != width)) numbers = false;
    if (number && width == 0) width = itemWidth;
    // A text array keeps one kind and one text per item. Mixed kinds, such as a token next to a
    // string, therefore go to a value array, and so does an asset that carries a prim path in its
    // texts, which would otherwise be lost.
    if (!item.isText() || !item.texts.empty() || (textKind != ValueKind::Empty && item.kind != textKind)) texts = false;
    if (item.isText()) textKind = item.kind;
  }
  if (r_items.empty()) {
    r_list.kind = p_tuple ? ValueKind::Tuple : ValueKind::NumberArray;
    r_list.width = 0;
    return;
  }
  if (numbers) {
    r_list.kind = p_tuple ? ValueKind::Tuple : ValueKind::NumberArray;
    r_list.width = p_tuple ? 1 : width;
    size_t total = 0;
    for (const UsdValue& item : r_items) total += item.numbers.size();
    r_list.numbers.reserve(total);
    for (const UsdValue& item : r_items) r_list.numbers.insert(r_list.numbers.end(), item.numbers.begin(), item.numbers.end());
    if (p_tuple) r_list.width = uint32_t(r_list.numbers.size());
    return;
  }
  if (texts && !p_tuple) {
    r_list.kind = ValueKind::TextArray;
    r_list.textKind = textKind;
    for (UsdValue& item : r_items) r_list.texts.push_back(std::move(item.text));
    return;
  }
  r_list.kind = ValueKind::ValueArray;
  r_list.items = std::move(r_items);
}

// Chooses the reader by the first character and clears r_value beforehand, so nothing of an
// earlier value remains. Nested lists, tuples and dictionaries pass a larger p_depth, and the
// limit bounds the recursion on the call stack.
bool TextParser::parseValue(UsdValue& r_value, uint32_t p_depth) {
  if (p_depth > kMaxValueDepth) return fail("values nest deeper than " + std::to_string(kMaxValueDepth));
  r_value = UsdValue();
  if (!skip()) return false;
  if (atEnd()) return fail("expected a value");
  const char c = *m_at;
  if (c == '[') {
    // The common case, long arrays of numbers and vectors, without a value per element.
    const char* at = m_at;
    const uint32_t line = m_line, column = m_column;
    advance();
    if (parseNumberList(r_value)) return true;
    // A recorded error is final. After a plain mismatch the position goes back to the '[', with
    // its line and column so that later messages stay right, and the numbers gathered so far are
    // dropped.
    if (!m_error.empty()) return false;
    m_at = at, m_line = line, m_column = column;
    r_value = UsdValue();
  }
  if (c == '[' || c == '(') {
    const char close = c == '[' ? ']' : ')';
    advance();
    std::vector<UsdValue> items;
    while (!accept(close)) {
      if (!m_error.empty()) return false;
      items.emplace_back();
      if (!parseValue(items.back(), p_depth + 1)) return false;
      // After a comma the loop tries the closing mark again, so a comma behind the last item is
      // allowed.
      if (accept(',')) continue;
      if (!peekIs(close)) return fail(std::string("expected ',' or '") + close + "'");
    }
    finishList(r_value, items, c == '(');
    return true;
  }
  if (c == '{') return parseDictionary(r_value, p_depth + 1);
  if (c == '"' || c == '\'') {
    r_value.kind = ValueKind::String;
    return readString(r_value.text);
  }
  if (c == '@') {
    r_value.kind = ValueKind::Asset;
    if (!readAsset(r_value.text)) return false;
    // A composition arc's prim path follows its asset directly.
    if (!atEnd() && *m_at == '<') {
      // The prim path goes into texts, apart from the asset's own text; parseArcs takes it from
      // there.
      r_value.texts.emplace_back();
      if (!readPath(r_value.texts.back())) return false;
    }
    // An arc or sublayer may shift and scale the times of what it brings in, "(offset = 24;
    // scale = 2)", and a reference may carry custom data. Neither changes what a stage
    // composes, so they are read past.
    if (m_layerOffsets && peekIs('(')) {
      advance();
      while (!accept(')')) {
        if (!m_error.empty()) return false;
        if (atEnd()) return fail("unclosed '('");
        std::string key;
        if (!readIdentifier(key) || !expect('=')) return false;
        UsdValue ignored;
        double number = 0.0;
        if (key == "customData") {
          if (!parseDictionary(ignored, p_depth + 1)) return false;
        } else if (key == "offset" || key == "scale") {
          if (!readNumber(number)) return false;
        } else {
          return fail("expected offset, scale or customData after an asset");
        }
        accept(';');
      }
    }
    return true;
  }
  if (c == '<') {
    r_value.kind = ValueKind::Path;
    return readPath(r_value.text);
  }
  // inf and nan begin like names, so they count as numbers only if no further name character
  // follows: "inf" is a number, "infinite" a token.
  if (peekNumber() || (m_end - m_at >= 3 && (std::strncmp(m_at, "inf", 3) == 0 || std::strncmp(m_at, "nan", 3) == 0) &&
                       (m_end - m_at == 3 || !identChar(m_at[3])))) {
    r_value.kind = ValueKind::Number;
    r_value.numbers.resize(1);
    return readNumber(r_value.numbers[0]);
  }
  if (identStart(c) || wideLetter() > 0) {
    std::string word;
    if (!readIdentifier(word)) return false;
    // A bare word is a token, apart from these two and None. None becomes Blocked, which
    // parseTargets and parseArcs take as an empty list.
    if (word == "true" || word == "false") {
      r_value = UsdValue::makeBool(word == "true");
    } else if (word == "None") {
      r_value.kind = ValueKind::Blocked;
    } else {
      r_value = UsdValue::makeText(ValueKind::Token, word);
    }
    return true;
  }
  return fail(std::string("unexpected character '") + c + "'");
}

bool TextParser::parseDictionary(UsdValue& r_value, uint32_t p_depth) {
  if (p_depth > kMaxValueDepth) return fail("values nest deeper than " + std::to_string(kMaxValueDepth));
  if (!expect('{')) return false;
  r_value = UsdValue();
  r_value.kind = ValueKind::Dictionary;
  while (!accept('}')) {
    if (!m_error.empty()) return false;
    if (atEnd()) return fail("unclosed '{'");
    // "type key = value"; the key may be quoted. Variant selections carry "string" too.
    std::string type, key;
    // The type word is not stored, as the kind of an entry comes from the form of its value.
    // "string name = 5" would give a number.
    if (!readIdentifier(type)) return false;
    if (peekIs('"') || peekIs('\'')) {
      if (!readString(key)) return false;
    } else if (!readIdentifier(key)) {
      return false;
    }
    if (!expect('=')) return false;
    UsdValue item;
    if (type == "dictionary") {
      if (!parseDictionary(item, p_depth + 1)) return false;
    } else if (!parseValue(item, p_depth + 1)) {
      return false;
    }
    r_value.set(key, std::move(item));
    // The comma is optional, since entries usually stand on lines of their own; a ';' is passed by
    // skip.
    accept(',');
  }
  return true;
}

// Times and values go into two parallel vectors in the order read, without sorting or a test for
// duplicates: "{0: 1.5, 24: 3}" gives the times 0 and 24 and the values 1.5 and 3. A value of None
// is stored as Blocked.
bool TextParser::parseTimeSamples(UsdPropertySpec& r_property) {
  if (!expect('{')) return false;
  while (!accept('}')) {
    if (!m_error.empty()) return false;
    if (atEnd()) return fail("unclosed '{'");
    double time = 0.0;
    if (!readNumber(time) || !expect(':')) return false;
    UsdValue value;
    if (!parseValue(value, 1)) return false;
    r_property.sampleTimes.push_back(time);
    r_property.sampleValues.push_back(std::move(value));
    if (!accept(',') && !peekIs('}')) return fail("expected ',' or '}'");
  }
  return true;
}

bool TextParser::parseTargets(std::vector<std::string>& r_targets) {
  UsdValue value;
  if (!parseValue(value, 1)) return false;
  // A new list replaces the targets read before, and None leaves it empty.
  r_targets.clear();
  if (value.kind == ValueKind::Blocked) return true;
  if (value.kind == ValueKind::Path) {
    r_targets.push_back(value.text);
    return true;
  }
  if (value.kind == ValueKind::TextArray && value.textKind == ValueKind::Path) {
    r_targets = value.texts;
    return true;
  }
  // "[]" comes back from parseValue as a number array, so an empty one has to pass as a list
  // without targets.
  if (value.kind == ValueKind::NumberArray && value.numbers.empty()) return true;
  return fail("expected a path or a list of paths");
}

bool TextParser::parseArcs(const UsdValue& p_value, std::vector<UsdArc>& r_arcs) {
  // @asset@</Prim>, @asset@, </Prim>, or a list of those (an asset keeps its prim path in texts).
  auto add = [&](const UsdValue& p_part) {
    // Each arc is a pair of asset and prim path. A part that was not written is an empty string,
    // so an arc inside the same layer has an empty asset.
    if (p_part.kind == ValueKind::Asset) r_arcs.push_back({p_part.text, p_part.texts.empty() ? "" : p_part.texts[0]});
    else if (p_part.kind == ValueKind::Path) r_arcs.push_back({"", p_part.text});
    else return fail("expected an asset or prim path in a composition arc");
    return true;
  };
  // The kind follows from finishList: plain assets alone or prim paths alone arrive as a
  // TextArray, a list with "@a@</B>" in it or a mixture as a ValueArray, and "[]" as a NumberArray
  // without numbers. A single arc takes the default case.
  switch (p_value.kind) {
    case ValueKind::Blocked: return true;
    case ValueKind::NumberArray: return p_value.numbers.empty() || fail("expected an asset or prim path in a composition arc");
    case ValueKind::ValueArray:
      for (const UsdValue& item : p_value.items) {
        if (!add(item)) return false;
      }
      return true;
    case ValueKind::TextArray:
      for (const std::string& text : p_value.texts) {
        if (!add(UsdValue::makeText(p_value.textKind, text))) return false;
      }
      return true;
    default: return add(p_value);
  }
}

// Reads up to the closing ')' into r_metadata. With r_prim given, arcs and variant selections go
// into the fields of that prim instead; with a null r_prim those keys are stored like the rest.
bool TextParser::parseMetadata(UsdValue& r_metadata, UsdPrimSpec* r_prim, UsdPropertySpec* r_property) {
  // Only called when the next character is '('.
  advance();
  // A dictionary already there is kept and added to; any other kind is replaced by an empty one.
  if (r_metadata.kind != ValueKind::Dictionary) {
    r_metadata = UsdValue();
    r_metadata.kind = ValueKind::Dictionary;
  }
  while (!accept(')')) {
    if (!m_error.empty()) return false;
    if (atEnd()) return fail("unclosed '('");
    if (peekIs('"') || peekIs('\'')) {
      std::string doc;
      if (!readString(doc)) return false;
      // A string standing alone, without a key, is the documentation text.
      r_metadata.set("documentation", UsdValue::makeText(ValueKind::String, doc));
      continue;
    }
    std::string key;
    if (!readIdentifier(key)) return false;
    std::string listOp;
    // After a list-op word the real key follows. For arcs and plain entries, the value under
    // delete or reorder is still read, to stay in step with the text, and then dropped.
    if (key == "prepend" || key == "append" || key == "add" || key == "delete" || key == "reorder") {
      listOp = key;
      if (!readIdentifier(key)) return false;
    }
    if (!expect('=')) return false;
    UsdValue value;
    if (key == "variants" || key == "customData" || key == "assetInfo" || key == "clips" || key == "sdrMetadata") {
      if (!parseDictionary(value, 1)) return false;
    } else if (key == "relocates") {
      // "{ </From>: </To>, ... }": kept as a dictionary of paths; the stage does not compose
      // relocations (it says so once).
      if (!expect('{')) return false;
      value.kind = ValueKind::Dictionary;
      while (!accept('}')) {
        std::string from, to;
        if (!m_error.empty()) return false;
        if (atEnd()) return fail("unclosed '{'");
        if (!peekIs('<') || !readPath(from) || !expect(':') || !peekIs('<') || !readPath(to)) {
          // peekIs fails without a message when it sees another character, while readPath and
          // expect leave their own, so a general one is added only if none is there.
          return m_error.empty() ? fail("expected a path") : false;
        }
        value.set(from, UsdValue::makeText(ValueKind::Path, to));
        if (!accept(',') && !peekIs('}')) return fail("expected ',' or '}'");
      }
      if (r_prim) {
        // A prim notes only that it has the key. For a layer or property the dictionary is stored
        // in r_metadata below.
        r_prim->otherArcs.push_back(key);
        continue;
      }
    } else {
      // Set only around this one parseValue and lowered before the result is tested, so an error
      // cannot leave it on. For a property such as "asset a = @b@ (...)" it is false, and the
      // parenthesis is left to parseProperty as metadata.
      m_layerOffsets = key == "references" || key == "payload" || key == "subLayers";
      const bool parsed = parseValue(value, 1);
      m_layerOffsets = false;
      if (!parsed) return false;
    }
    if (r_prim && (key == "references" || key == "payload")) {
      if (listOp != "delete" && listOp != "reorder" &&
          !parseArcs(value, key == "references" ? r_prim->references : r_prim->payloads)) {
        return false;
      }
    } else if (r_prim && (key == "inherits" || key == "specializes")) {
      std::vector<UsdArc>& arcs = key == "inherits" ? r_prim->inherits : r_prim->specializes;
      if (listOp != "delete" && listOp != "reorder" && !parseArcs(value, arcs)) return false;
      for (const UsdArc& arc : arcs) {
        if (!arc.asset.empty()) return fail(key + " name prim paths, not assets");
      }
    } else if (r_prim && key == "variants") {
      for (size_t i = 0; i < value.keys.size(); ++i) {
        std::string selection;
        // A selection that is not text is passed over before either push, so names and selections
        // stay parallel.
        if (!value.items[i].getText(selection)) continue;
        r_prim->variantSelectionNames.push_back(value.keys[i]);
        r_prim->variantSelections.push_back(selection);
      }
    } else if (listOp != "delete" && listOp != "reorder") {
      r_metadata.set(key, std::move(value));
    }
    (void)r_property;
  }
  return true;
}

// Reads from behind the specifier to the opening '{' and leaves the body to the loop in parse.
// r_spec becomes the index of the new spec, and the parent is linked to it only after the header
// has been read without an error.
bool TextParser::parsePrimHeader(const std::string& p_specifier, uint32_t p_parent, uint32_t& r_spec) {
  std::string typeName, name;
  // The type is optional: in 'def "A"' a quote follows the specifier, peekIdentifier is false and
  // typeName stays empty.
  if (peekIdentifier() && !readIdentifier(typeName)) return false;
  if (!readString(name)) return false;
  if (name.empty()) return fail("a prim without a name");
  // Letters beyond ASCII come as UTF-8, as current USD writers put them in names ("Würfel").
  for (size_t at = 0; at < name.size();) {
    const size_t letter = utf8LetterLength(name.data() + at, name.data() + name.size());
    const char ch = name[at];
    // identChar also admits ':' and '.', which property names need but prim names may not hold.
    if (letter == 0 || (letter == 1 && (!identChar(ch) || ch == ':' || ch == '.')))
      return fail("prim name '" + name + "' is not a valid name");
    at += letter;
  }
  r_spec = uint32_t(m_layer.prims.size());
  m_layer.prims.emplace_back();
  {
    UsdPrimSpec& spec = m_layer.prims.back();
    spec.name = name;
    spec.specifier = p_specifier;
    spec.typeName = typeName;
    spec.metadata.kind = ValueKind::Dictionary;
  }
  // parseMetadata adds no prims, so both references into m_layer.prims stay good during the call.
  if (peekIs('(') && !parseMetadata(m_layer.prims[r_spec].metadata, &m_layer.prims[r_spec], nullptr)) return false;
  if (!expect('{')) return false;
  m_layer.prims[p_parent].children.push_back(r_spec);
  return true;
}

// p_word is the first word of the statement, already read by the caller: a qualifier, rel or the
// type. "custom double3 xformOp:translate.timeSamples = {...}" sets custom and gives typeName
// "double3", name "xformOp:translate" and suffix "timeSamples".
bool TextParser::parseProperty(UsdPrimSpec& r_prim, std::string p_word, bool p_delete) {
  bool custom = false, uniform = false;
  while (p_word == "custom" || p_word == "uniform" || p_word == "varying" || p_word == "config") {
    custom |= p_word == "custom";
    uniform |= p_word == "uniform";
    if (!readIdentifier(p_word)) return false;
  }
  const bool relationship = p_word == "rel";
  std::string typeName = relationship ? "" : p_word;
  std::string name;
  if (!readIdentifier(name)) return false;
  std::string suffix;
  // Only the last dot separates the field, so a name with an earlier dot keeps it.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    suffix = name.substr(dot + 1);
    name.resize(dot);
    if (suffix != "connect" && suffix != "timeSamples" && suffix != "default" && suffix != "spline") {
      return fail("unknown property field '." + suffix + "'");
    }
  }
  if (name.empty()) return fail("a property without a name");
  // A deleting list op drops what it names from the targets; nothing is kept of it.
  UsdPropertySpec scratch;
  UsdPropertySpec& property = p_delete ? scratch : r_prim.addProperty(name);
  property.relationship = relationship;
  // Or-ed in, so a statement without the word does not clear what the property already has.
  property.custom |= custom;
  property.uniform |= uniform;
  if (!typeName.empty()) property.typeName = typeName;
  // The value is optional: "double size" alone declares the property and leaves hasDefault
  // untouched.
  if (accept('=')) {
    if (suffix == "connect" || relationship) {
      if (!parseTargets(property.targets)) return false;
    } else if (suffix == "timeSamples") {
      if (!parseTimeSamples(property)) return false;
    } else if (suffix == "spline") {
      UsdValue ignored;
      if (!parseDictionary(ignored, 1)) return false;
    } else if (typeName == "dictionary") {
      if (!parseDictionary(property.defaultValue, 1)) return false;
      property.hasDefault = true;
    } else {
      if (!parseValue(property.defaultValue, 1)) return false;
      // Reached without a suffix and with ".default". A None counts as well: hasDefault is then
      // true and the value Blocked.
      property.hasDefault = true;
    }
  }
  if (peekIs('(') && !parseMetadata(property.metadata, nullptr, &property)) return false;
  return true;
}

// Reads the header line and the layer's metadata, then loops over a stack of open blocks, so
// nested prims use no call stack. Top-level prims become children of m_layer.prims[0], which must
// therefore exist before the call.
bool TextParser::parse(std::string& r_reason) {
  // The header line.
  if (m_end - m_at < 5 || std::strncmp(m_at, "#usda", 5) != 0) {
    fail("not a text USD layer (no \"#usda\" header)");
    r_reason = m_error;
    return false;
  }
  while (!atEnd() && *m_at != '\n') advance();
  if (peekIs('(') && !parseMetadata(m_layer.metadata, nullptr, nullptr)) {
    r_reason = m_error;
    return false;
  }
  if (const UsdValue* sub = m_layer.metadata.find("subLayers")) sub->getTextArray(m_layer.subLayers);

  std::vector<Context> stack;
  stack.push_back({Frame::Layer, 0});
  uint32_t primDepth = 0;
  while (m_error.empty()) {
    if (!skip()) break;
    // A copy, since push_back may move the elements that a reference would point to.
    Context top = stack.back();
    if (top.frame == Frame::Layer) {
      // The text may end only here, where no block is open; in the other frames the end is an
      // error.
      if (atEnd()) break;
      std::string word;
      if (!readIdentifier(word)) break;
      if (word != "def" && word != "over" && word != "class") {
        fail("expected def, over or class, found '" + word + "'");
        break;
      }
      uint32_t spec = 0;
      if (!parsePrimHeader(word, 0, spec)) break;
      stack.push_back({Frame::Prim, spec});
      primDepth = 1;
      continue;
    }
    if (atEnd()) {
      fail("unclosed '{' at the end of the layer");
      break;
    }
    if (top.frame == Frame::VariantSet) {
      if (accept('}')) {
        stack.pop_back();
        continue;
      }
      std::string variantName;
      if (!readString(variantName)) break;
      const uint32_t spec = uint32_t(m_layer.prims.size());
      // A variant is a spec in the same list, marked by variantSpec and pushed as a Prim frame, so
      // its body is read by the same code as a prim's. It hangs on the variants of its set and not
      // on the children of the owner.
      m_layer.prims.emplace_back();
      m_layer.prims.back().name = variantName;
      m_layer.prims.back().variantSpec = true;
      m_layer.prims.back().metadata.kind = ValueKind::Dictionary;
      if (peekIs('(') && !parseMetadata(m_layer.prims[spec].metadata, &m_layer.prims[spec], nullptr)) break;
      if (!expect('{')) break;
      m_layer.prims[top.spec].variantSets[top.set].variants.push_back(spec);
      // The layer's own frame is one of the entries, so the push below leaves at most
      // kMaxPrimDepth blocks open. A variant set takes an entry of its own, which makes a variant
      // count twice.
      if (stack.size() > kMaxPrimDepth) {
        fail("prims nest deeper than " + std::to_string(kMaxPrimDepth));
        break;
      }
      stack.push_back({Frame::Prim, spec});
      continue;
    }
    // Inside a prim or variant body.
    if (accept('}')) {
      stack.pop_back();
      continue;
    }
    std::string word;
    if (!readIdentifier(word)) break;
    if (word == "def" || word == "over" || word == "class") {
      if (stack.size() > kMaxPrimDepth) {
        fail("prims nest deeper than " + std::to_string(kMaxPrimDepth));
        break;
      }
      uint32_t spec = 0;
      if (!parsePrimHeader(word, top.spec, spec)) break;
      stack.push_back({Frame::Prim, spec});
      continue;
    }
    if (word == "variantSet") {
      std::string setName;
      if (!readString(setName) || !expect('=') || !expect('{')) break;
      UsdPrimSpec& owner = m_layer.prims[top.spec];
      uint32_t set = 0;
      while (set < owner.variantSets.size() && owner.variantSets[set].name != setName) ++set;
      // A set name seen before on this prim is reused, so the variants of a second block join the
      // first; only a new name counts against the limit.
      if (set == owner.variantSets.size()) {
        if (owner.variantSets.size() >= kMaxVariantSets) {
          fail("more than " + std::to_string(kMaxVariantSets) + " variant sets on one prim");
          break;
        }
        owner.variantSets.push_back({setName, {}});
      }
      stack.push_back({Frame::VariantSet, top.spec, set});
      continue;
    }
    if (word == "reorder") {
      // "reorder nameChildren = [...]" / "reorder properties = [...]", and the reordering of a
      // property's targets ("reorder rel NAME = [...]"): the order is kept as read.
      std::string what;
      if (!readIdentifier(what)) break;
      if (what != "nameChildren" && what != "properties") {
        // The true makes parseProperty read into a scratch property, so the statement is passed
        // without touching the prim.
        if (!parseProperty(m_layer.prims[top.spec], what, true)) break;
        continue;
      }
      UsdValue ignored;
      if (!expect('=') || !parseValue(ignored, 1)) break;
      continue;
    }
    bool deleting = false;
    if (word == "prepend" || word == "append" || word == "add" || word == "delete") {
      // Of the four words only delete changes how the statement is handled; the word read next is
      // the qualifier, rel or type that parseProperty expects.
      deleting = word == "delete";
      if (!readIdentifier(word)) break;
    }
    if (!parseProperty(m_layer.prims[top.spec], word, deleting)) break;
  }
  (void)primDepth;
  // The loop ends by break both at the end of the text and after an error, so the stored message
  // alone tells them apart.
  if (!m_error.empty()) {
    r_reason = m_error;
    return false;
  }
  return true;
}

}  // namespace

// r_layer is filled in place, so after a false it holds whatever was read before the error.
// r_error is written only in that case.
bool readUsdaLayer(const char* p_text, size_t p_size, UsdLayer& r_layer, std::string& r_error) {
  TextParser parser(p_text, p_size, r_layer);
  std::string reason;
  if (parser.parse(reason)) return true;
  r_error = usdLayerError(r_layer, reason);
  return false;
}

}  // namespace orvo::usd
