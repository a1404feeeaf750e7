// kvtool gui geom and gui format: the triangle helpers and the pixel-format and texture-region
// helpers, one call per invocation.
//   gui geom orient AX AY BX BY CX CY            -> value=V
//   gui geom inside PX PY AX AY BX BY CX CY      -> inside=0|1
//   gui geom oddedge X Y AX AY BX BY CX CY       -> edge=E
//   gui geom bary2 PX PY AX AY BX BY CX CY       -> weights=A B C D
//   gui geom bary3 PX PY PZ AX AY AZ BX BY BZ CX CY CZ -> weights=A B C D
//   gui format lowprec F                         -> low=0|1
//   gui format channel F 0|1                     -> channels=N bits=B float=0|1
//   gui format fits W H MIPS TYPE DEPTH LEVEL SLICE X Y RW RH -> fits=0|1 (a BGRA8 texture made
//                                                 with that description on the GPU device)
//   gui format fits null ...                     -> fits=0|1 for a region without texture
//   gui format typecode                          -> texr=0x%08X
// The geom forms take several cases in a row (each of the form's length), one line per case.
// Floats print with "%.9g"; NaN as "nan" whatever its sign, infinities as "inf" and "-inf".
#include <cmath>
#include <cstdio>
#include <string>

#include "core/trianglegeometry.h"
#include "cpr/texture.h"
#include "image/channelformat.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_gui.h"
#include "resource/textureregion.h"
#include "resource/textureresource.h"

namespace kvtool {

namespace {

const char* kGeomUsage =
    "gui geom orient AX AY BX BY CX CY | inside PX PY AX AY BX BY CX CY | oddedge X Y AX AY BX BY CX CY | "
    "bary2 PX PY AX AY BX BY CX CY | bary3 PX PY PZ AX AY AZ BX BY BZ CX CY CZ";
const char* kFormatUsage =
    "gui format lowprec F | gui format channel F 0|1 | gui format fits W H MIPS TYPE DEPTH LEVEL SLICE X Y RW RH | gui format fits null | gui format typecode";

std::string number(float p_value) {
  if (std::isnan(p_value)) return "nan";
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", double(p_value));
  return text;
}

bool ints(const Args& p_args, size_t p_first, size_t p_count, int32_t* r_values) {
  if (p_args.size() != p_first + p_count) return false;
  for (size_t i = 0; i < p_count; ++i) {
    long long value = 0;
    if (!parseInt(p_args[p_first + i], value) || value < INT32_MIN || value > INT32_MAX) return false;
    r_values[i] = int32_t(value);
  }
  return true;
}

bool floats(const Args& p_args, size_t p_first, size_t p_count, float* r_values) {
  if (p_args.size() != p_first + p_count) return false;
  for (size_t i = 0; i < p_count; ++i) {
    double value = 0.0;
    if (!parseDouble(p_args[p_first + i], value)) return false;
    r_values[i] = float(value);
  }
  return true;
}

int runFits(const Args& p_args) {
  if (p_args.size() >= 3 && p_args[2] == "null") {
    std::printf("fits=%d\n", orvo::TextureRegion{}.fits(0, 0) ? 1 : 0);
    return 0;
  }
  int32_t v[11];
  if (!ints(p_args, 2, 11, v)) return fail(std::string("usage: ") + kFormatUsage);
  for (int i = 0; i < 5; ++i)
    if (v[i] < 0 || v[i] > 65535) return fail("gui: format: fits: size, mips, type and depth must lie in 0..65535");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("gui: format: no usable Vulkan device");
  bool fits = false;
  {
    cpr::TextureDesc desc;
    desc.width = uint16_t(v[0]);
    desc.height = uint16_t(v[1]);
    desc.mipLevels = uint8_t(v[2]);
    desc.type = uint8_t(v[3]);
    desc.depth = uint16_t(v[4]);
    cpr::Texture texture;
    if (!texture.create(desc, nullptr, 0)) {
      session.close();
      return fail("gui: format: fits: the texture could not be made");
    }
    const orvo::TextureRegion region{&texture, v[7], v[8], uint32_t(v[5]), uint32_t(v[6])};
    fits = region.fits(v[9], v[10]);
  }
  if (!session.close()) return fail("gui: format: the GPU device reported errors");
  std::printf("fits=%d\n", fits ? 1 : 0);
  return 0;
}

}  // namespace

int runGuiGeom(const Args& p_args) {
  const std::string op = p_args.size() > 1 ? p_args[1] : "";
  const std::string usage = std::string("usage: ") + kGeomUsage;
  const size_t group = op == "orient" ? 6 : op == "inside" || op == "oddedge" || op == "bary2" ? 8 : op == "bary3" ? 12 : 0;
  const size_t given = p_args.size() > 2 ? p_args.size() - 2 : 0;
  if (group == 0 || given == 0 || given % group != 0) return fail(usage);
  // Several cases may follow one another, each of the form's own length; one line each.
  std::string out;
  char line[160];
  for (size_t first = 2; first < p_args.size(); first += group) {
    const Args one(p_args.begin() + long(first), p_args.begin() + long(first + group));
    int32_t v[8];
    float f[12];
    if (op == "bary2" || op == "bary3") {
      if (!floats(one, 0, group, f)) return fail(usage);
      const orvo::float4 w = op == "bary2" ? orvo::barycentric2D(f[0], f[1], {f[2], f[3]}, {f[4], f[5]}, {f[6], f[7]})
                                           : orvo::barycentric3D({f[0], f[1], f[2]}, {f[3], f[4], f[5]},
                                                                 {f[6], f[7], f[8]}, {f[9], f[10], f[11]});
      std::snprintf(line, sizeof(line), "weights=%s %s %s %s\n", number(w.x).c_str(), number(w.y).c_str(),
                    number(w.z).c_str(), number(w.w).c_str());
    } else {
      if (!ints(one, 0, group, v)) return fail(usage);
      if (op == "orient") {
        std::snprintf(line, sizeof(line), "value=%s\n",
                      number(orvo::orientation2D({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]})).c_str());
      } else {
        const orvo::int2 triangle[3] = {{v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
        if (op == "inside")
          std::snprintf(line, sizeof(line), "inside=%d\n", orvo::pixelInTriangle(v[0], v[1], triangle) ? 1 : 0);
        else
          std::snprintf(line, sizeof(line), "edge=%d\n", orvo::oddEdge(v[0], v[1], triangle));
      }
    }
    out += line;
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

int runGuiFormat(const Args& p_args) {
  const std::string op = p_args.size() > 1 ? p_args[1] : "";
  const std::string usage = std::string("usage: ") + kFormatUsage;
  if (op == "lowprec" || op == "channel") {
    const size_t count = op == "lowprec" ? 1 : 2;
    int32_t v[2];
    if (!ints(p_args, 2, count, v)) return fail(usage);
    if (op == "lowprec") {
      std::printf("low=%d\n", orvo::isLowPrecisionFormat(uint32_t(v[0])) ? 1 : 0);
      return 0;
    }
    if (v[0] < 0 || v[0] > 255 || (v[1] != 0 && v[1] != 1)) return fail(usage);
    const orvo::ChannelFormat format(uint8_t(v[0]), v[1] == 1);
    std::printf("channels=%d bits=%d float=%d\n", format.channelCount, format.bitsPerChannel, format.isFloat ? 1 : 0);
    return 0;
  }
  if (op == "fits") return runFits(p_args);
  if (op == "typecode" && p_args.size() == 2) {
    const orvo::TextureResource texture;
    std::printf("texr=0x%08X\n", texture.typeCode());
    return 0;
  }
  return fail(usage);
}

}  // namespace kvtool
