// kvtool image load IN | convert IN OUT
//
// Images are loaded and saved through the same dispatch by extension as the application.
// Log lines go to standard error; the result is the last line of standard output.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "pixelformat.h"

namespace {

using orvo::ImageHandle;

std::string lowerExtension(const std::string& p_path) {
  const size_t dot = p_path.find_last_of('.');
  std::string extension = dot == std::string::npos ? std::string() : p_path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return extension;
}

bool isOneOf(uint32_t p_format, std::initializer_list<uint32_t> p_formats) {
  for (uint32_t f : p_formats) {
    if (f == p_format) return true;
  }
  return false;
}

bool isSingleChannel(uint32_t p_format) { return cpr::isSingleChannelFormat(p_format); }

// The format the writer of this extension needs for an image of p_format: p_format itself when
// the writer takes it, otherwise the nearest format it does take. Extensions without a writer
// keep the format (the save reports them).
uint32_t writerFormat(const std::string& p_extension, uint32_t p_format) {
  using namespace cpr;
  const bool single = isSingleChannel(p_format);
  const bool floating = isOneOf(p_format, {RGBA_FLOAT16, RGBA_FLOAT32, R_FLOAT16, RG_FLOAT16, R_FLOAT32, RG_FLOAT32,
                                           R11G11B10_FLOAT, BC6H});
  const bool wide = floating || isOneOf(p_format, {RGBA16, R16, RG16, RGB10_A2});
  if (p_extension == "tga") {
    if (isOneOf(p_format, {BGRA8, RGB5_A1, R8})) return p_format;
    return single ? R8 : BGRA8;
  }
  if (p_extension == "png") {
    if (isOneOf(p_format, {BGRA8, RGBA16, R8, R16})) return p_format;
    if (single) return wide ? R16 : R8;
    return wide ? RGBA16 : BGRA8;
  }
  if (p_extension == "jpg" || p_extension == "jpeg") {
    if (isOneOf(p_format, {BGRA8, R8})) return p_format;
    return single ? R8 : BGRA8;
  }
  if (p_extension == "pfm" || p_extension == "pbm") {
    if (isOneOf(p_format, {RGBA_FLOAT32, R_FLOAT32})) return p_format;
    return single ? R_FLOAT32 : RGBA_FLOAT32;
  }
  if (p_extension == "exr") {
    if (isOneOf(p_format, {RGBA_FLOAT16, RGBA_FLOAT32})) return p_format;
    return isOneOf(p_format, {R_FLOAT16, RG_FLOAT16}) ? RGBA_FLOAT16 : RGBA_FLOAT32;
  }
  if (p_extension == "dds") {
    if (isOneOf(p_format, {RGB5_A1, RGB10_A2, RG16})) return RGBA16;
    if (p_format == R11G11B10_FLOAT) return RGBA_FLOAT16;
    return p_format;
  }
  return p_format;
}

std::string describe(const ImageHandle& p_image) {
  const orvo::ImageDesc& d = p_image->desc();
  char text[160];
  std::snprintf(text, sizeof(text), "width %u height %u depth %u format %s levels %u layers %u", d.width, d.height,
                d.depth, cpr::pixelFormatName(d.format), unsigned(d.mipCount), unsigned(d.layers));
  return text;
}

int runLoad(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("image load: use 'image load IN'");
  ImageHandle image = orvo::loadImageFile(p_args[1].c_str(), true);
  if (!orvo::hasLevels(image)) return kvtool::fail("image load: cannot load '" + p_args[1] + "'");
  std::printf("%s\n", describe(image).c_str());
  return 0;
}

int runConvert(const kvtool::Args& p_args) {
  if (p_args.size() != 3) return kvtool::fail("image convert: use 'image convert IN OUT'");
  ImageHandle image = orvo::loadImageFile(p_args[1].c_str(), true);
  if (!orvo::hasLevels(image)) return kvtool::fail("image convert: cannot load '" + p_args[1] + "'");
  const uint32_t format = writerFormat(lowerExtension(p_args[2]), image->format());
  if (format != image->format()) {
    ImageHandle converted = orvo::convertImageFormat(image, format);
    if (!converted) {
      return kvtool::fail(std::string("image convert: cannot convert ") + cpr::pixelFormatName(image->format()) +
                          " to " + cpr::pixelFormatName(format));
    }
    image = converted;
  }
  const std::string description = describe(image);
  if (!orvo::saveImageFile(image, p_args[2].c_str())) return kvtool::fail("image convert: cannot save '" + p_args[2] + "'");
  std::printf("%s\n", description.c_str());
  return 0;
}

struct Verb {
  const char* name;
  int (*run)(const kvtool::Args&);
};

const Verb kVerbs[] = {
    {"load", runLoad},
    {"convert", runConvert},
};

int runImage(const kvtool::Args& p_args) {
  orvo::setLogConsole(stderr, false);
  if (!p_args.empty()) {
    for (const Verb& verb : kVerbs) {
      if (p_args[0] == verb.name) return verb.run(p_args);
    }
  }
  return kvtool::fail("image: use 'image load IN' or 'image convert IN OUT'");
}

}  // namespace

KVTOOL_AREA("image",
            "kvtool image load IN                 (prints size, pixel format, levels and layers)\n"
            "kvtool image convert IN OUT          (converts the pixel format only where OUT's writer needs it)",
            runImage);
