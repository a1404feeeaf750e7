#include "core/stringparse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>
#include <ostream>
#include <istream>

#include "core/numbertext.h"
#include "core/spline.h"

namespace orvo {

StringParse::StringParse() : std::stringstream(std::ios::in | std::ios::out) { imbue(std::locale::classic()); }

StringParse::StringParse(const char* p_text)
    : std::stringstream(std::string(p_text ? p_text : ""), std::ios::in | std::ios::out) {
  imbue(std::locale::classic());
}

StringParse::StringParse(const std::string& p_text) : std::stringstream(p_text, std::ios::in | std::ios::out) {
  imbue(std::locale::classic());
}

StringParse::~StringParse() = default;

StringParse& StringParse::writeSpline(const Spline& p_spline) {
  writeSplineText(*this, p_spline);
  return *this;
}

StringParse& StringParse::readSpline(Spline& r_spline) {
  readSplineText(*this, r_spline);
  return *this;
}

void writeSplineText(std::ostream& r_out, const Spline& p_spline) {
  // The general form with 6 significant digits whatever the caller's stream was set to.
  const std::streamsize precision = r_out.precision(6);
  const std::ios::fmtflags flags = r_out.flags();
  r_out.unsetf(std::ios::floatfield | std::ios::showpoint | std::ios::showpos | std::ios::uppercase);
  r_out << "@Spline ";
  p_spline.ensureDerivatives();
  for (const Spline::Point& point : p_spline.points) {
    r_out << "h ";
    for (float value : {point.x, point.y, point.d2}) {
      writeFloat(r_out, value);
      r_out << ' ';
    }
  }
  r_out << "@EndSpline";
  r_out.precision(precision);
  r_out.flags(flags);
}

namespace {

float clamp01(float p_value) { return p_value < 0.0f ? 0.0f : (p_value > 1.0f ? 1.0f : p_value); }

// Reads one number as the "C" locale writes it; false when the next token is no number.
// r_end is set when the token was the end marker (a point cut short by it).
bool readNumber(std::istream& r_in, float& r_value, bool& r_end) {
  std::string token;
  if (!(r_in >> token)) return false;
  if (token == "@EndSpline") {
    r_end = true;
    return false;
  }
  // Locale-free; "nan" and "inf" (which a writer may have produced) read too, so that the
  // repair can see them.
  const char* begin = token.c_str() + (token[0] == '+' ? 1 : 0);
  const char* end = token.c_str() + token.size();
  double value = 0.0;
  const std::from_chars_result read = std::from_chars(begin, end, value);
  if (read.ec != std::errc() || read.ptr != end) {
    r_in.setstate(std::ios::failbit);
    return false;
  }
  r_value = float(value);
  return true;
}

}  // namespace

bool readSplineText(std::istream& r_in, Spline& r_spline, bool* r_broken) {
  r_spline.points.clear();
  if (r_broken) *r_broken = false;
  bool found = false;
  bool repaired = false;
  std::string token;
  while (r_in >> token) {
    if (token == "@EndSpline") {
      found = true;
      break;
    }
    if (token != "h") continue;
    found = true;
    Spline::Point point{};
    bool end = false;
    if (!readNumber(r_in, point.x, end) || !readNumber(r_in, point.y, end) || !readNumber(r_in, point.d2, end)) {
      // The rest of this spline is skipped so that a following one reads from its start.
      if (r_broken) *r_broken = true;
      repaired = true;
      r_in.clear(r_in.rdstate() & std::ios::eofbit);
      if (!end)
        while (r_in >> token && token != "@EndSpline") {
        }
      break;
    }
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      repaired = true;
      continue;
    }
    if (!std::isfinite(point.d2)) repaired = true;
    const float x = clamp01(point.x), y = clamp01(point.y);
    if (x != point.x || y != point.y) repaired = true;
    point.x = x;
    point.y = y;
    r_spline.points.push_back(point);
  }
  std::vector<Spline::Point>& points = r_spline.points;
  if (!std::is_sorted(points.begin(), points.end(),
                      [](const Spline::Point& a, const Spline::Point& b) { return a.x < b.x; })) {
    repaired = true;
    std::stable_sort(points.begin(), points.end(),
                     [](const Spline::Point& a, const Spline::Point& b) { return a.x < b.x; });
  }
  // Points sharing an x: the one read last stands (after the stable sort, the last of its run).
  size_t kept = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (kept > 0 && points[kept - 1].x == points[i].x) {
      points[kept - 1] = points[i];
      repaired = true;
    } else {
      points[kept++] = points[i];
    }
  }
  points.resize(kept);
  if (repaired) r_spline.computeDerivatives();
  return found;
}

}  // namespace orvo
