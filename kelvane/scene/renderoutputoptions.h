// RenderOutputOptions: one output of the render object, the still images or the video
// (frame sequence), with its path, format, size, samples, denoising and file switches, and
// the rules that tie the path's extension to the format.
//
// RenderOutputFormat codes, display names and extensions:
//   0 "JPEG" jpg, 1 "PNG" png, 2 "TGA" tga, 3 "PSD" psd, 4 "PSD (16-bit)" psd,
//   5 "EXR (16-bit)" exr, 6 "EXR (32-bit)" exr, 7 "DDS (16-bit)" dds, 8 "DDS (32-bit)" dds,
//   9 "PFM (32-bit)" pfm, 10 "AVI Lossless" avi, 11 "MPEG4" mp4, 12 "Auto" (the path decides;
//   one-off renders only). Codes above 11 have no extension.
//
// A plain value record; main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/filetype.h"
#include "render/scenerenderoptions.h"

namespace orvo {

enum RenderOutputFormat : int32_t {
  RENDER_FORMAT_JPEG = 0,
  RENDER_FORMAT_PNG = 1,
  RENDER_FORMAT_TGA = 2,
  RENDER_FORMAT_PSD = 3,
  RENDER_FORMAT_PSD16 = 4,
  RENDER_FORMAT_EXR16 = 5,
  RENDER_FORMAT_EXR32 = 6,
  RENDER_FORMAT_DDS16 = 7,
  RENDER_FORMAT_DDS32 = 8,
  RENDER_FORMAT_PFM = 9,
  RENDER_FORMAT_AVI = 10,
  RENDER_FORMAT_MP4 = 11,
  RENDER_FORMAT_AUTO = 12,
};

// "JPEG" ... "Auto"; "" out of range.
const char* renderOutputFormatName(int32_t p_format);
// "jpg" ... "mp4"; "" for 12 and every code out of range.
const char* renderOutputFormatExtension(int32_t p_format);

// The largest width and height the GPU denoiser takes.
constexpr uint32_t kGPUDenoiseMaxSize = 2048;

struct RenderOutputOptions {
  // The most samples per pixel the output panel and scripts set: a final render of billions of
  // samples a pixel would not end.
  static constexpr int32_t kMaxSamples = 65536;

  std::string outputPath;  // folders separated by '/'
  int32_t format = RENDER_FORMAT_PNG;
  uint32_t width = 1920;
  uint32_t height = 1080;
  int32_t samples = 256;
  int32_t compressionQuality = 90;
  // Only mode, quality and strength are stored and edited; the rest stays off, off and 1.
  DenoiseSettings denoise{1, 2, 0.7f, false, false, 1};
  bool transparency = false;  // write alpha
  bool overwrite = false;     // replace existing files instead of numbering new ones

  // Sets format from the extension of outputPath (case-insensitive): jpg/jpeg 0, png 1, tga 2,
  // psd 3 (4 stays 4), exr 5 (6 stays 6), and with p_video avi 10 and mp4 11. False (format
  // unchanged) for any other extension.
  bool setFormatFromPath(bool p_video);
  // Gives outputPath the extension of format, unless format is "Auto", the path names an
  // existing folder or its extension is not one setFormatFromPath knows (that extension is kept).
  void matchPathToFormat(bool p_video);
  // False when outputPath ends in the extension of another output format than format (a
  // scene or a script can store shot.png with EXR): the file written would not be what its
  // name says. "Auto", an empty path, a folder and an extension no output format uses agree.
  bool pathAgreesWithFormat() const;
  // With GPU denoising, a width or height above kGPUDenoiseMaxSize is clamped to it and the
  // error is logged: false. Otherwise true.
  bool checkGPUDenoiseResolution();
};

// The file types the output's save dialogs offer for a format: the current format's type
// first, then the others of the list (images: jpg, png, tga, psd, exr; videos: avi, mp4, jpg,
// png, tga, psd, exr).
FileTypeSet imageOutputFileTypes(int32_t p_format);
FileTypeSet videoOutputFileTypes(int32_t p_format);

}  // namespace orvo
