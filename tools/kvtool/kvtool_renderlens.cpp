// kvtool render lens: the lens flare's lens as the GPU gets it. One line per surface record
// ("interface I z=Z centre=C front=N behind=N radius=R aperture=A coating=W flat=F", z the
// surface's vertex, C the z of its centre of curvature, W the coating value of the record;
// numbers in the shortest form that reads back as the same float),
// one per bounce pair ("bounce I 0xHEX"), the drawn ghosts ("ghosts P,..."), and last
// "bounces=352".
#include <charconv>
#include <cstdio>
#include <string>

#include "kvtool_renderverbs.h"
#include "renderer/lensflarerenderer.h"

namespace kvtool {

namespace {

// The shortest text that reads back as the same float.
std::string shortest(float p_value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof(text), p_value);
  return std::string(text, result.ptr);
}

}  // namespace

int runRenderLens(const Args& p_args) {
  if (p_args.size() != 1) return fail("usage: render lens");
  orvo::LensInterface interfaces[orvo::kLensSurfaceCount];
  orvo::buildLensInterfaces(interfaces);
  for (uint32_t i = 0; i < orvo::kLensSurfaceCount; ++i) {
    const orvo::LensInterface& s = interfaces[i];
    std::printf("interface %u z=%s centre=%s front=%s behind=%s radius=%s aperture=%s coating=%s flat=%u\n", i,
                shortest(orvo::lensSurfaceZ(i)).c_str(), shortest(s.center[2]).c_str(), shortest(s.indexFront).c_str(),
                shortest(s.indexBehind).c_str(), shortest(s.radius).c_str(), shortest(s.semiAperture).c_str(),
                shortest(s.coating).c_str(), unsigned(s.flat));
  }
  uint32_t bounces[orvo::kLensBounceCount];
  orvo::buildLensBounces(bounces);
  for (uint32_t i = 0; i < orvo::kLensBounceCount; ++i) std::printf("bounce %u 0x%08X\n", i, bounces[i]);
  std::string ghosts;
  for (uint32_t position : orvo::lensGhostBounces()) {
    if (!ghosts.empty()) ghosts += ',';
    ghosts += std::to_string(position);
  }
  std::printf("ghosts %s\n", ghosts.c_str());
  std::printf("bounces=%u\n", orvo::kLensBounceCount);
  return 0;
}

}  // namespace kvtool
