// kvtool render jitter U... | render jitter --table: the renderer's sub-pixel jitter filter.
// Per value "jitter u=U offset=O" (the value as the float the filter gets, and its offset in
// pixels), last "jitter values=N"; with --table every entry of the cumulative table as
// "table i=I cdf=C", last "jitter table=2048". Numbers are printed with %.9g, which reads back
// as the same float.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kvtool_renderverbs.h"
#include "renderer/blackmanharrisfilter.h"

namespace kvtool {

int runRenderJitter(const Args& p_args) {
  const std::string usage = "usage: render jitter U... (each 0 <= U < 1) | render jitter --table";
  if (p_args.size() < 2) return fail(usage);
  if (p_args[1] == "--table") {
    if (p_args.size() != 2) return fail(usage);
    for (size_t i = 0; i < orvo::kBlackmanHarrisCdfSize; ++i)
      std::printf("table i=%zu cdf=%.9g\n", i, double(orvo::kBlackmanHarrisCdfTable[i]));
    std::printf("jitter table=%zu\n", orvo::kBlackmanHarrisCdfSize);
    return 0;
  }
  // Every value is checked before anything is printed, so a bad one gives no partial output.
  std::vector<float> values;
  for (size_t i = 1; i < p_args.size(); ++i) {
    double value = 0.0;
    if (!parseDouble(p_args[i], value) || !std::isfinite(value))
      return fail("render jitter: '" + p_args[i] + "' is not a number");
    const float u = float(value);
    if (!(u >= 0.0f && u < 1.0f)) return fail("render jitter: " + p_args[i] + " lies outside [0, 1)");
    values.push_back(u);
  }
  for (const float u : values)
    std::printf("jitter u=%.9g offset=%.9g\n", double(u), double(orvo::sampleBlackmanHarrisOffset(u)));
  std::printf("jitter values=%zu\n", values.size());
  return 0;
}

}  // namespace kvtool
