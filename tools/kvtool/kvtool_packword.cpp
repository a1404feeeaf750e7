// The packed words of the mesh and deformation code:
//   mesh packword normal X Y Z | mesh packword tangent X Y Z W   word=0xHHHHHHHH
//   mesh texcoord-packed SCALE                                   packed=0|1
//   anim staging-defaults                                        active=0|1 enabled=0|1 min=X,Y,Z max=X,Y,Z
#include <cstdio>
#include <string>

#include "kvtool.h"
#include "kvtool_meshio.h"
#include "mesh/meshbufferpacking.h"
#include "scene/meshdeformstaging.h"

namespace kvtool {

namespace {

// Reads p_count arguments from p_first on without a bounds check, so callers must test the
// argument count first. A bad number stops the loop with the earlier values already written.
bool parseFloatArgs(const Args& p_args, size_t p_first, size_t p_count, float* r_values) {
  for (size_t i = 0; i < p_count; ++i) {
    double value = 0;
    if (!parseDouble(p_args[p_first + i], value)) return false;
    r_values[i] = float(value);
  }
  return true;
}

}  // namespace

// Needs at least one argument. -1 lets the caller try other verbs, while a known verb with wrong
// arguments ends in fail.
int runMeshPackWordVerb(const Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "packword") {
    float v[3] = {};
    long long w = 0;
    // The size test comes first and short-circuits, which keeps the parsing within the arguments:
    // "packword normal X Y Z" is five of them, with the values from index 2.
    const bool normal = p_args.size() == 5 && p_args[1] == "normal" && parseFloatArgs(p_args, 2, 3, v);
    // W is limited to 32 bits, so the cast to uint32_t below loses nothing: 0xFFFFFFFF passes, one
    // more is refused.
    const bool tangent = p_args.size() == 6 && p_args[1] == "tangent" && parseFloatArgs(p_args, 2, 3, v) &&
                         parseInt(p_args[5], w) && w >= 0 && w <= 0xFFFFFFFFll;
    if (!normal && !tangent) return fail("mesh packword: use 'mesh packword normal X Y Z' or 'mesh packword tangent X Y Z W'");
    const uint32_t word = normal ? orvo::packNormal(v[0], v[1], v[2]) : orvo::packTangent(v[0], v[1], v[2], uint32_t(w));
    std::printf("word=0x%08X\n", word);
    return 0;
  }
  if (verb == "texcoord-packed") {
    double scale = 0;
    if (p_args.size() != 2 || !parseDouble(p_args[1], scale)) return fail("mesh texcoord-packed: use 'mesh texcoord-packed SCALE'");
    orvo::TexCoordParams params;
    // Only the range is set; isPacked decides with the other parameters at their defaults.
    params.range = float(scale);
    std::printf("packed=%d\n", params.isPacked() ? 1 : 0);
    return 0;
  }
  return -1;
}

int runStagingDefaults(const Args& p_args) {
  // The one argument allowed is the verb itself.
  if (p_args.size() != 1) return fail("anim staging-defaults: takes no arguments");
  orvo::MeshDeformStaging staging;
  const float* lo = staging.boundsMin();
  const float* hi = staging.boundsMax();
  std::printf("active=%d enabled=%d min=%g,%g,%g max=%g,%g,%g\n", staging.isActive() ? 1 : 0, staging.mEnabled ? 1 : 0,
              double(lo[0]), double(lo[1]), double(lo[2]), double(hi[0]), double(hi[1]), double(hi[2]));
  return 0;
}

}  // namespace kvtool
