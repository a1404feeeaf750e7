// kvtool core: small shared operations, start-up tables and text styles.
//   core intrect X Y W H                  -> rect=X,Y,W,H
//   core midpoint AX AY AZ BX BY BZ CX CY CZ -> distance=D (distance from C to the midpoint of A, B)
//   core nesting N                        -> counter=C flushed=0|1 (a serializer's no-flush
//                                            counter at N, then the end of a batch)
//   core filetypes images|models|interchange|materials|usd|export K
//                                         -> count=N EXT,... (export K: the editor's K-th
//                                            export format set, 0 to 6)
//   core textstyle SIZE [OP...]           -> the style's fields; ops: spacing S (line
//                                            spacing), alpha A, color R G B A, box W, flag
//   core spline-reset X:Y,...             -> points=[[x, y, d2], ...] after the curve through
//                                            the points was reset, then eval=V@0.25 V@1.5
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/filetype.h"
#include "core/serializer.h"
#include "core/smallops.h"
#include "core/spline.h"
#include "core/stream.h"
#include "kvtool.h"
#include "resource/textstyle.h"

namespace {

const char* kUsage =
    "kvtool core intrect X Y W H\n"
    "kvtool core midpoint AX AY AZ BX BY BZ CX CY CZ\n"
    "kvtool core nesting N\n"
    "kvtool core filetypes images|models|interchange|materials|usd|export K\n"
    "kvtool core textstyle SIZE [spacing S | alpha A | color R G B A | box W | flag]...\n"
    "kvtool core spline-reset X:Y,...";

// Parses p_count arguments from p_first on and narrows each to float. The list's length is not
// checked here, so callers make sure p_first + p_count stays within it. A bad number prints its
// message here and returns false, with the values before it already written; a count of 0 succeeds
// without touching r_values.
bool readFloats(const kvtool::Args& p_args, size_t p_first, size_t p_count, float* r_values) {
  for (size_t i = 0; i < p_count; ++i) {
    double value = 0.0;
    if (!kvtool::parseDouble(p_args[p_first + i], value)) {
      kvtool::fail("core: '" + p_args[p_first + i] + "' is not a number");
      return false;
    }
    r_values[i] = static_cast<float>(value);
  }
  return true;
}

// Counts flushes; takes every byte.
class CountingStream : public orvo::Stream {
 public:
  bool isOpen() const override { return true; }
  int64_t read(void*, int64_t) override { return 0; }
  int64_t write(const void*, int64_t p_count) override { return p_count; }
  bool flush() override {
    ++flushes;
    return true;
  }
  int64_t size() override { return 0; }
  int64_t tell() override { return 0; }
  bool seek(int64_t) override { return false; }

  int flushes = 0;
};

// A set holds row numbers, not the types themselves, so each goes through getFileType for its main
// extension. The order is the set's own, and an empty set prints count=0 with no names.
int printFileTypes(const orvo::FileTypeSet& p_set) {
  std::string rows;
  for (uint8_t i = 0; i < p_set.count; ++i) {
    if (i) rows += ',';
    rows += orvo::getFileType(p_set.rows[i]).mainExtension;
  }
  std::printf("count=%u %s\n", static_cast<unsigned>(p_set.count), rows.c_str());
  return 0;
}

// p_args[0] is the verb, so the set's name is p_args[1]. export is handled first because it takes
// a third argument, while the other sets need exactly two.
int runFileTypes(const kvtool::Args& p_args) {
  const std::string which = p_args.size() > 1 ? p_args[1] : "";
  if (which == "export") {
    long long index = -1;
    // The size test comes first, so p_args[2] is read only when it exists. The bounds on index are
    // what allow it as a subscript below.
    if (p_args.size() != 3 || !kvtool::parseInt(p_args[2], index) || index < 0 ||
        index >= static_cast<long long>(orvo::kExportFormatCount))
      return kvtool::fail("core: filetypes export takes a list index from 0 to 6");
    return printFileTypes(orvo::editorExportFileTypes()[index]);
  }
  if (p_args.size() != 2) return kvtool::fail(std::string("core: usage:\n") + kUsage);
  if (which == "images") return printFileTypes(orvo::imageFileTypes());
  if (which == "models") return printFileTypes(orvo::modelFileTypes());
  if (which == "interchange") return printFileTypes(orvo::interchangeModelFileTypes());
  if (which == "materials") return printFileTypes(orvo::materialFileTypes());
  if (which == "usd") return printFileTypes(orvo::usdFileTypes());
  return kvtool::fail("core: unknown file-type set '" + which + "'");
}

// Applies the operations to one style in the order given, so the last spacing stands when it is
// repeated. The style is printed only after all of them have parsed.
int runTextStyle(const kvtool::Args& p_args) {
  float size = 0.0f;
  if (p_args.size() < 2 || !readFloats(p_args, 1, 1, &size)) return kvtool::fail(std::string("core: usage:\n") + kUsage);
  orvo::TextStyle style(size);
  for (size_t i = 2; i < p_args.size();) {
    const std::string& op = p_args[i];
    // How many numbers the operation takes. 0 covers both flag and an unknown word, hence the
    // separate test for flag in the next check.
    size_t count = op == "color" ? 4 : (op == "spacing" || op == "alpha" || op == "box") ? 1 : 0;
    if (op != "flag" && count == 0) return kvtool::fail("core: unknown text style operation '" + op + "'");
    // The operation's last number sits at i + count, which must be a valid index. For 'textstyle
    // 12 color 1 0 0' the size is 6, i is 2 and count is 4, so 6 >= 6 is refused; a fourth number
    // makes the size 7 and passes.
    if (i + count >= p_args.size())
      return kvtool::fail("core: '" + op + "' needs " + std::to_string(count) + " number(s)");
    float values[4] = {};
    if (!readFloats(p_args, i + 1, count, values)) return 1;
    if (op == "spacing") style.lineSpacing = values[0];
    if (op == "alpha") style.setAlpha(values[0]);
    if (op == "color") style.setColor(values);
    if (op == "box") style.setBoxWidth(values[0]);
    if (op == "flag") style.setFlag();
    // Steps over the word and its numbers: 5 places for color, 1 for flag.
    i += count + 1;
  }
  const float* c = style.getColor();
  std::printf("box=%g size=%g widthScale=%g lineSpacing=%g letterSpacing=%g color=%g,%g,%g,%g limit=%u flag=%d "
              "font=%s lineHeight=%g\n",
              style.boxWidth, style.size, style.widthScale, style.lineSpacing, style.letterSpacing, c[0], c[1], c[2],
              c[3], style.characterLimit, style.flag ? 1 : 0, style.font ? "set" : "none", style.getLineHeight());
  return 0;
}

// The curve through the listed points (an empty list for "-"), reset to the identity line.
int runSplineReset(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("core: usage: kvtool core spline-reset X:Y,...");
  orvo::Spline spline;
  const std::string& list = p_args[1];
  // For '0:0,1:1' the first comma is at 3 and at becomes 4; then no comma is found, min gives the
  // size 7, and at becomes 8, which ends the loop. The <= lets a trailing comma yield an empty
  // pair, which is refused below.
  for (size_t at = 0; list != "-" && at <= list.size();) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string pair = list.substr(at, comma - at);
    const size_t colon = pair.find(':');
    double x = 0.0, y = 0.0;
    // The npos test must come first, because the substr calls need a real colon position.
    if (colon == std::string::npos || !kvtool::parseDouble(pair.substr(0, colon), x) ||
        !kvtool::parseDouble(pair.substr(colon + 1), y))
      return kvtool::fail("core: spline-reset: '" + pair + "' is not X:Y");
    spline.points.push_back({float(x), float(y), 0.0f});
    at = comma + 1;
  }
  // The derivatives are computed first, so the reset starts from a complete curve rather than from
  // the zeros pushed above.
  spline.computeDerivatives();
  spline.resetToIdentity();
  std::string out = "points=[";
  char text[96];
  for (size_t i = 0; i < spline.points.size(); ++i) {
    const orvo::Spline::Point& p = spline.points[i];
    std::snprintf(text, sizeof text, "%s[%g, %g, %g]", i ? ", " : "", double(p.x), double(p.y), double(p.d2));
    out += text;
  }
  std::printf("%s]\n", out.c_str());
  std::printf("eval=%g@0.25 %g@1.5\n", double(spline.evaluate(0.25f)), double(spline.evaluate(1.5f)));
  return 0;
}

// Argument counts include the verb, so intrect with four numbers needs a size of 5. No arguments
// at all gives an empty verb, which falls through to the usage message.
int runCore(const kvtool::Args& p_args) {
  const std::string verb = p_args.empty() ? "" : p_args[0];
  if (verb == "spline-reset") return runSplineReset(p_args);
  if (verb == "intrect") {
    float v[4];
    if (p_args.size() != 5) return kvtool::fail("core: usage: kvtool core intrect X Y W H");
    if (!readFloats(p_args, 1, 4, v)) return 1;
    orvo::IntRect rect = orvo::makeIntRect(v[0], v[1], v[2], v[3]);
    std::printf("rect=%d,%d,%d,%d\n", rect.x, rect.y, rect.width, rect.height);
    return 0;
  }
  if (verb == "midpoint") {
    float v[9];
    if (p_args.size() != 10) return kvtool::fail("core: usage: kvtool core midpoint AX AY AZ BX BY BZ CX CY CZ");
    if (!readFloats(p_args, 1, 9, v)) return 1;
    float d = orvo::midpointDistance({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
    std::printf("distance=%.9g\n", static_cast<double>(d));
    return 0;
  }
  if (verb == "nesting") {
    long long counter = -1;
    // The range is checked before the cast to 16 bits below, where 65536 would otherwise wrap to
    // 0.
    if (p_args.size() != 2 || !kvtool::parseInt(p_args[1], counter) || counter < 0 || counter > 65535)
      return kvtool::fail("core: nesting takes a counter from 0 to 65535");
    CountingStream stream;
    // The serializer is given the stream's address, so the stream is declared first and outlives
    // it.
    orvo::Serializer serializer(&stream);
    serializer.noFlush = static_cast<uint16_t>(counter);
    serializer.endNoFlush();
    std::printf("counter=%u flushed=%d\n", static_cast<unsigned>(serializer.noFlush), stream.flushes > 0 ? 1 : 0);
    return 0;
  }
  if (verb == "filetypes") return runFileTypes(p_args);
  if (verb == "textstyle") return runTextStyle(p_args);
  return kvtool::fail(std::string("core: usage:\n") + kUsage);
}

}  // namespace

KVTOOL_AREA("core", kUsage, runCore);
