#include "library/libraryindexshape.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/library.h"

namespace orvo {

namespace {

// The JSON reader accepts no more nested arrays and objects than this; deeper texts are left to it.
constexpr size_t kNestingLimit = 1000;

struct Frame {
  bool object = false;
  bool counted = false;       // an object the limits walk into (so far as its parents allow)
  bool description = false;   // has a "_info" or "name" member (any case)
  uint32_t level = 0;
  uint64_t objects = 1;       // counted objects of its subtree, itself included
  uint64_t firstDeep = 0;     // walk rank (1 = itself) of the first counted object too deep; 0 none
};

class Scanner {
 public:
  Scanner(const char* p_text, size_t p_size) : m_at(p_text), m_end(p_text + p_size) {}

  // Reads one value; false on any text the reader would refuse (or that this scan does not follow).
  bool run(uint32_t p_maxLevel, uint64_t& r_objects, uint64_t& r_firstDeep);
  bool rootIsObject() const { return m_rootIsObject; }

 private:
  void skipSpace() {
    while (m_at < m_end && static_cast<unsigned char>(*m_at) <= 32) ++m_at;
  }
  bool take(char p_c) {
    if (m_at < m_end && *m_at == p_c) {
      ++m_at;
      return true;
    }
    return false;
  }
  bool literal(const char* p_word);
  bool number();
  // Reads a string; r_key gets its decoded text cut at a NUL, lower-cased, up to 8 bytes.
  bool string(std::string* r_key);
  // Opens a container; counted objects get the next level.
  bool open(bool p_object, bool p_countedMember, uint32_t p_maxLevel);
  void closeObject();

  const char* m_at;
  const char* m_end;
  std::vector<Frame> m_stack;
  uint64_t m_rootObjects = 0;
  uint64_t m_rootFirstDeep = 0;
  bool m_rootIsObject = false;
};

bool Scanner::literal(const char* p_word) {
  size_t length = std::strlen(p_word);
  if (size_t(m_end - m_at) < length || std::memcmp(m_at, p_word, length) != 0) return false;
  m_at += length;
  return true;
}

bool Scanner::number() {
  // The same characters the reader hands to strtod, so both stop at the same place.
  char digits[64];
  size_t count = 0;
  while (count < sizeof(digits) - 1 && m_at + count < m_end) {
    char c = m_at[count];
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.')) break;
    digits[count++] = c;
  }
  digits[count] = '\0';
  char* after = nullptr;
  std::strtod(digits, &after);
  if (after == digits) return false;
  m_at += after - digits;
  return true;
}

int hexValue(char p_c) {
  if (p_c >= '0' && p_c <= '9') return p_c - '0';
  if (p_c >= 'a' && p_c <= 'f') return p_c - 'a' + 10;
  if (p_c >= 'A' && p_c <= 'F') return p_c - 'A' + 10;
  return -1;
}

bool readHex4(const char* p_at, const char* p_end, uint32_t& r_value) {
  if (p_end - p_at < 4) return false;
  r_value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hexValue(p_at[i]);
    if (digit < 0) return false;
    r_value = (r_value << 4) | uint32_t(digit);
  }
  return true;
}

bool Scanner::string(std::string* r_key) {
  if (!take('"')) return false;
  bool cut = false;  // a decoded NUL ends the text as the reader sees it
  while (true) {
    if (m_at >= m_end) return false;
    char c = *m_at++;
    if (c == '"') return true;
    char decoded = c;
    bool ascii = true;
    if (c == '\\') {
      if (m_at >= m_end) return false;
      char e = *m_at++;
      switch (e) {
        case 'b': decoded = '\b'; break;
        case 'f': decoded = '\f'; break;
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
        case '"': case '\\': case '/': decoded = e; break;
        case 'u': {
          uint32_t unit = 0;
          if (!readHex4(m_at, m_end, unit)) return false;
          m_at += 4;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (m_end - m_at < 6 || m_at[0] != '\\' || m_at[1] != 'u' || !readHex4(m_at + 2, m_end, low) ||
                low < 0xDC00 || low > 0xDFFF)
              return false;
            m_at += 6;
          }
          if (unit < 0x80) decoded = char(unit);
          else ascii = false;
          break;
        }
        default: return false;
      }
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
    }
    if (!r_key || cut) continue;
    if (ascii && decoded == '\0') {
      cut = true;
    } else if (r_key->size() < 8) {
      // Only "_info" and "name" matter; anything else just has to differ from them.
      r_key->push_back(ascii ? char((decoded >= 'A' && decoded <= 'Z') ? decoded - 'A' + 'a' : decoded) : '\x80');
    }
  }
}

bool Scanner::open(bool p_object, bool p_countedMember, uint32_t p_maxLevel) {
  if (m_stack.size() >= kNestingLimit) return false;
  Frame frame;
  frame.object = p_object;
  frame.counted = p_object && (m_stack.empty() || p_countedMember);
  frame.level = m_stack.empty() ? 0 : m_stack.back().level + 1;
  if (frame.counted && frame.level > p_maxLevel) frame.firstDeep = 1;
  m_stack.push_back(frame);
  return true;
}

void Scanner::closeObject() {
  Frame done = m_stack.back();
  m_stack.pop_back();
  if (!done.counted) return;
  // A description is a leaf: what lies below it is not walked.
  uint64_t objects = done.description ? 1 : done.objects;
  uint64_t firstDeep = done.description ? (done.firstDeep == 1 ? 1 : 0) : done.firstDeep;
  if (m_stack.empty()) {
    m_rootObjects = objects;
    m_rootFirstDeep = firstDeep;
    return;
  }
  Frame& parent = m_stack.back();
  if (parent.firstDeep == 0 && firstDeep != 0) parent.firstDeep = parent.objects + firstDeep;
  parent.objects += objects;
}

bool Scanner::run(uint32_t p_maxLevel, uint64_t& r_objects, uint64_t& r_firstDeep) {
  if (m_end - m_at >= 3 && std::memcmp(m_at, "\xEF\xBB\xBF", 3) == 0) m_at += 3;
  skipSpace();
  m_rootIsObject = m_at < m_end && *m_at == '{';
  // Iterative: each turn reads one value, then closes what it can; the stack holds the open ones.
  bool countedMember = false;
  while (true) {
    skipSpace();
    if (m_at >= m_end) return false;
    char c = *m_at;
    bool isObject = c == '{';
    if (isObject || c == '[') {
      ++m_at;
      if (!open(isObject, countedMember, p_maxLevel)) return false;
      skipSpace();
      if (take(isObject ? '}' : ']')) {
        if (isObject) closeObject();
        else m_stack.pop_back();
      } else {
        if (isObject) {
          std::string key;
          if (!string(&key)) return false;
          if (key == "_info" || key == "name") m_stack.back().description = true;
          skipSpace();
          if (!take(':')) return false;
        }
        countedMember = isObject && m_stack.back().counted;
        continue;
      }
    } else if (c == '"') {
      if (!string(nullptr)) return false;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!number()) return false;
    } else if (!literal("null") && !literal("false") && !literal("true")) {
      return false;
    }
    // A value ended: go on with its container's next member or close it.
    while (true) {
      if (m_stack.empty()) {
        r_objects = m_rootObjects;
        r_firstDeep = m_rootFirstDeep;
        return true;  // what follows the root value is not read
      }
      skipSpace();
      bool inObject = m_stack.back().object;
      if (take(',')) {
        skipSpace();
        if (inObject) {
          std::string key;
          if (!string(&key)) return false;
          if (key == "_info" || key == "name") m_stack.back().description = true;
          skipSpace();
          if (!take(':')) return false;
        }
        countedMember = inObject && m_stack.back().counted;
        break;
      }
      if (!take(inObject ? '}' : ']')) return false;
      if (inObject) closeObject();
      else m_stack.pop_back();
    }
  }
}

}  // namespace

LibraryIndexShape::Verdict LibraryIndexShape::check(const char* p_text, size_t p_size, const LibraryLimits& p_limits,
                                                    std::string& r_why) {
  if (!p_text || p_size == 0) return kUndecided;
  Scanner scanner(p_text, p_size);
  uint64_t objects = 0;
  uint64_t firstDeep = 0;
  if (!scanner.run(p_limits.maxIndexDepth, objects, firstDeep)) return kUndecided;
  if (!scanner.rootIsObject()) {
    r_why = "not a JSON object";
    return kNotObject;
  }
  // The walk stops at whichever limit it meets first; on the same object the count is checked first.
  if (firstDeep != 0 && firstDeep <= p_limits.maxIndexEntries) {
    r_why = "more than " + std::to_string(p_limits.maxIndexDepth) + " levels";
    return kTooDeep;
  }
  if (objects > p_limits.maxIndexEntries) {
    r_why = "more than " + std::to_string(p_limits.maxIndexEntries) + " entries";
    return kTooMany;
  }
  return kWithin;
}

}  // namespace orvo
