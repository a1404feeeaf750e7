// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/paramannotation.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <sstream>

#include "core/textreader.h"

namespace orvo {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 text pass through.
std::string lowerCase(std::string p_text) {
  for (char& c : p_text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return p_text;
}

// The decimal number at the start of the token (the longest valid prefix); false when the
// token does not start with one or its value is out of range.
bool leadingNumber(const std::string& p_token, double& r_value) {
  const char* begin = p_token.data();
  const char* end = begin + p_token.size();
  // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over here.
  if (begin != end && *begin == '+') ++begin;
  const char* digits = begin != end && *begin == '-' ? begin + 1 : begin;
  // Without this test "inf" and "nan" would go to std::from_chars, which reads both as numbers. A
  // trailing suffix does no harm: "0.5f" gives 0.5.
  if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
  if (result.ec != std::errc() || !std::isfinite(value)) return false;
  r_value = value;
  return true;
}

}  // namespace

int32_t annotationInt(double p_value) {
  // NaN compares unequal to itself. It has to leave here, since std::clamp would pass it on and
  // its conversion to an integer is undefined.
  if (!(p_value == p_value)) return 0;
  // Clamping comes before the cast because converting an out-of-range double is undefined: 3e9
  // gives 2147483647, while -2.7 is in range and truncates to -2.
  const double clamped = std::clamp(p_value, double(INT32_MIN), double(INT32_MAX));
  return int32_t(std::trunc(clamped));
}

ParamAnnotation parseParamAnnotation(std::istream& p_in, const std::string& p_uniformName) {
  ParamAnnotation annotation;
  annotation.displayName = p_uniformName;
  std::string line;
  readTextLine(p_in, line);
  std::replace(line.begin(), line.end(), '/', ' ');
  std::istringstream tokens(line);
  enum class Expect { NOTHING, DEFAULTS, MIN, MAX };
  // The place the next number goes to. For "default 0.5 min 0 1", defaults[0] becomes 0.5 and the
  // other three stay 1.0, min becomes 0, and the 1 is ignored.
  Expect expect = Expect::NOTHING;
  int defaultIndex = 0;
  std::string token;
  for (;;) {
    readToken(tokens, token);
    if (token.empty()) break;
    const std::string keyword = lowerCase(token);
    if (keyword == "default") {
      expect = Expect::DEFAULTS;
      defaultIndex = 0;
    } else if (keyword == "min") {
      expect = Expect::MIN;
    } else if (keyword == "max") {
      expect = Expect::MAX;
    } else if (keyword == "color") {
      annotation.color = true;
    } else if (keyword == "bool" || keyword == "boolean") {
      annotation.boolean = true;
    } else if (keyword == "srgb") {
      annotation.srgb = true;
    } else if (keyword == "name" || keyword == "displayname") {
      // The name is consumed here, so a display name such as "color" is not taken for a keyword on
      // the next round.
      readQuotedToken(tokens, annotation.displayName);
      std::replace(annotation.displayName.begin(), annotation.displayName.end(), '=', ' ');
    } else if (keyword == "projectmap") {
      readQuotedToken(tokens, annotation.projectMapKey);
      annotation.projectMapKey = lowerCase(annotation.projectMapKey);
    } else if (keyword == "labels") {
      std::string label;
      for (;;) {
        if (skipBlanks(tokens, true) == EOF) break;
        const std::streampos before = tokens.tellg();
        readQuotedToken(tokens, label);
        // A read that moved nothing forward would repeat forever, so it ends the list.
        if (tokens.tellg() == before) break;
        // Empty labels are dropped, and those after them move down one index.
        if (!label.empty()) annotation.labels.push_back(label);
      }
      // Leaves the token loop: in "labels Off On max 2" the last two tokens are labels too.
      break;
    } else if (expect != Expect::NOTHING) {
      double value = 0.0;
      if (!leadingNumber(token, value)) continue;
      if (expect == Expect::MIN) {
        annotation.min = value;
        expect = Expect::NOTHING;
      } else if (expect == Expect::MAX) {
        annotation.max = value;
        expect = Expect::NOTHING;
      } else {
        annotation.defaults[defaultIndex++] = value;
        // Closing the place after the fourth value keeps the index inside the array; a fifth
        // number is ignored.
        if (defaultIndex == 4) expect = Expect::NOTHING;
      }
    }
  }
  return annotation;
}

}  // namespace orvo
