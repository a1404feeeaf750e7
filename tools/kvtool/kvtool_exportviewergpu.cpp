// kvtool export: the web-viewer package's sky samples and extra-map atlas.
//   export sky-rands N            rand I X Y Z W per vector ("%.9g"), N from 1 to 65536
//   export atlas W SIZE...        SIZE as WxH per extra map (sides and W 1 to 4096, at most 16 maps
//                                 of 64M texels together):
//     cell I scaleBias=SU,SV,BU,BV per map, last atlas=WxH pad=P
#include <cstdio>
#include <string>
#include <vector>

#include "cpr/pixelformat.h"
#include "export/viewerexport.h"
#include "export/viewertextures.h"
#include "kvtool.h"

namespace kvtool {

namespace {

int runSkyRands(const Args& p_args) {
  long long count = 0;
  if (p_args.size() != 2 || !parseInt(p_args[1], count) || count < 1 || count > 65536)
    return fail("usage: export sky-rands N (N from 1 to 65536)");
  const std::vector<float> rands = orvo::ViewerExport::skyImportanceRands(uint32_t(count));
  for (long long i = 0; i < count; ++i)
    std::printf("rand %lld %.9g %.9g %.9g %.9g\n", i, rands[i * 4], rands[i * 4 + 1], rands[i * 4 + 2], rands[i * 4 + 3]);
  return 0;
}

bool parseSize(const std::string& p_text, uint32_t& r_width, uint32_t& r_height) {
  const size_t x = p_text.find('x');
  long long w = 0, h = 0;
  if (x == std::string::npos || !parseInt(p_text.substr(0, x), w) || !parseInt(p_text.substr(x + 1), h)) return false;
  if (w < 1 || h < 1 || w > 4096 || h > 4096) return false;
  r_width = uint32_t(w);
  r_height = uint32_t(h);
  return true;
}

int runAtlas(const Args& p_args) {
  const char* usage = "usage: export atlas W WxH... (W and sides 1 to 4096, at most 16 maps of 64M texels together)";
  long long width = 0;
  if (p_args.size() < 3 || p_args.size() > 18 || !parseInt(p_args[1], width) || width < 1 || width > 4096)
    return fail(usage);
  uint64_t texels = 0;
  std::vector<orvo::ViewerExtraMap> maps(p_args.size() - 2);
  for (size_t i = 0; i < maps.size(); ++i) {
    uint32_t w = 0, h = 0;
    if (!parseSize(p_args[i + 2], w, h)) return fail(usage);
    texels += uint64_t(w) * h;
    if (texels > (uint64_t(1) << 26)) return fail(usage);
    orvo::ImageDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = cpr::BGRA8;
    maps[i].image = orvo::createImage(desc);
    if (!orvo::hasLevels(maps[i].image)) return fail("export atlas: cannot allocate a " + p_args[i + 2] + " map");
  }
  uint32_t pad = 0;
  orvo::ImageHandle atlas = orvo::ViewerExport::packExtrasAtlas(maps, uint32_t(width), &pad);
  if (!atlas) return fail("export atlas: the atlas cannot be made at width " + p_args[1]);
  for (size_t i = 0; i < maps.size(); ++i)
    std::printf("cell %zu scaleBias=%.9g,%.9g,%.9g,%.9g\n", i, maps[i].scaleBias[0], maps[i].scaleBias[1],
                maps[i].scaleBias[2], maps[i].scaleBias[3]);
  std::printf("atlas=%ux%u pad=%u\n", atlas->desc().width, atlas->desc().height, pad);
  return 0;
}

}  // namespace

int runExportViewerGpuVerb(const Args& p_args) {
  if (p_args[0] == "sky-rands") return runSkyRands(p_args);
  return runAtlas(p_args);
}

}  // namespace kvtool
