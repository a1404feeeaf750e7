// kvtool render: the raster renderer's settings records.
//   render effect FILE [--lut|--lut-float|--grain-lut|--derived] [--validate]
//     Reads FILE as a post effect's text form (an empty file gives the defaults). Prints the
//     text form exactly as written (CRLF lines); or the 256 entries of the curves' lookup image
//     as "I B G R A" bytes (--lut), as "I R G B A" floats (--lut-float), the grain response's
//     as bytes (--grain-lut); or the derived values "highlights=F shadows=F midtones=F
//     grain=PATH|none" (--derived: the grain texture's path when it loads).
//   render camera [--set NAME=V]... [--jitter X,Y] [--depth-bias B]
//     Default render options, then each --set by field name (kvtool_renderoptions.h), whose
//     camera view is pushed as the projection and view: "projection M" and "view M", 16
//     numbers in storage order.
//   render context: see kvtool_rendercontext.cpp.
//   render frustum M (16 numbers in cpr::Mat order)
//     "plane NAME a b c d" for left, right, bottom, top, near, far; then "corner K x y z w" for
//     the eight corners, or "corners=none" when three planes do not meet in one point.
//   render sh CUBE [--clamp X] [--convolve] [--scale-bands A,B,C] [--premultiply R,G,B,A]
//     Projects the cube image file (mip 0) onto spherical harmonics: "sh K R G B A" for the
//     nine coefficients, then with --clamp the clamped projection ("clamped K ...") and with
//     --premultiply the basis-premultiplied copy ("premultiplied K ..."); --convolve and
//     --scale-bands apply to both records in that order. Last "valid=1", or exit 1 when the
//     image is not a cube of square faces.
//   render backing [--lightweight] STEP... [--validate] (kvtool_renderbacking.cpp)
//     The steps on one frame backing: alloc:WxH[:FIELD=V,...], shadows:SIZE:LAYERS,
//     release-shadows, depth-copy, list.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvtool.h"
#include "kvtool_cameramatrices.h"
#include "kvtool_gpusession.h"
#include "kvtool_renderverbs.h"
#include "image/sphericalharmonics.h"
#include "imagefile/imagefile.h"
#include "render/cameraview.h"
#include "render/frustum.h"
#include "render/posteffect.h"
#include "render/scenerenderoptions.h"
#include "kvtool_renderoptions.h"

namespace kvtool {

// render context SCENE ... (kvtool_rendercontext.cpp).
int runRenderContext(const Args& p_args);
// render scene SCENE -o OUT ... (kvtool_renderscene.cpp).
int runRenderScene(const Args& p_args);
// render view-recon persp|ortho P0..P15 [--flip 0|1] (kvtool_renderviewrecon.cpp).
int runRenderViewRecon(const Args& p_args);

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

// Comma-separated floats, exactly p_count of them.
bool floatList(const std::string& p_text, size_t p_count, float* r_values) {
  size_t at = 0;
  for (size_t i = 0; i < p_count; ++i) {
    const size_t comma = p_text.find(',', at);
    const bool last = i + 1 == p_count;
    if (last != (comma == std::string::npos)) return false;
    double value = 0.0;
    if (!parseDouble(p_text.substr(at, last ? std::string::npos : comma - at), value)) return false;
    r_values[i] = float(value);
    at = comma + 1;
  }
  return true;
}

void printCoefficients(const char* p_label, const float (&p_values)[9][4]) {
  for (int k = 0; k < 9; ++k)
    std::printf("%s %d %s %s %s %s\n", p_label, k, num(p_values[k][0]).c_str(), num(p_values[k][1]).c_str(),
                num(p_values[k][2]).c_str(), num(p_values[k][3]).c_str());
}

int runSH(const Args& p_args) {
  std::string file;
  float clamp = 0.0f, bands[3] = {1, 1, 1}, premultiply[4] = {1, 1, 1, 1};
  bool convolve = false, scaleBands = false, hasClamp = false, hasPremultiply = false;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const std::string next = i + 1 < p_args.size() ? p_args[i + 1] : std::string();
    if (a == "--validate") continue;
    if (a == "--convolve") {
      convolve = true;
    } else if (a == "--clamp") {
      double value = 0.0;
      if (!parseDouble(next, value)) return fail("--clamp takes a number");
      clamp = float(value);
      hasClamp = true;
      ++i;
    } else if (a == "--scale-bands") {
      if (!floatList(next, 3, bands)) return fail("--scale-bands takes A,B,C");
      scaleBands = true;
      ++i;
    } else if (a == "--premultiply") {
      if (!floatList(next, 4, premultiply)) return fail("--premultiply takes R,G,B,A");
      hasPremultiply = true;
      ++i;
    } else if (file.empty() && a.compare(0, 2, "--") != 0) {
      file = a;
    } else {
      return fail("unknown render sh argument " + a);
    }
  }
  if (file.empty())
    return fail("usage: render sh CUBE [--clamp X] [--convolve] [--scale-bands A,B,C] [--premultiply R,G,B,A]");
  std::string error;
  orvo::ImageHandle image = orvo::loadImageFile(file.c_str(), true, &error);
  if (!orvo::hasLevels(image)) return fail("cannot read " + file + (error.empty() ? "" : ": " + error));
  orvo::SphericalHarmonics radiance, clamped;
  if (!orvo::SphericalHarmonics::projectCubeImage(std::move(image), radiance, hasClamp ? &clamped : nullptr, clamp))
    return fail(file + " is not a cube image with square faces");
  for (orvo::SphericalHarmonics* record : {&radiance, &clamped}) {
    if (convolve) record->convolveCosine();
    if (scaleBands) record->scaleBands(bands[0], bands[1], bands[2]);
  }
  printCoefficients("sh", radiance.coefficients);
  if (hasClamp) printCoefficients("clamped", clamped.coefficients);
  if (hasPremultiply) {
    radiance.premultiplyBasis(premultiply[0], premultiply[1], premultiply[2], premultiply[3]);
    printCoefficients("premultiplied", radiance.premultiplied);
  }
  std::printf("valid=%d\n", radiance.valid);
  return 0;
}

int runFrustum(const Args& p_args) {
  std::vector<std::string> numbers;
  for (size_t i = 1; i < p_args.size(); ++i)
    if (p_args[i] != "--validate") numbers.push_back(p_args[i]);
  if (numbers.size() != 16) return fail("usage: render frustum M (16 numbers)");
  orvo::matrix m;
  for (int i = 0; i < 16; ++i) {
    double value = 0.0;
    if (!parseDouble(numbers[size_t(i)], value)) return fail("not a number: " + numbers[size_t(i)]);
    m.m[i] = float(value);
  }
  const orvo::Frustum frustum(&m);
  static const char* const names[6] = {"left", "right", "bottom", "top", "near", "far"};
  for (int p = 0; p < 6; ++p)
    std::printf("plane %s %s %s %s %s\n", names[p], num(frustum.planes[p][0]).c_str(), num(frustum.planes[p][1]).c_str(),
                num(frustum.planes[p][2]).c_str(), num(frustum.planes[p][3]).c_str());
  float corners[8][4];
  if (!frustum.corners(corners)) {
    std::printf("corners=none\n");
    return 0;
  }
  for (int k = 0; k < 8; ++k)
    std::printf("corner %d %s %s %s %s\n", k, num(corners[k][0]).c_str(), num(corners[k][1]).c_str(),
                num(corners[k][2]).c_str(), num(corners[k][3]).c_str());
  return 0;
}

int runCamera(const Args& p_args) {
  orvo::SceneRenderOptions view;
  std::string error;
  float jitter[2] = {0, 0}, depthBias = 0.0f;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const std::string next = i + 1 < p_args.size() ? p_args[i + 1] : std::string();
    if (a == "--validate") continue;
    if (a == "--set") {
      if (!setRenderOption(view, next, error)) return fail(error);
    } else if (a == "--jitter") {
      if (!floatList(next, 2, jitter)) return fail("--jitter takes X,Y");
    } else if (a == "--depth-bias") {
      double value = 0.0;
      if (!parseDouble(next, value)) return fail("--depth-bias takes a number");
      depthBias = float(value);
    } else {
      return fail("unknown render camera argument " + a);
    }
    ++i;
  }
  view.pushProjection(depthBias, jitter[0], jitter[1]);
  view.pushView();
  printAndPopCameraMatrices();
  return 0;
}

int runRender(const Args& p_args) {
  const std::string usage = "usage: kvtool render VERB [args...]; kvtool render --help lists the verbs";
  if (p_args.empty()) return fail(usage);
  if (p_args[0] == "permutation") return runRenderPermutation(p_args);
  if (p_args[0] == "scene") return runRenderScene(p_args);
  if (p_args[0] == "effect") return runEffect(p_args);
  if (p_args[0] == "post") return runRenderPost(p_args);
  if (p_args[0] == "sh") return runSH(p_args);
  if (p_args[0] == "context") return runRenderContext(p_args);
  if (p_args[0] == "frustum") return runFrustum(p_args);
  if (p_args[0] == "camera") return runCamera(p_args);
  if (p_args[0] == "backing") return runRenderBacking(p_args);
  if (p_args[0] == "upscaler") return runRenderUpscaler(p_args);
  if (p_args[0] == "lens") return runRenderLens(p_args);
  if (p_args[0] == "overlay") return runRenderOverlay(p_args);
  if (p_args[0] == "view-recon") return runRenderViewRecon(p_args);
  if (p_args[0] == "jitter") return runRenderJitter(p_args);
  if (p_args[0] == "final" || p_args[0] == "sequence" || p_args[0] == "settings" || p_args[0] == "object" ||
      p_args[0] == "outpath")
    return runRenderFinal(p_args);
  return fail(usage);
}

}  // namespace

KVTOOL_AREA("render",
            "render effect FILE [--lut|--lut-float|--grain-lut|--derived] [--validate]\n"
            "render scene SCENE -o OUT [--size WxH] [--set NAME=V]... [--look-at EX,EY,EZ,TX,TY,TZ] "
            "[--material NAME=FILE]... [--frames N] [--ui] [--final] [--profile] [--print-jitter] [--print-desc] [--trace] [--threads N] [--print-lens] [--timed] [--validate]\n"
            "render camera [--set NAME=V]... [--jitter X,Y] [--depth-bias B]\n"
            "render context SCENE [--set NAME=V]... [--material NAME=FILE]... [--draw PASS] [--validate]\n"
            "render frustum M (16 numbers)\n"
            "render post IN -o OUT [--preset FILE] [--set KEY=V[,V...]]... [--change K:KEY=V[,V...]]... "
            "[--region RX,RY] [--dither] [--force-alpha] [--frames N] [--print-config] [--print-grain] [--validate]\n"
            "render sh CUBE [--clamp X] [--convolve] [--scale-bands A,B,C] [--premultiply R,G,B,A]\n"
            "render backing [--lightweight] STEP... (alloc:WxH[:FIELD=V,...], shadows:SIZE:LAYERS, release-shadows, "
            "depth-copy, list) [--validate]\n"
            "render permutation SCENE [--set NAME=V]... [--kind lighting-rt|prepass-rt|lighting] [--indirect] "
            "[--desc FIELD=V]... [--material NAME=FILE]... [--validate]\n"
            "render upscaler [--vendor ID]\n"
            "render lens\n"
            "render overlay SCRIPT -o OUT.png [--size WxH] [--scale S] [--clear R,G,B,A] "
            "[--scene SCENE [--material NAME=FILE]...] [--look-at EX,EY,EZ,TX,TY,TZ] [--set NAME=V]... [--validate]\n"
            "render final SCENE -o PATH [--format CODE] [--size WxH] [--samples N] [--alpha] [--tile T] [--oom-above EDGE] "
            "[--look-at ...] [--set NAME=V]... [--threads N]\n"
            "render sequence SCENE -o PATH --range F0-F1 [--fps R] [--format CODE] [--size WxH] [--samples N] [--alpha] "
            "[--tile T] [--look-at ...] [--set NAME=V]...\n"
            "render settings write OUT [--out F=V]... [--videos] [--set NAME=V]... [--cameras UID:0|1,...] "
            "[--passes CODE:0|1,...] | render settings read IN\n"
            "render object SCENE --images|--videos|--still MODE [--path P] [--open-when-done] [--cameras NAME[:0|1],...] "
            "[--passes CODE[:0|1],...] [--out F=V]... [--range F0-F1] [--fps R] [--cancel-first]\n"
            "render outpath SCENE [--out F=V]... [--videos] [--pass CODE] [--camera NAME] [--keep-last] [--frame-numbered] "
            "[--cameras N] [--passes N]\n"
            "render view-recon persp|ortho P0..P15 [--flip 0|1]\n"
            "render jitter U... | render jitter --table",
            runRender);

}  // namespace kvtool
