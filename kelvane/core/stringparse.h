// orvo::StringParse: the text stream of the key/value readers and writers (preferences,
// post effects, material and texture text). A standard string stream, open for reading and
// writing, over a copy of a text or empty.
//
// Numbers go through the "C" locale whatever the global locale is, so files written on one
// machine read the same on every other.
#pragma once

#include <iosfwd>
#include <sstream>
#include <string>

namespace orvo {

class Spline;

// The spline text of one curve: "@Spline ", then "h X Y D2 " per point (each number in the
// general form with 6 significant digits), then "@EndSpline" without a line end.
void writeSplineText(std::ostream& r_out, const Spline& p_spline);

// Replaces the spline's points by those read from the stream: tokens are read until
// "@EndSpline" or the end of the text; "h" is followed by X, Y and the second derivative,
// every other token is skipped (so a leading "@Spline" need not be there). A well-formed curve
// reads exactly as written. A damaged one is repaired: points with a value that is not a
// finite number are dropped, X and Y are clamped to 0..1, the points are sorted by X and
// points sharing an X keep only the later one; only then are the second derivatives computed
// again (a natural spline). A point whose numbers do not read ends the spline there: the rest
// up to "@EndSpline" is skipped and *r_broken, when given, is set. True when the text held a spline (a
// point or "@EndSpline").
bool readSplineText(std::istream& r_in, Spline& r_spline, bool* r_broken = nullptr);

class StringParse : public std::stringstream {
 public:
  StringParse();
  // A null text gives an empty stream.
  explicit StringParse(const char* p_text);
  explicit StringParse(const std::string& p_text);
  ~StringParse() override;

  StringParse& writeSpline(const Spline& p_spline);
  StringParse& readSpline(Spline& r_spline);
};

}  // namespace orvo
