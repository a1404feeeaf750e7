#include "core/uniquename.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace orvo {

namespace {

constexpr int kCandidateLimit = 1001;

bool isDigit(char p_char) { return p_char >= '0' && p_char <= '9'; }

// Adds one to a decimal number held as text, so a trailing number of any length counts on
// without overflowing ("99999999999" becomes "100000000000").
void increment(std::string& r_digits) {
  for (size_t i = r_digits.size(); i-- > 0;) {
    if (r_digits[i] != '9') {
      ++r_digits[i];
      return;
    }
    r_digits[i] = '0';
  }
  r_digits.insert(r_digits.begin(), '1');
}

// The text cut to at most p_limit bytes, never inside a UTF-8 sequence.
std::string cutText(const std::string& p_text, size_t p_limit) {
  if (p_text.size() <= p_limit) return p_text;
  size_t cut = p_limit;
  while (cut > 0 && (static_cast<unsigned char>(p_text[cut]) & 0xC0) == 0x80) --cut;
  return p_text.substr(0, cut);
}

void copyCut(const std::string& p_text, char* r_buffer, int32_t p_size) {
  if (!r_buffer || p_size <= 0) return;
  size_t length = std::min(p_text.size(), size_t(p_size) - 1);
  std::memcpy(r_buffer, p_text.data(), length);
  r_buffer[length] = '\0';
}

}  // namespace

void makeUniqueName(const char* p_name, char* r_buffer, int32_t p_size, Function<bool(const char*)> p_isFree,
                    bool p_stripNumber) {
  Function<bool(const char*)> isFree(std::move(p_isFree));
  if (!r_buffer || p_size <= 0) return;
  // Every candidate is asked about as it will be written: a name longer than the buffer is cut
  // (at a character boundary), and a number keeps its place by cutting the base before it.
  const size_t limit = size_t(p_size) - 1;
  std::string name = cutText(p_name ? p_name : "", limit);
  if (isFree(name.c_str())) {
    copyCut(name, r_buffer, p_size);
    return;
  }

  std::string base = name;
  std::string numberText;
  if (p_stripNumber) {
    size_t digitsAt = name.size();
    while (digitsAt > 0 && isDigit(name[digitsAt - 1])) --digitsAt;
    base = name.substr(0, digitsAt);
    numberText = name.substr(digitsAt);
  }
  size_t width = numberText.size();
  // The number without its leading zeros; the padding puts them back.
  std::string number = numberText.empty() ? std::string("1") : numberText;
  size_t significant = number.find_first_not_of('0');
  number = significant == std::string::npos ? std::string("0") : number.substr(significant);

  const bool separated = !base.empty() && base.back() != ' ';

  std::string candidate;
  for (int tries = 0; tries < kCandidateLimit; ++tries) {
    std::string suffix;
    if (number.size() < width) suffix.append(width - number.size(), '0');
    suffix += number;
    const size_t room = limit > suffix.size() + (separated ? 1 : 0) ? limit - suffix.size() - (separated ? 1 : 0) : 0;
    candidate = cutText(cutText(base, room) + (separated ? " " : "") + suffix, limit);
    if (isFree(candidate.c_str())) break;
    increment(number);
  }
  copyCut(candidate, r_buffer, p_size);
}

std::string makeUniqueNameCountingOn(const std::string& p_name, int32_t p_size,
                                     const std::function<bool(const std::string&)>& p_isFree, bool p_stripNumber,
                                     const std::string& p_separator, uint64_t& r_next) {
  if (p_size <= 0) return std::string();
  std::string name;
  if (r_next == 0) {
    std::string buffer(size_t(p_size), '\0');
    makeUniqueName(
        p_name.c_str(), buffer.data(), p_size, [&p_isFree](const char* p_candidate) { return p_isFree(p_candidate); },
        p_stripNumber);
    name = buffer.c_str();
    if (p_isFree(name)) return name;
    r_next = 1000;
  }
  // Every number makeUniqueName tries is taken: count on from the last one given.
  do {
    name = p_name + p_separator + std::to_string(++r_next);
  } while (!p_isFree(name));
  return name;
}

}  // namespace orvo
