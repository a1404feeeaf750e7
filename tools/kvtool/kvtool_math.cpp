// kvtool math: matrix products and inverses, box transforms, Euler angles, natural cubic
// splines and angle unwrapping. Matrices are 16 numbers, column by column (translation in
// elements 12, 13, 14), and are printed the same way on one line.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/angle.h"
#include "core/bounds.h"
#include "core/matrix.h"
#include "core/spline.h"
#include "kvtool.h"

namespace {

// Reads p_count numbers from p_args starting at p_first; false (with the message printed)
// when one is not a number.
bool readNumbers(const kvtool::Args& p_args, size_t p_first, size_t p_count, double* r_values) {
  // The indexes are not checked here, so callers must have verified the argument count first. On
  // failure the values before the bad one are already stored.
  for (size_t i = 0; i < p_count; ++i) {
    if (!kvtool::parseDouble(p_args[p_first + i], r_values[i])) {
      kvtool::fail("math: '" + p_args[p_first + i] + "' is not a number");
      return false;
    }
  }
  return true;
}

// Parses into a local array first, so r_m is left unchanged when any of the 16 numbers is bad.
bool readMatrix(const kvtool::Args& p_args, size_t p_first, orvo::matrix& r_m) {
  double values[16];
  if (!readNumbers(p_args, p_first, 16, values)) return false;
  for (int i = 0; i < 16; ++i) r_m[i] = static_cast<float>(values[i]);
  return true;
}

void printFloats(const float* p_values, int p_count) {
  // Nine significant digits are enough to read the same float back; 0.1f, for instance, prints as
  // 0.100000001.
  for (int i = 0; i < p_count; ++i) std::printf(i ? " %.9g" : "%.9g", static_cast<double>(p_values[i]));
  std::printf("\n");
}

int needArgs(const kvtool::Args& p_args, size_t p_count, const char* p_usage) {
  // The verb in p_args[0] is not counted, and surplus arguments are refused as well as missing
  // ones. The list must not be empty, or the unsigned subtraction would wrap; runMath rejects that
  // case first.
  if (p_args.size() - 1 != p_count) return kvtool::fail(std::string("math: usage: kvtool math ") + p_usage);
  return 0;
}

int runMath(const kvtool::Args& p_args) {
  if (p_args.empty())
    return kvtool::fail("math: give a verb (multiply, invert, invert-affine, bounds, euler, spline, unwrap)");
  const std::string& verb = p_args[0];

  if (verb == "multiply") {
    if (needArgs(p_args, 32, "multiply A(16 numbers) B(16 numbers)")) return 1;
    orvo::matrix a, b;
    // A takes arguments 1 to 16 and B 17 to 32, since index 0 holds the verb.
    if (!readMatrix(p_args, 1, a) || !readMatrix(p_args, 17, b)) return 1;
    orvo::matrix product = orvo::multiplyMatrix(a, b);
    printFloats(product.m, 16);
    return 0;
  }

  if (verb == "invert" || verb == "invert-affine") {
    if (needArgs(p_args, 16, (verb + " M(16 numbers)").c_str())) return 1;
    orvo::matrix m;
    if (!readMatrix(p_args, 1, m)) return 1;
    // Both calls work in place: m holds the input before and the inverse after, so it is printed
    // only on success.
    bool ok = verb == "invert" ? orvo::invertMatrix(m) : orvo::invertAffineMatrix(m);
    if (!ok) return kvtool::fail("math: the matrix is singular and has no inverse");
    printFloats(m.m, 16);
    return 0;
  }

  if (verb == "bounds") {
    if (needArgs(p_args, 22, "bounds MINX MINY MINZ MAXX MAXY MAXZ M(16 numbers)")) return 1;
    double box[6];
    orvo::matrix m;
    // Six box numbers fill arguments 1 to 6, so the matrix starts at 7, which makes the 22
    // required above.
    if (!readNumbers(p_args, 1, 6, box) || !readMatrix(p_args, 7, m)) return 1;
    orvo::Bounds in = {{float(box[0]), float(box[1]), float(box[2])},
                       {float(box[3]), float(box[4]), float(box[5])}};
    orvo::Bounds out = orvo::transformBounds(in, m);
    float values[6] = {out.minimum.x, out.minimum.y, out.minimum.z,
                       out.maximum.x, out.maximum.y, out.maximum.z};
    printFloats(values, 6);
    return 0;
  }

  if (verb == "euler") {
    if (needArgs(p_args, 16, "euler M(16 numbers)")) return 1;
    orvo::matrix m;
    if (!readMatrix(p_args, 1, m)) return 1;
    orvo::Vector3 angles = orvo::matrixToEuler(m);
    float values[3] = {angles.x, angles.y, angles.z};
    printFloats(values, 3);
    return 0;
  }

  if (verb == "spline") {
    // What follows the verb and X must form pairs: "spline 1.5 0 0 1 2" has 6 arguments, and the 4
    // after X make two points.
    if (p_args.size() < 2 || (p_args.size() - 2) % 2 != 0) {
      return kvtool::fail("math: usage: kvtool math spline X X0 Y0 [X1 Y1 ...]");
    }
    double x;
    if (!readNumbers(p_args, 1, 1, &x)) return 1;
    orvo::Spline spline;
    for (size_t i = 2; i < p_args.size(); i += 2) {
      double point[2];
      if (!readNumbers(p_args, i, 2, point)) return 1;
      // Compared as floats, the precision the points are stored in. After x values 0 and 2, a
      // point at 1 is refused.
      if (!spline.points.empty() && float(point[0]) < spline.points.back().x) {
        return kvtool::fail("math: spline points must be given in increasing x");
      }
      spline.points.push_back({float(point[0]), float(point[1]), 0.0f});
    }
    // A natural spline's derivatives depend on all its points, so this runs once after the last is
    // added and before evaluate().
    spline.computeDerivatives();
    float value = spline.evaluate(float(x));
    printFloats(&value, 1);
    return 0;
  }

  if (verb == "unwrap") {
    if (needArgs(p_args, 2, "unwrap ANGLE REFERENCE (degrees)")) return 1;
    double values[2];
    if (!readNumbers(p_args, 1, 2, values)) return 1;
    // The angles stay double from parsing to printing, hence 15 digits here instead of the 9 used
    // for floats.
    std::printf("%.15g\n", orvo::unwrapAngleNear(values[0], values[1]));
    return 0;
  }

  // Each verb block above returns on every path, so only an unmatched verb gets here.
  return kvtool::fail("math: unknown verb '" + verb + "'");
}

// These help lines are separate from the usage strings inside runMath, so a change to a verb's
// arguments has to be made in both.
KVTOOL_AREA("math",
            "kvtool math multiply A(16) B(16)\n"
            "kvtool math invert M(16)\n"
            "kvtool math invert-affine M(16)\n"
            "kvtool math bounds MINX MINY MINZ MAXX MAXY MAXZ M(16)\n"
            "kvtool math euler M(16)\n"
            "kvtool math spline X X0 Y0 [X1 Y1 ...]\n"
            "kvtool math unwrap ANGLE REFERENCE",
            runMath);

}  // namespace
