// kvtool render: the raster renderer's settings records.
//   render effect FILE [--lut|--lut-float|--grain-lut|--derived] [--validate]
//     Reads FILE as a post effect's text form (an empty file gives the defaults). Prints the
//     text form exactly as written (CRLF lines); or the 256 entries of the curves' lookup image
//     as "I B G R A" bytes (--lut), as "I R G B A" floats (--lut-float), the grain response's
//     as bytes (--grain-lut); or the derived values "highlights=F shadows=F midtones=F
//     grain=PATH|none" (--derived: the grain texture's path when it loads).
#include <cstdio>
#include <cstring>
#include <string>

#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "render/posteffect.h"

namespace kvtool {

namespace {

std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

void printLUT(const orvo::ColorCurveSet& p_curves, bool p_float) {
  orvo::ImageHandle image = p_curves.buildLUTImage(p_float);
  if (!orvo::hasLevels(image)) return;
  const uint8_t* data = image->level(0, 0).data;
  for (uint32_t i = 0; i < 256; ++i) {
    if (p_float) {
      float texel[4];
      std::memcpy(texel, data + 16 * i, sizeof(texel));
      std::printf("%u %s %s %s %s\n", i, num(texel[0]).c_str(), num(texel[1]).c_str(), num(texel[2]).c_str(),
                  num(texel[3]).c_str());
    } else {
      const uint8_t* texel = data + 4 * i;
      std::printf("%u %u %u %u %u\n", i, texel[0], texel[1], texel[2], texel[3]);
    }
  }
}

int runEffect(const Args& p_args) {
  std::string file, mode;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--validate") continue;
    if (a == "--lut" || a == "--lut-float" || a == "--grain-lut" || a == "--derived") {
      if (!mode.empty()) return fail("render effect takes one of --lut, --lut-float, --grain-lut, --derived");
      mode = a;
    } else if (file.empty() && a.compare(0, 2, "--") != 0) {
      file = a;
    } else {
      return fail("unknown render effect argument " + a);
    }
  }
  if (file.empty()) return fail("usage: render effect FILE [--lut|--lut-float|--grain-lut|--derived] [--validate]");
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::PostEffect effect;
    if (!orvo::Stringable::readFromFile(effect, file.c_str())) {
      result = fail("cannot read " + file);
    } else if (mode.empty()) {
      std::string text;
      effect.toString(text);
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (mode == "--lut" || mode == "--lut-float") {
      printLUT(effect.colorCurves, mode == "--lut-float");
    } else if (mode == "--grain-lut") {
      printLUT(effect.filmGrainCurves, false);
    } else {
      orvo::SmartReference<orvo::TextureResource> grain = effect.getGrainTexture();
      std::printf("highlights=%s shadows=%s midtones=%s grain=%s\n", num(effect.highlightsFactor()).c_str(),
                  num(effect.shadowsFactor()).c_str(), num(effect.midtonesFactor()).c_str(),
                  grain && grain->name() ? grain->name() : "none");
    }
    std::fflush(stdout);
    orvo::releaseAllResources();
  }
  if (!gpu.close()) result = 1;
  return result;
}

int runRender(const Args& p_args) {
  const std::string usage = "usage: render effect FILE [--lut|--lut-float|--grain-lut|--derived] [--validate]";
  if (p_args.empty()) return fail(usage);
  if (p_args[0] == "effect") return runEffect(p_args);
  return fail(usage);
}

}  // namespace

KVTOOL_AREA("render", "render effect FILE [--lut|--lut-float|--grain-lut|--derived] [--validate]", runRender);

}  // namespace kvtool
