// kvtool text <verb>: the text helpers of the core library on single values.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "core/numbertext.h"
#include "core/uniquename.h"
#include "core/urlencode.h"
#include "kvtool.h"

namespace {

// Shared by the missing-verb error and the area's registration, so both show the same text.
constexpr const char* kUsage =
    "kvtool text trim X\n"
    "kvtool text thousands N\n"
    "kvtool text parse-double TEXT\n"
    "kvtool text hex-color HEX\n"
    "kvtool text format-hex-color R G B A\n"
    "kvtool text unique NAME --taken T... [--strip|--no-strip]\n"
    "kvtool text url-encode TEXT";

// The shortest text that reads back as the same value ("0.1", "100000", "-0.0015").
template <class T>
std::string shortest(T p_value) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, p_value, std::chars_format::general);
  // to_chars writes no terminator, so the string is built from the range up to result.ptr. The
  // type of T matters: 0.1f gives "0.1", but widened to double first it would give
  // "0.10000000149011612".
  return std::string(text, result.ptr);
}

// Returns 0, the success status, so that a verb can end with "return print(...)".
int print(const std::string& p_text) {
  std::printf("%s\n", p_text.c_str());
  return 0;
}

bool isHexDigit(char p_char) {
  return (p_char >= '0' && p_char <= '9') || (p_char >= 'a' && p_char <= 'f') || (p_char >= 'A' && p_char <= 'F');
}

int runTrim(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("text trim: give one number text");
  // The trimming works in place on a C string, so it gets a writable copy with its own terminator
  // instead of the const argument.
  std::vector<char> text(p_args[1].begin(), p_args[1].end());
  text.push_back('\0');
  orvo::trimNumberText(text.data());
  return print(text.data());
}

int runThousands(const kvtool::Args& p_args) {
  long long value = 0;
  // The accepted range joins those of int32_t and uint32_t. The casts below keep the low 32 bits,
  // so 4294967295 reaches the formatter as -1, just as the input -1 does.
  if (p_args.size() != 2 || !kvtool::parseInt(p_args[1], value) || value < INT32_MIN || value > UINT32_MAX)
    return kvtool::fail("text thousands: give one integer from -2147483648 to 4294967295");
  char text[32];
  orvo::formatThousands(text, int32_t(uint32_t(value)));
  return print(text);
}

int runParseDouble(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("text parse-double: give one text");
  return print(shortest(orvo::parseDouble(p_args[1].c_str())));
}

int runHexColor(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("text hex-color: give one colour such as #FF8000 or #FF800080");
  // The parser reads up to eight characters after an optional "#"; refuse any that is not a
  // hex digit instead of passing on the negative channel it would give.
  const std::string& text = p_args[1];
  // For "#FF8000" start is 1 and indexes 1 to 6 are checked. Characters beyond the eighth digit
  // are not looked at, and an empty text passes straight to the parser.
  size_t start = (!text.empty() && text[0] == '#') ? 1 : 0;
  for (size_t i = start; i < text.size() && i < start + 8; ++i) {
    if (!isHexDigit(text[i])) return kvtool::fail("text hex-color: '" + text + "' is not a hex colour");
  }
  float rgba[4] = {0, 0, 0, 0};
  orvo::parseHexColor(text.c_str(), rgba[0], rgba[1], rgba[2], rgba[3]);
  return print(shortest(rgba[0]) + " " + shortest(rgba[1]) + " " + shortest(rgba[2]) + " " + shortest(rgba[3]));
}

int runFormatHexColor(const kvtool::Args& p_args) {
  double rgba[4];
  if (p_args.size() != 5) return kvtool::fail("text format-hex-color: give four numbers R G B A");
  for (int i = 0; i < 4; ++i) {
    if (!kvtool::parseDouble(p_args[1 + i], rgba[i]))
      return kvtool::fail("text format-hex-color: '" + p_args[1 + i] + "' is not a number");
  }
  // Room for nine characters, as in "#FF800080", and the terminator.
  char text[10];
  orvo::formatHexColor(text, float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3]));
  return print(text);
}

// Everything after --taken is a taken name until a strip flag ends the list: "Lamp --taken A B
// --no-strip" gives taken = A, B and strip = false. A further name then needs another --taken. The
// last strip flag wins.
int runUnique(const kvtool::Args& p_args) {
  if (p_args.size() < 2) return kvtool::fail("text unique: give a name");
  std::vector<std::string> taken;
  bool strip = true;
  bool inTaken = false;
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    if (arg == "--taken") {
      inTaken = true;
    } else if (arg == "--strip" || arg == "--no-strip") {
      strip = arg == "--strip";
      inTaken = false;
    } else if (inTaken) {
      taken.push_back(arg);
    } else {
      return kvtool::fail("text unique: unexpected argument '" + arg + "'");
    }
  }
  // Tells makeUniqueName whether a candidate may be used. The match is exact and case-sensitive,
  // and with no taken names every candidate is free.
  auto isFree = [&taken](const char* p_candidate) {
    for (const std::string& name : taken) {
      if (name == p_candidate) return false;
    }
    return true;
  };
  char result[512];
  orvo::makeUniqueName(p_args[1].c_str(), result, int32_t(sizeof result), isFree, strip);
  return print(result);
}

int runUrlEncode(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("text url-encode: give one text");
  return print(orvo::urlEncode(p_args[1]));
}

// Passes the whole argument list on, verb included, so in each verb's function the operands start
// at index 1 and a single operand means a size of 2.
int runText(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail(std::string("text: give a verb\n") + kUsage);
  const std::string& verb = p_args[0];
  if (verb == "trim") return runTrim(p_args);
  if (verb == "thousands") return runThousands(p_args);
  if (verb == "parse-double") return runParseDouble(p_args);
  if (verb == "hex-color") return runHexColor(p_args);
  if (verb == "format-hex-color") return runFormatHexColor(p_args);
  if (verb == "unique") return runUnique(p_args);
  if (verb == "url-encode") return runUrlEncode(p_args);
  return kvtool::fail("text: unknown verb '" + verb + "'");
}

KVTOOL_AREA("text", kUsage, runText);

}  // namespace
