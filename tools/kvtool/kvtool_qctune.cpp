// kvtool qc compare | calibrate | tune: the measuring tools and the tuning operations of the
// live (Quantum) compositor.
//   qc compare A B [--mask M] [--level L] [--heat OUT.png] [--format N] [--gpu]
//       A and B (image files) become render-target textures in the files' pixel format (or
//       format N) and are compared on the CPU, or with --gpu by the GPU histogram (levels from
//       L, else A); prints "bin V=%.6f" per non-zero bin, last "rms=%.6f max=%.6f"; --heat
//       writes the heat image (row 0 at the top, as the inputs).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/logconsole.h"
#include "cpr/buffer.h"
#include "cpr/render.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool_gpusession.h"
#include "kvtool_qc.h"
#include "layers/texturecompare.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace kvtool_qc {

namespace {

struct CompareOptions {
  std::string a, b, mask, level, heat;
  long long format = -1;
  bool gpu = false;
};

bool parseCompare(const Args& p_args, CompareOptions& r_options, std::string& r_error) {
  std::vector<std::string> files;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--gpu") {
      r_options.gpu = true;
    } else if (a == "--validate") {
      continue;
    } else if (a == "--mask" || a == "--level" || a == "--heat" || a == "--format") {
      if (i + 1 >= p_args.size()) {
        r_error = a + " needs a value";
        return false;
      }
      const std::string& v = p_args[++i];
      if (a == "--mask") r_options.mask = v;
      else if (a == "--level") r_options.level = v;
      else if (a == "--heat") r_options.heat = v;
      else if (!kvtool::parseInt(v, r_options.format) || r_options.format < 0 ||
               r_options.format >= (long long)cpr::PIXEL_FORMAT_COUNT) {
        r_error = "--format wants a pixel format 0-25, not " + printable(v);
        return false;
      }
    } else if (!a.empty() && a[0] == '-') {
      r_error = "unknown option '" + printable(a) + "'";
      return false;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    r_error = "two images A and B are needed";
    return false;
  }
  r_options.a = files[0];
  r_options.b = files[1];
  return true;
}

// PNG colour type 4 (grey and alpha); the reader expands such files to four components.
bool isGreyAlphaPng(const std::string& p_path) {
  std::FILE* file = std::fopen(p_path.c_str(), "rb");
  if (!file) return false;
  unsigned char header[26] = {};
  const size_t got = std::fread(header, 1, sizeof(header), file);
  std::fclose(file);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return got == sizeof(header) && std::memcmp(header, kSignature, 8) == 0 && std::memcmp(header + 12, "IHDR", 4) == 0 &&
         header[25] == 4;
}

// Grey and alpha of an expanded image as a two-component one (value, alpha).
orvo::ImageHandle packGreyAlpha(const orvo::ImageHandle& p_image) {
  const bool wide = p_image->format() == cpr::RGBA16;
  if (!wide && p_image->format() != cpr::BGRA8) return p_image;
  orvo::ImageDesc desc = p_image->desc();
  desc.mipCount = 1;
  desc.format = wide ? uint8_t(cpr::RG16) : uint8_t(cpr::RG8);
  orvo::ImageHandle packed = orvo::createImage(desc);
  if (!orvo::hasLevels(packed)) return nullptr;
  const size_t texels = size_t(desc.width) * desc.height;
  if (wide) {
    const uint16_t* in = reinterpret_cast<const uint16_t*>(p_image->level(0, 0).data);
    uint16_t* out = reinterpret_cast<uint16_t*>(packed->level(0, 0).data);
    for (size_t t = 0; t < texels; ++t) out[t * 2] = in[t * 4], out[t * 2 + 1] = in[t * 4 + 3];
  } else {
    const uint8_t* in = p_image->level(0, 0).data;
    uint8_t* out = packed->level(0, 0).data;
    for (size_t t = 0; t < texels; ++t) out[t * 2] = in[t * 4 + 2], out[t * 2 + 1] = in[t * 4 + 3];
  }
  return packed;
}

orvo::ImageHandle loadImage(const std::string& p_path, long long p_format, std::string& r_error) {
  std::string why;
  orvo::ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &why);
  if (!orvo::hasLevels(image)) {
    r_error = "cannot read the image " + printable(p_path) + (why.empty() ? "" : ": " + why);
    return nullptr;
  }
  if (isGreyAlphaPng(p_path)) image = packGreyAlpha(image);
  if (!orvo::hasLevels(image)) {
    r_error = "cannot read the image " + printable(p_path);
    return nullptr;
  }
  if (p_format >= 0 && image->format() != uint32_t(p_format)) {
    orvo::ImageHandle converted = orvo::convertImageFormat(image, uint32_t(p_format));
    if (!orvo::hasLevels(converted)) {
      r_error = "cannot convert " + printable(p_path) + " to pixel format " + std::to_string(p_format);
      return nullptr;
    }
    image = converted;
  }
  image->setSRGB(false);
  return image;
}

SmartReference<orvo::TextureResource> targetTexture(const orvo::ImageHandle& p_image) {
  if (p_image->width() > 16384 || p_image->height() > 16384) return nullptr;
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_image->width());
  desc.height = uint16_t(p_image->height());
  desc.format = uint8_t(p_image->format());
  desc.renderTarget = 1;
  return orvo::createTextureResource(desc, p_image, orvo::TEXTURE_FLAG_SINGLE_LEVEL);
}

// The comparisons' messages are information; they go to standard error with the rest of the log.
void showInformation() {
  if (!std::getenv("KV_LOG") && orvo::logConsoleLevel() > orvo::LOG_INFO) orvo::setLogConsoleLevel(orvo::LOG_INFO);
}

void printHistogram(const orvo::ErrorHistogram& p_histogram) {
  for (int v = 0; v < 256; ++v)
    if (p_histogram.bins[v] != 0.0f) std::printf("bin %d=%.6f\n", v, double(p_histogram.bins[v]));
  std::printf("rms=%.6f max=%.6f\n", double(p_histogram.rms), double(p_histogram.max));
}

}  // namespace

int runCompare(const Args& p_args) {
  CompareOptions options;
  std::string error;
  if (!parseCompare(p_args, options, error)) return fail("qc compare: " + error);
  kvtool::GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  showInformation();
  int result = 0;
  {
    orvo::ImageHandle a = loadImage(options.a, options.format, error);
    orvo::ImageHandle b = a ? loadImage(options.b, options.format, error) : nullptr;
    orvo::ImageHandle mask = b && !options.mask.empty() ? loadImage(options.mask, -1, error) : nullptr;
    orvo::ImageHandle level = b && !options.level.empty() ? loadImage(options.level, options.format, error) : nullptr;
    SmartReference<orvo::TextureResource> ta, tb, tm, tl;
    if (!error.empty()) {
      result = fail("qc compare: " + error);
    } else {
      ta = targetTexture(a);
      tb = targetTexture(b);
      if (mask) tm = targetTexture(mask);
      if (level) tl = targetTexture(level);
      if (!ta || !tb || (mask && !tm) || (level && !tl)) result = fail("qc compare: the images cannot be made textures");
    }
    if (result == 0) {
      orvo::ErrorHistogram histogram;
      if (options.gpu) {
        cpr::Buffer buffer;
        histogram = orvo::computeErrorHistogram(&ta->texture(), &tb->texture(), tl ? &tl->texture() : nullptr, buffer);
        buffer.destroy();
      } else {
        // The level image goes in read-back order, as the textures' read-backs are.
        orvo::ImageHandle levelRows = level ? orvo::duplicateImage(level) : nullptr;
        if (levelRows) orvo::flipImageVertical(levelRows);
        SmartReference<orvo::TextureResource> heat;
        histogram = orvo::CompareTextures(ta, tb, tm, options.heat.empty() ? nullptr : &heat, levelRows);
        if (!options.heat.empty()) {
          if (!heat) {
            result = fail("qc compare: no heat image (the comparison failed)");
          } else if (!orvo::LayerPaintSupport::saveTexture(options.heat, heat.get(), &error)) {
            result = fail("qc compare: cannot write " + printable(options.heat) + ": " + error);
          }
        }
      }
      if (result == 0) printHistogram(histogram);
    }
    cpr::Render::finish(0);
    ta = tb = tm = tl = nullptr;
    orvo::releaseAllResources();
  }
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool_qc
