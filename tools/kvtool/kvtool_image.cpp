// kvtool image load IN | convert IN OUT | mips [--srgb] IN OUTDIR | pano2cube IN OUT.dds |
//              cross2cube [--vertical] IN OUT.dds | compare A B --metric M | flip IN OUT
//
// Images are loaded and saved through the same dispatch by extension as the application.
// Log lines go to standard error; the result is the last line of standard output.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "image/image.h"
#include "core/filesystem.h"
#include "core/path.h"
#include "image/compare.h"
#include "image/cubemap.h"
#include "image/imageops.h"
#include "image/mipmap.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_input.h"
#include "cpr/pixelformat.h"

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

std::string describe(const orvo::ImageDesc& d) {
  char text[160];
  std::snprintf(text, sizeof(text), "width %u height %u depth %u format %s levels %u layers %u", d.width, d.height,
                d.depth, cpr::pixelFormatName(d.format), unsigned(d.mipCount), unsigned(d.layers));
  return text;
}

int runLoad(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("image load: use 'image load IN'");
  std::string error;
  if (!kvtool::checkInputFile(p_args[1], error)) return kvtool::fail("image load: " + error);
  kvtool::HeldLogErrors held;  // the reader's logged error is part of the one message
  ImageHandle image = orvo::loadImageFile(p_args[1].c_str(), true, &error);
  if (!orvo::hasLevels(image)) return kvtool::fail("image load: cannot load '" + p_args[1] + "': " + error);
  std::printf("%s\n", describe(image->desc()).c_str());
  return 0;
}

// Saves through the writer of the path's extension, converting the pixel format first when
// that writer needs another one.
bool saveConverted(const ImageHandle& p_image, const std::string& p_path, const std::string& p_verb,
                   std::string& r_error) {
  std::string reason;
  if (orvo::saveImageFileConverted(p_image, p_path.c_str(), &reason)) return true;
  r_error = "image " + p_verb + ": " + reason;
  return false;
}

int runConvert(const kvtool::Args& p_args) {
  if (p_args.size() != 3) return kvtool::fail("image convert: use 'image convert IN OUT'");
  std::string error;
  if (!kvtool::checkInputFile(p_args[1], error)) return kvtool::fail("image convert: " + error);
  kvtool::HeldLogErrors held;  // the reader's logged error is part of the one message
  ImageHandle image = orvo::loadImageFile(p_args[1].c_str(), true, &error);
  if (!orvo::hasLevels(image)) return kvtool::fail("image convert: cannot load '" + p_args[1] + "': " + error);
  // The description is of what the file holds: the format the writer stores.
  orvo::ImageDesc stored = image->desc();
  stored.format = uint8_t(orvo::imageFileWritableFormat(p_args[2].c_str(), image->format()));
  if (!saveConverted(image, p_args[2], "convert", error)) return kvtool::fail(error);
  std::printf("%s\n", describe(stored).c_str());
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Image operations: mips, cube construction, comparison and flipping.
// ---------------------------------------------------------------------------------------------

// Loads an image for an operation; BC1-BC3 images are decoded to BGRA8 so that operations that
// need pixel access can run on them.
ImageHandle loadForOperation(const std::string& p_verb, const std::string& p_path, bool p_decodeBlocks,
                             std::string& r_error) {
  std::string reason;
  ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &reason);
  if (!orvo::hasLevels(image)) {
    r_error = "image " + p_verb + ": cannot load '" + p_path + "': " + reason;
    return ImageHandle();
  }
  if (p_decodeBlocks && isOneOf(image->format(), {cpr::BC1, cpr::BC2, cpr::BC3})) {
    image = orvo::convertImageFormat(image, cpr::BGRA8);
  }
  return image;
}

// One level of one layer as an image of its own.
ImageHandle extractLevel(const ImageHandle& p_image, uint32_t p_layer, uint32_t p_mip) {
  const orvo::ImageLevel& level = p_image->level(p_layer, p_mip);
  orvo::ImageDesc desc;
  desc.width = level.width;
  desc.height = level.height;
  desc.depth = level.depth;
  desc.format = p_image->desc().format;
  ImageHandle single = orvo::createImage(desc);
  if (single) std::memcpy(single->level(0, 0).data, level.data, level.byteSize);
  return single;
}

// kvtool image mips [--srgb] IN OUTDIR: writes every level; a DDS input gives one DDS holding
// them all, other inputs one file per level (and layer) named <name>_mip<N>.<extension>.
int runMips(const kvtool::Args& p_args) {
  bool sRGB = false;
  std::vector<std::string> paths;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--srgb") {
      sRGB = true;
    } else {
      paths.push_back(p_args[i]);
    }
  }
  if (paths.size() != 2) return kvtool::fail("image mips: use 'image mips [--srgb] IN OUTDIR'");
  std::string error;
  ImageHandle image = loadForOperation("mips", paths[0], true, error);
  if (!image) return kvtool::fail(error);
  const uint32_t format = image->format();
  if (image->depth() > 1) return kvtool::fail("image mips: volume images have no mip chain of their own");
  if (!orvo::generateImageMips(image, sRGB)) {
    return kvtool::fail(std::string("image mips: cannot make mips of ") + cpr::pixelFormatName(format) + " images");
  }
  const std::string& folder = paths[1];
  if (!orvo::createDirectories(folder.c_str())) return kvtool::fail("image mips: cannot create folder '" + folder + "'");
  std::string name = orvo::pathStripExtension(orvo::pathFileName(paths[0].c_str()).c_str());
  std::string extension = lowerExtension(paths[0]);
  const std::string base = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
  if (extension == "dds") {
    const std::string out = base + ".dds";
    if (!saveConverted(image, out, "mips", error)) return kvtool::fail(error);
    std::printf("%s\n", out.c_str());
  } else {
    // Levels keep the input's file type where it has a lossless writer, else go out as PNG.
    if (extension != "png" && extension != "tga" && extension != "exr" && extension != "pfm") extension = "png";
    for (uint32_t layer = 0; layer < image->layerCount(); ++layer) {
      for (uint32_t mip = 0; mip < image->mipCount(); ++mip) {
        ImageHandle level = extractLevel(image, layer, mip);
        if (!level) return kvtool::fail("image mips: out of memory");
        const std::string out = base + (image->layerCount() > 1 ? "_layer" + std::to_string(layer) : "") + "_mip" +
                                std::to_string(mip) + "." + extension;
        if (!saveConverted(level, out, "mips", error)) return kvtool::fail(error);
        std::printf("mip %u: %u x %u %s\n", mip, level->width(), level->height(), out.c_str());
      }
    }
  }
  std::printf("%u\n", image->mipCount());
  return 0;
}

int saveCube(const ImageHandle& p_cube, const std::string& p_path, const char* p_verb) {
  std::string error;
  if (!saveConverted(p_cube, p_path, p_verb, error)) return kvtool::fail(error);
  std::printf("%u x %u, %u faces\n", p_cube->width(), p_cube->height(), p_cube->layerCount());
  std::printf("%u\n", p_cube->width());
  return 0;
}

// kvtool image pano2cube IN OUT.dds: a latitude-longitude panorama to a six-face cube.
int runPanoramaToCube(const kvtool::Args& p_args) {
  if (p_args.size() != 3) return kvtool::fail("image pano2cube: use 'image pano2cube IN OUT.dds'");
  std::string error;
  ImageHandle panorama = loadForOperation("pano2cube", p_args[1], true, error);
  if (!panorama) return kvtool::fail(error);
  ImageHandle cube = orvo::panoramaToCube(panorama);
  if (!cube) {
    return kvtool::fail(std::string("image pano2cube: cannot sample ") + cpr::pixelFormatName(panorama->format()) +
                        " images");
  }
  return saveCube(cube, p_args[2], "pano2cube");
}

// kvtool image cross2cube [--vertical] IN OUT.dds: an unfolded cross to a six-face cube.
int runCrossToCube(const kvtool::Args& p_args) {
  bool vertical = false;
  std::vector<std::string> paths;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--vertical") {
      vertical = true;
    } else {
      paths.push_back(p_args[i]);
    }
  }
  if (paths.size() != 2) return kvtool::fail("image cross2cube: use 'image cross2cube [--vertical] IN OUT.dds'");
  std::string error;
  ImageHandle cross = loadForOperation("cross2cube", paths[0], true, error);
  if (!cross) return kvtool::fail(error);
  const uint64_t w = cross->width(), h = cross->height();
  if (!vertical && w * 3 != h * 4) {
    return kvtool::fail("image cross2cube: a horizontal cross is 4 faces wide and 3 high (width x 3 = height x 4), not " +
                        std::to_string(w) + " x " + std::to_string(h));
  }
  if (vertical && w * 4 != h * 3) {
    return kvtool::fail("image cross2cube: a vertical cross is 3 faces wide and 4 high (width x 4 = height x 3), not " +
                        std::to_string(w) + " x " + std::to_string(h));
  }
  ImageHandle cube = orvo::crossToCube(cross, vertical);
  if (!cube) {
    return kvtool::fail(std::string("image cross2cube: cannot read ") + cpr::pixelFormatName(cross->format()) +
                        " images");
  }
  return saveCube(cube, paths[1], "cross2cube");
}

// kvtool image compare A B --metric mse|rmse|psnr|mae: the value as the last line.
int runCompare(const kvtool::Args& p_args) {
  std::string metric = "mse";
  std::vector<std::string> paths;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--metric" && i + 1 < p_args.size()) {
      metric = p_args[++i];
    } else {
      paths.push_back(p_args[i]);
    }
  }
  if (paths.size() != 2) return kvtool::fail("image compare: use 'image compare A B --metric mse|rmse|psnr|mae'");
  if (metric != "mse" && metric != "rmse" && metric != "psnr" && metric != "mae") {
    return kvtool::fail("image compare: unknown metric '" + metric + "' (mse, rmse, psnr or mae)");
  }
  std::string error;
  ImageHandle a = loadForOperation("compare", paths[0], true, error);
  if (!a) return kvtool::fail(error);
  ImageHandle b = loadForOperation("compare", paths[1], true, error);
  if (!b) return kvtool::fail(error);
  const double value = orvo::compareImagesPrecise(
      a, b, metric == "mae" ? orvo::IMAGE_COMPARE_MEAN_ABSOLUTE : orvo::IMAGE_COMPARE_MEAN_SQUARED);
  if (std::isinf(value)) return kvtool::fail("image compare: the images cannot be compared");
  double result = value;
  if (metric == "rmse") result = std::sqrt(value);
  if (metric == "psnr") result = value > 0.0 ? 10.0 * std::log10(1.0 / value) : INFINITY;
  std::printf("%.10g\n", result);
  return 0;
}

// kvtool image flip IN OUT: flips every level vertically (block formats by their blocks).
int runFlip(const kvtool::Args& p_args) {
  if (p_args.size() != 3) return kvtool::fail("image flip: use 'image flip IN OUT'");
  std::string error;
  ImageHandle image = loadForOperation("flip", p_args[1], false, error);
  if (!image) return kvtool::fail(error);
  if (!orvo::flipImageVertical(image)) {
    return kvtool::fail(std::string("image flip: ") + cpr::pixelFormatName(image->format()) +
                        " images cannot be flipped");
  }
  if (!saveConverted(image, p_args[2], "flip", error)) return kvtool::fail(error);
  std::printf("%s\n", describe(image->desc()).c_str());
  return 0;
}

struct Verb {
  const char* name;
  int (*run)(const kvtool::Args&);
};

const Verb kVerbs[] = {
    {"load", runLoad},
    {"convert", runConvert},
    {"mips", runMips},
    {"pano2cube", runPanoramaToCube},
    {"cross2cube", runCrossToCube},
    {"compare", runCompare},
    {"flip", runFlip},
};

int runImage(const kvtool::Args& p_args) {
  kvtool::logToStandardError();
  if (!p_args.empty()) {
    for (const Verb& verb : kVerbs) {
      if (p_args[0] == verb.name) return verb.run(p_args);
    }
  }
  return kvtool::fail("image: use 'image load|convert|mips|pano2cube|cross2cube|compare|flip ...'");
}

}  // namespace

KVTOOL_AREA("image",
            "kvtool image load IN                 (prints size, pixel format, levels and layers)\n"
            "kvtool image convert IN OUT          (converts the pixel format only where OUT's writer needs it)\n"
            "kvtool image mips [--srgb] IN OUTDIR (writes every mip level; prints the level count)\n"
            "kvtool image pano2cube IN OUT.dds    (latitude-longitude panorama to a six-face cube)\n"
            "kvtool image cross2cube [--vertical] IN OUT.dds (unfolded cross to a six-face cube)\n"
            "kvtool image compare A B --metric mse|rmse|psnr|mae (prints the value)\n"
            "kvtool image flip IN OUT             (flips every level vertically)",
            runImage);
