// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool denoise: the denoiser's building blocks. Images are read and written by extension
// (PFM, EXR linear; EXR keeps alpha).
//
// kvtool denoise image COLOR -o OUT [--albedo A] [--normal N] [--depth D] [--strength S] [--clean-features]
//                      [--lightmap] [--cancel]
//   One CPUDenoiseJob run on the calling thread (strength -1 unless given); --cancel sets the
//   cancel flag first. Last line "denoised=WxH filter=RT|RTLightmap done=0|1"; done=0 exits 1
//   and writes nothing. The job's messages go to standard error.
//
// kvtool denoise mix DENOISED NOISY STRENGTH -o OUT
//   mixDenoised of the two images; "mixed=WxH".
//
// kvtool denoise widen rgba16f|r11g11b10 HEX...
//   expandReadbackPixels of each texel (16 hex digits: the halves R, G, B, A in order; or the
//   8-digit packed word); one line "texel R G B A" (%.9g) per texel.
//
// kvtool denoise accumulate FRAME... -o OUT [--features] [--validate]
//   The frames in turn in a frame backing's main colour, each through processFrame of a kind-0
//   frame storage accumulating without denoising; writes the colour accumulation; "frames=N".
//
// kvtool denoise backend [--kind K]... [--validate]
//   The factory asked once per --kind in order, every answer kept: "requested=K kind=K2
//   same=0|1" (same: the object of the previous ask), then "gpuDenoise=0|1".
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/logconsole.h"
#include "cpr/render.h"
#include "denoise/cpudenoisebackend.h"
#include "denoise/cpudenoisebackendframestorage.h"
#include "denoise/cpudenoisejob.h"
#include "denoise/denoisefactory.h"
#include "denoise/denoiseimage.h"
#include "denoise/denoisepixels.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"

namespace kvtool {

namespace {

// Compares whole strings over all the arguments, so position does not matter; an option's value
// spelled like the flag counts too.
bool hasFlag(const Args& p_args, const char* p_flag) {
  for (const std::string& arg : p_args)
    if (arg == p_flag) return true;
  return false;
}

// The arguments after the verb that are neither options nor their values.
std::vector<std::string> positionals(const Args& p_args, const std::vector<std::string>& p_withValue) {
  std::vector<std::string> result;
  for (size_t i = 1; i < p_args.size(); ++i) {
    bool takesValue = false;
    // Checked before the general "--" test below, which would drop the name alone and let its
    // value through as a positional.
    for (const std::string& name : p_withValue) takesValue = takesValue || p_args[i] == name;
    if (takesValue) {
      ++i;
      continue;
    }
    // Two dashes are needed to count as a flag, so a lone "-1" stays positional; runMix relies on
    // this for its STRENGTH.
    if (p_args[i].rfind("--", 0) == 0) continue;
    if (p_args[i] == "-o") {
      ++i;
      continue;
    }
    result.push_back(p_args[i]);
  }
  return result;
}

// r_error is written on failure and left alone otherwise, so callers can pass one string through
// several loads and report the one that failed.
orvo::ImageHandle load(const std::string& p_path, std::string& r_error) {
  std::string error;
  orvo::ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &error);
  if (!orvo::hasLevels(image)) r_error = "cannot read " + p_path + (error.empty() ? "" : ": " + error);
  return image;
}

// Picks the writer by extension: ".exr" goes to the writer that keeps alpha, anything else to the
// converting one. The comparison is case-sensitive, so "a.EXR" takes the converting path.
bool save(const orvo::ImageHandle& p_image, const std::string& p_path, std::string& r_error) {
  // The length test must come first: for a path shorter than four characters size() - 4 wraps
  // round and compare would throw.
  const bool exr = p_path.size() >= 4 && p_path.compare(p_path.size() - 4, 4, ".exr") == 0;
  std::string error;
  const bool saved = exr ? orvo::saveEXRFileWithAlpha(p_image, p_path.c_str(), &error)
                         : orvo::saveImageFileConverted(p_image, p_path.c_str(), &error);
  if (!saved) r_error = error.empty() ? "cannot write " + p_path : error;
  return saved;
}

// Dereferences the handle, so the image must not be null.
std::string sizeText(const orvo::ImageHandle& p_image) {
  return std::to_string(p_image->width()) + "x" + std::to_string(p_image->height());
}

// Checks and loads all inputs before the device is made, so the early returns have no device to
// release. The exit code is 0 when the job succeeded and its image was saved.
int runImage(const Args& p_args) {
  const std::vector<std::string> rest = positionals(p_args, {"--albedo", "--normal", "--depth", "--strength"});
  std::string out;
  if (rest.size() != 1 || !option(p_args, "-o", out)) return fail("denoise image: expected COLOR -o OUT");
  kvtool::logToStandardError();
  std::string error, text;
  orvo::ImageHandle color = load(rest[0], error);
  if (!color) return fail("denoise image: " + error);
  orvo::ImageHandle albedo, normal, depth;
  // Each guide image is optional: without the option the handle stays null and is passed to the
  // job like that, but a path that was given and fails to load ends the run.
  if (option(p_args, "--albedo", text) && !(albedo = load(text, error))) return fail("denoise image: " + error);
  if (option(p_args, "--normal", text) && !(normal = load(text, error))) return fail("denoise image: " + error);
  if (option(p_args, "--depth", text) && !(depth = load(text, error))) return fail("denoise image: " + error);
  double strength = -1.0;
  // Written as a negated acceptance test so that NaN, for which each comparison is false, is
  // refused as well. -1 is the one value allowed outside 0..1.
  if (option(p_args, "--strength", text) && (!parseDouble(text, strength) || !(strength == -1.0 || (strength >= 0.0 && strength <= 1.0))))
    return fail("denoise image: --strength must be -1 or within 0..1");
  const bool lightmap = hasFlag(p_args, "--lightmap");

  OIDNDevice device = oidnNewDevice(OIDN_DEVICE_TYPE_CPU);
  oidnCommitDevice(device);
  bool done = false;
  orvo::ImageHandle result;
  {
    orvo::CPUDenoiseJob job(device);
    job.inputImage = color;
    job.albedoImage = albedo;
    job.normalImage = normal;
    job.depthImage = depth;
    job.cleanFeatures = hasFlag(p_args, "--clean-features");
    job.lightmap = lightmap;
    job.strength = float(strength);
    // The flag has to be set before run(), since run() works on this same thread and nothing could
    // set it in between.
    if (hasFlag(p_args, "--cancel")) job.cancel();
    job.run();
    done = job.succeeded();
    result = job.outputImage;
  }
  oidnReleaseDevice(device);
  // Saving comes before the summary line, so a failed write prints no "denoised=" line. A job that
  // did not succeed skips the save and still gets its line with done=0.
  if (done && !save(result, out, error)) return fail("denoise image: " + error);
  // The size is taken from the input colour, which is loaded on both outcomes, whereas result is
  // used just when done is set.
  std::printf("denoised=%s filter=%s done=%d\n", sizeText(color).c_str(), lightmap ? "RTLightmap" : "RT", done ? 1 : 0);
  return done ? 0 : 1;
}

// Loads both images and insists on equal sizes before converting them for mixDenoised. STRENGTH
// follows the same range rule as --strength of the image verb.
int runMix(const Args& p_args) {
  const std::vector<std::string> rest = positionals(p_args, {});
  std::string out;
  if (rest.size() != 3 || !option(p_args, "-o", out)) return fail("denoise mix: expected DENOISED NOISY STRENGTH -o OUT");
  kvtool::logToStandardError();
  double strength = 0.0;
  if (!parseDouble(rest[2], strength) || !(strength == -1.0 || (strength >= 0.0 && strength <= 1.0)))
    return fail("denoise mix: STRENGTH must be -1 or within 0..1");
  std::string error;
  orvo::ImageHandle denoisedImage = load(rest[0], error), noisyImage;
  // The second load is skipped when the first fails, so error still names the first file.
  if (!denoisedImage || !(noisyImage = load(rest[1], error))) return fail("denoise mix: " + error);
  if (denoisedImage->width() != noisyImage->width() || denoisedImage->height() != noisyImage->height())
    return fail("denoise mix: image sizes differ (" + sizeText(denoisedImage) + ", " + sizeText(noisyImage) + ")");
  orvo::SmartReference<orvo::DenoiseImage> denoised = orvo::DenoiseImage::fromImage(denoisedImage, false);
  orvo::SmartReference<orvo::DenoiseImage> noisy = orvo::DenoiseImage::fromImage(noisyImage, true);
  if (!denoised || !noisy) return fail("denoise mix: the images cannot be read as RGBA 32-bit float");
  orvo::ImageHandle mixed = orvo::mixDenoised(*denoised, *noisy, float(strength));
  if (!mixed) return fail("denoise mix: out of memory");
  if (!save(mixed, out, error)) return fail("denoise mix: " + error);
  std::printf("mixed=%s\n", sizeText(mixed).c_str());
  return 0;
}

// Accepts exactly p_digits digits in either case, with an optional 0x prefix that is not counted.
// With p_digits 8, "0x3c" is refused because two digits remain. r_value may hold a partial number
// after a false return. Taken by value because the prefix is cut off the copy.
bool parseHex(std::string p_text, size_t p_digits, uint64_t& r_value) {
  if (p_text.rfind("0x", 0) == 0 || p_text.rfind("0X", 0) == 0) p_text = p_text.substr(2);
  if (p_text.size() != p_digits) return false;
  r_value = 0;
  for (char c : p_text) {
    const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    // Each digit shifts the earlier ones up four bits: "3c" gives 3, then 3 * 16 + 12 = 60.
    // Sixteen digits, the most asked for here, fill the 64 bits exactly.
    r_value = (r_value << 4) | uint64_t(digit);
  }
  return true;
}

// Handles one texel at a time, so lines for earlier texels are already printed when a later
// argument turns out to be malformed.
int runWiden(const Args& p_args) {
  if (p_args.size() < 3) return fail("denoise widen: expected rgba16f|r11g11b10 HEX...");
  const bool half = p_args[1] == "rgba16f";
  if (!half && p_args[1] != "r11g11b10") return fail("denoise widen: the format must be rgba16f or r11g11b10");
  for (size_t i = 2; i < p_args.size(); ++i) {
    uint64_t value = 0;
    if (!parseHex(p_args[i], half ? 16 : 8, value))
      return fail("denoise widen: '" + p_args[i] + "' is not " + (half ? "16" : "8") + " hex digits");
    // Sized for the result, four 32-bit floats, not for the 8 or 4 bytes put in: the expansion is
    // done in place.
    unsigned char texel[16] = {};
    if (half) {
      for (int k = 0; k < 4; ++k) {
        // The leftmost four digits are R. For 3c00000000003c00, k = 0 shifts by 48 and gets 3c00,
        // k = 3 shifts by 0 and gets 3c00, and the two between are 0; as half floats that is 1, 0,
        // 0, 1.
        const uint16_t h = uint16_t(value >> (48 - 16 * k));
        std::memcpy(texel + 2 * k, &h, 2);
      }
    } else {
      const uint32_t packed = uint32_t(value);
      std::memcpy(texel, &packed, 4);
    }
    orvo::expandReadbackPixels(texel, 1, half ? cpr::RGBA_FLOAT16 : cpr::R11G11B10_FLOAT);
    float rgba[4];
    // Copied out because reading the byte array through a float pointer would break the aliasing
    // rules. Nine significant digits are enough to tell any two floats apart.
    std::memcpy(rgba, texel, 16);
    std::printf("texel %.9g %.9g %.9g %.9g\n", double(rgba[0]), double(rgba[1]), double(rgba[2]), double(rgba[3]));
  }
  return 0;
}

// Reads and checks all frames before opening the GPU session. The accumulation is copied to
// ordinary memory inside the session and saved after it has closed.
int runAccumulate(const Args& p_args) {
  const std::vector<std::string> frames = positionals(p_args, {});
  std::string out;
  if (frames.empty() || !option(p_args, "-o", out)) return fail("denoise accumulate: expected FRAME... -o OUT");
  std::string error;
  std::vector<orvo::ImageHandle> images;
  for (const std::string& path : frames) {
    orvo::ImageHandle image = load(path, error);
    if (!image) return fail("denoise accumulate: " + error);
    if (!images.empty() && (image->width() != images[0]->width() || image->height() != images[0]->height()))
      return fail("denoise accumulate: image sizes differ (" + sizeText(images[0]) + ", " + sizeText(image) + ")");
    // One common format for all frames, whatever the files held; the readback image below is
    // created from the first one's description and so has it too.
    images.push_back(orvo::convertImageFormat(image, cpr::RGBA_FLOAT32));
  }
  const bool features = hasFlag(p_args, "--features");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("denoise accumulate: no GPU device");
  int result = 0;
  orvo::ImageHandle accumulated;
  {
    std::shared_ptr<orvo::DenoiseBackend> backend = orvo::createDenoiseBackend(0);
    orvo::FrameBacking backing;
    orvo::FrameBackingDesc desc;
    desc.compactColor = false;
    desc.featureBuffers = features;
    const uint32_t w = images[0]->width(), h = images[0]->height();
    orvo::SceneRenderOptions options;
    options.accumulationCount = uint32_t(images.size());
    options.width = w;
    options.height = h;
    orvo::SceneRenderContext context(options);
    context.accumulate = true;
    context.denoise = false;
    context.featureOutput = features;
    context.frameBacking = &backing;
    orvo::SmartReference<orvo::DenoiseBackendFrameStorage> storage;
    // Evaluated left to right: the backing is allocated only if there is a backend, and mainOutput
    // is looked at only after a successful allocation.
    if (!backend || !backing.allocate(w, h, desc) || !backing.mainOutput.valid()) {
      result = fail("denoise accumulate: the frame backing cannot be made");
    } else if (!(storage = backend->createFrameStorage(backing, context)) || !storage->colorTexture()) {
      result = fail("denoise accumulate: out of memory for the frame storage");
    } else {
      // Must precede the loop, so that the first frame starts a new accumulation.
      backend->resetAccumulation(*storage);
      for (size_t i = 0; i < images.size() && result == 0; ++i) {
        if (!orvo::uploadImageToTexture(backing.mainColor, images[i])) {
          result = fail("denoise accumulate: the frame cannot be written into the main colour");
          break;
        }
        // Numbers the frames from 0 and must be set before processFrame, which receives the
        // context. The same backing and storage serve all frames, so each upload replaces the
        // previous colour.
        context.sampleIndex = int32_t(i);
        if (!backend->processFrame(*storage, context)) result = fail("denoise accumulate: processFrame failed");
      }
      if (result == 0) {
        accumulated = orvo::createImage(images[0]->desc());
        // An unchecked downcast to reach colorOutput; it depends on the backend having been
        // requested as kind 0 above.
        auto& cpuStorage = static_cast<orvo::CPUDenoiseBackendFrameStorage&>(*storage);
        cpr::Render::setOutput(&cpuStorage.colorOutput);
        const cpr::Rect rect{0, 0, int32_t(w), int32_t(h)};
        // The image is tested first because level(0, 0) supplies the destination pointer.
        if (!orvo::hasLevels(accumulated) ||
            !cpr::Render::copyOutputToMemory(accumulated->level(0, 0).data, rect, 0))
          result = fail("denoise accumulate: the accumulation cannot be read back");
        else
          orvo::flipImageVertical(accumulated);  // read back bottom-up, uploaded top-down
        // Unbinds the output on success and failure alike, before the storage that owns it is
        // destroyed at the end of the scope.
        cpr::Render::setOutput(nullptr);
      }
    }
  }
  // Closed before result is looked at, so the session is also ended after a failed frame, and a
  // validation report decides the outcome.
  if (!session.close()) return fail("denoise accumulate: the validation layer reported problems");
  if (result != 0) return result;
  if (!save(accumulated, out, error)) return fail("denoise accumulate: " + error);
  std::printf("frames=%zu\n", images.size());
  return 0;
}

// Collects the kinds in a loop of its own because --kind may be repeated and the order counts. All
// are checked before the session opens; with none given, just the gpuDenoise line is printed.
int runBackend(const Args& p_args) {
  std::vector<long long> kinds;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] != "--kind") continue;
    long long kind = 0;
    if (i + 1 >= p_args.size() || !parseInt(p_args[i + 1], kind) || (kind != 0 && kind != 1))
      return fail("denoise backend: --kind must be 0 or 1");
    kinds.push_back(kind);
    ++i;
  }
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("denoise backend: no GPU device");
  orvo::setLogConsoleLevel(orvo::LOG_INFO);
  int result = 0;
  {
    // Keeping the answers holds each object alive, so a new backend cannot land at a freed one's
    // address and be taken for the same. The scope drops them before the session closes.
    std::vector<std::shared_ptr<orvo::DenoiseBackend>> answers;
    for (long long kind : kinds) {
      std::shared_ptr<orvo::DenoiseBackend> backend = orvo::createDenoiseBackend(int32_t(kind));
      if (!backend) {
        result = fail("denoise backend: no backend could be made");
        break;
      }
      // Compares with the immediately preceding answer, so the first line has same=0. For kinds 0,
      // 1, 0 the third is compared with the second, not with the first.
      const bool same = !answers.empty() && answers.back() == backend;
      std::printf("requested=%lld kind=%d same=%d\n", kind, backend->kind(), same ? 1 : 0);
      answers.push_back(backend);
    }
    if (result == 0) std::printf("gpuDenoise=%d\n", orvo::isGPUDenoiseSupported() ? 1 : 0);
  }
  if (!session.close()) return fail("denoise backend: the validation layer reported problems");
  return result;
}

// Passes the arguments on with the verb still at index 0; the handlers count from 1 for that
// reason.
int run(const Args& p_args) {
  if (p_args.empty()) return fail("denoise: expected a verb");
  const std::string& verb = p_args[0];
  if (verb == "image") return runImage(p_args);
  if (verb == "mix") return runMix(p_args);
  if (verb == "widen") return runWiden(p_args);
  if (verb == "accumulate") return runAccumulate(p_args);
  if (verb == "backend") return runBackend(p_args);
  return fail("denoise: unknown verb '" + verb + "'");
}

}  // namespace

// The usage text has an entry for each verb that run dispatches; a new verb needs both.
KVTOOL_AREA("denoise",
            "denoise image COLOR -o OUT [--albedo A] [--normal N] [--depth D] [--strength S] [--clean-features] [--lightmap] "
            "[--cancel]\n"
            "denoise mix DENOISED NOISY STRENGTH -o OUT\n"
            "denoise widen rgba16f|r11g11b10 HEX...\n"
            "denoise accumulate FRAME... -o OUT [--features] [--validate]\n"
            "denoise backend [--kind K]... [--validate]",
            run);

}  // namespace kvtool
