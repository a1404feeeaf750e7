#include "scene/renderoutputoptions.h"

#include <algorithm>

#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"

namespace orvo {

namespace {

struct FormatRow {
  const char* name;
  const char* extension;
};

constexpr FormatRow kFormats[] = {
    {"JPEG", "jpg"},         {"PNG", "png"},          {"TGA", "tga"},          {"PSD", "psd"},
    {"PSD (16-bit)", "psd"}, {"EXR (16-bit)", "exr"}, {"EXR (32-bit)", "exr"}, {"DDS (16-bit)", "dds"},
    {"DDS (32-bit)", "dds"}, {"PFM (32-bit)", "pfm"}, {"AVI Lossless", "avi"}, {"MPEG4", "mp4"},
    {"Auto", ""},
};

// A path that ends in its dot has no extension: the file-type test would take the bare dot for
// every type without a second extension (shot. as a PNG, clip. refused as no MPEG4).
bool hasType(const std::string& p_path, uint8_t p_row) {
  return !p_path.empty() && p_path.back() != '.' && pathHasFileType(p_path.c_str(), FileTypeSet(p_row));
}

// The set with the row of the current format first, then the rest of the list in order.
FileTypeSet orderedSet(const uint8_t* p_rows, uint32_t p_count, uint32_t p_first) {
  FileTypeSet set;
  set.rows[set.count++] = p_rows[p_first];
  for (uint32_t i = 0; i < p_count; ++i)
    if (i != p_first) set.rows[set.count++] = p_rows[i];
  return set;
}

}  // namespace

const char* renderOutputFormatName(int32_t p_format) {
  return p_format >= 0 && p_format <= RENDER_FORMAT_AUTO ? kFormats[p_format].name : "";
}

const char* renderOutputFormatExtension(int32_t p_format) {
  return p_format >= 0 && p_format <= RENDER_FORMAT_AUTO ? kFormats[p_format].extension : "";
}

bool RenderOutputOptions::setFormatFromPath(bool p_video) {
  if (hasType(outputPath, FILE_TYPE_JPEG)) {
    format = RENDER_FORMAT_JPEG;
  } else if (hasType(outputPath, FILE_TYPE_PNG)) {
    format = RENDER_FORMAT_PNG;
  } else if (hasType(outputPath, FILE_TYPE_TGA)) {
    format = RENDER_FORMAT_TGA;
  } else if (hasType(outputPath, FILE_TYPE_PSD)) {
    if (format != RENDER_FORMAT_PSD16) format = RENDER_FORMAT_PSD;
  } else if (hasType(outputPath, FILE_TYPE_EXR)) {
    if (format != RENDER_FORMAT_EXR32) format = RENDER_FORMAT_EXR16;
  } else if (p_video && hasType(outputPath, FILE_TYPE_AVI)) {
    format = RENDER_FORMAT_AVI;
  } else if (p_video && hasType(outputPath, FILE_TYPE_MP4)) {
    format = RENDER_FORMAT_MP4;
  } else {
    return false;
  }
  return true;
}

void RenderOutputOptions::matchPathToFormat(bool p_video) {
  // "Auto" writes what the path's extension names, so every extension agrees with it.
  if (format == RENDER_FORMAT_AUTO || folderExists(outputPath.c_str())) return;
  RenderOutputOptions copy = *this;
  copy.setFormatFromPath(p_video);
  if (copy.format == format) return;
  const size_t dot = outputPath.rfind('.');
  outputPath = outputPath.substr(0, dot) + "." + renderOutputFormatExtension(format);
}

bool RenderOutputOptions::pathAgreesWithFormat() const {
  if (format < 0 || format >= RENDER_FORMAT_AUTO || outputPath.empty() || outputPath.back() == '/' ||
      folderExists(outputPath.c_str()))
    return true;
  // The video extensions count for stills too: a still written as x.mp4 is no video.
  RenderOutputOptions copy = *this;
  return !copy.setFormatFromPath(true) || copy.format == format;
}

bool RenderOutputOptions::checkGPUDenoiseResolution() {
  if (denoise.mode != 2 || (width <= kGPUDenoiseMaxSize && height <= kGPUDenoiseMaxSize)) return true;
  width = std::min(width, kGPUDenoiseMaxSize);
  height = std::min(height, kGPUDenoiseMaxSize);
  logError(
      "selected output resolution is too large for GPU denoising. Make sure width and height are no greater than %d or "
      "switch to CPU mode.",
      int(kGPUDenoiseMaxSize));
  return false;
}

FileTypeSet imageOutputFileTypes(int32_t p_format) {
  static const uint8_t kRows[] = {FILE_TYPE_JPEG, FILE_TYPE_PNG, FILE_TYPE_TGA, FILE_TYPE_PSD, FILE_TYPE_EXR};
  const uint32_t first = p_format <= 0 ? 0 : p_format <= 2 ? uint32_t(p_format) : p_format <= 4 ? 3 : 4;
  return orderedSet(kRows, 5, first);
}

FileTypeSet videoOutputFileTypes(int32_t p_format) {
  static const uint8_t kRows[] = {FILE_TYPE_AVI, FILE_TYPE_MP4, FILE_TYPE_JPEG, FILE_TYPE_PNG,
                                  FILE_TYPE_TGA, FILE_TYPE_PSD, FILE_TYPE_EXR};
  int32_t index = p_format < 10 ? p_format + 2 : p_format - 10;
  // PSD (16-bit) counts as psd; the EXR, DDS and PFM codes as exr.
  if (index == 6) index = 5;
  else if (index > 6) index = 6;
  return orderedSet(kRows, 7, uint32_t(std::max(index, 0)));
}

}  // namespace orvo
