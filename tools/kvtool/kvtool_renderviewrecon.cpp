// kvtool render view-recon persp|ortho P0..P15 [--flip 0|1]
//   The four view-reconstruction constants of the row-major projection: "recon SX SY OX OY".
//   Without --flip the y-direction flag is the render device's.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvtool.h"
#include "render/viewreconstruction.h"

namespace kvtool {

// Collects sixteen numbers in argument order, with --flip allowed anywhere among them, and hands
// them to the reconstruction function chosen by projection kind and flip; any bad argument returns
// through fail before anything is computed.
int runRenderViewRecon(const Args& p_args) {
  const std::string usage = "usage: kvtool render view-recon persp|ortho P0..P15 [--flip 0|1]";
  if (p_args.size() < 2) return fail(usage);
  const std::string kind = p_args[1];
  if (kind != "persp" && kind != "ortho") return fail("unknown projection kind: " + kind + " (persp or ortho)");
  float m[16];
  size_t count = 0;
  // -1 marks --flip as not given; a repeated --flip overwrites the earlier value.
  int flip = -1;
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--flip") {
      if (i + 1 >= p_args.size() || (p_args[i + 1] != "0" && p_args[i + 1] != "1"))
        return fail("--flip needs 0 or 1");
      flip = p_args[++i] == "1" ? 1 : 0;
      continue;
    }
    char* end = nullptr;
    const float v = std::strtof(a.c_str(), &end);
    // strtof stops at once on an empty string, leaving *end at the terminator, so without the
    // empty test "" would count as 0; "1.5x" fails because end rests on the x.
    if (a.empty() || *end != '\0') return fail("not a number: " + a);
    // Tested before the store, so a seventeenth number cannot write past m.
    if (count >= 16) return fail("more than 16 matrix elements");
    m[count++] = v;
  }
  if (count != 16) return fail("the projection needs 16 numbers, got " + std::to_string(count));
  const bool perspective = kind == "persp";
  const orvo::ViewReconstruction r =
      flip < 0 ? orvo::computeViewReconstruction(perspective, m)
               : (perspective ? orvo::computeViewReconstructionPerspective(m, flip == 1)
                              : orvo::computeViewReconstructionOrthographic(m, flip == 1));
  std::printf("recon %.9g %.9g %.9g %.9g\n", r.scaleX, r.scaleY, r.offsetX, r.offsetY);
  return 0;
}

}  // namespace kvtool
