// The output operations of the final renderer: a still into a file or onto the clipboard, and
// a sequence into a video or numbered image files; the writing by format and the sequence's
// frame jobs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/filetype.h"
#include "core/jobqueue.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "cpr/render.h"
#include "finalrender/finalrenderer.h"
#include "finalrender/renderjob.h"
#include "finalrender/renderoutput.h"
#include "finalrender/timelineframerestore.h"
#include "gui/clipboard.h"
#include "image/imageops.h"
#include "image/srgb.h"
#include "imagefile/exrfile.h"
#include "imagefile/imagefile.h"
#include "imagefile/psd.h"
#include "renderer/scenerender.h"
#include "scene/scene.h"
#include "video/videoexporter.h"

namespace orvo {

namespace {

double secondsSince(std::chrono::steady_clock::time_point p_start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - p_start).count();
}

// The path without the extension of its file name. A '.' in a folder name is no extension:
// renders.v2/shot numbers its frames renders.v2/shot_00000.png, not renders_00000.png beside
// the folder.
std::string sequenceStem(const std::string& p_path) {
  const size_t slash = p_path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : p_path.substr(0, slash + 1);
  return folder + pathStripExtension(p_path.c_str() + folder.size());
}

// The colour of a texel divided by its alpha in linear light, where the alpha lies strictly
// between 0 and full; opaque and empty texels keep their stored values exactly.
template <class T>
void straightenTexels(T* r_texels, size_t p_count, float p_full) {
  for (size_t i = 0; i < p_count; ++i) {
    T* texel = r_texels + i * 4;
    if (texel[3] == 0 || float(texel[3]) >= p_full) continue;
    const float alpha = float(texel[3]) / p_full;
    for (int k = 0; k < 3; ++k) {
      const float linear = std::min(srgbToLinear(float(texel[k]) / p_full) / alpha, 1.0f);
      texel[k] = T(std::lround(linearToSrgb(linear) * p_full));
    }
  }
}

// The linear colour of a float texel divided by its alpha where that lies strictly between 0
// and 1.
void straightenLinearTexels(float* r_texels, size_t p_count) {
  for (size_t i = 0; i < p_count; ++i) {
    float* texel = r_texels + i * 4;
    if (texel[3] > 0.0f && texel[3] < 1.0f)
      for (int k = 0; k < 3; ++k) texel[k] /= texel[3];
  }
}

// A float output (linear, half or full floats) with straight colour, in its own format.
ImageHandle straightLinearCopy(const ImageHandle& p_image) {
  const uint32_t format = p_image->format();
  ImageHandle copy = convertImageFormat(p_image, cpr::RGBA_FLOAT32);
  if (!hasLevels(copy)) return nullptr;
  for (uint32_t i = 0, n = copy->levelCount(); i < n; ++i) {
    const ImageLevel& level = copy->levels()[i];
    straightenLinearTexels(reinterpret_cast<float*>(level.data), size_t(level.width) * level.height * level.depth);
  }
  return format == cpr::RGBA_FLOAT32 ? copy : convertImageFormat(copy, format);
}

// The render's colour is premultiplied by its alpha, as EXR stores it; PNG, TGA, PSD and DDS
// store straight alpha. A copy of such an output (sRGB-encoded, 8 or 16 bits, or linear floats)
// with straight colour. Both curves are the exact ones: a cheaper fit one way and the exact
// curve back would move every opaque colour (a dark 12 came back as 7).
ImageHandle straightAlphaCopy(const ImageHandle& p_image) {
  const uint32_t format = p_image->format();
  if (format == cpr::RGBA_FLOAT16 || format == cpr::RGBA_FLOAT32) return straightLinearCopy(p_image);
  if (format != cpr::BGRA8 && format != cpr::RGBA16) return p_image;
  ImageHandle copy = convertImageFormat(p_image, format);
  if (!hasLevels(copy)) return nullptr;
  for (uint32_t i = 0, n = copy->levelCount(); i < n; ++i) {
    const ImageLevel& level = copy->levels()[i];
    const size_t count = size_t(level.width) * level.height * level.depth;
    if (format == cpr::BGRA8) straightenTexels(level.data, count, 255.0f);
    else straightenTexels(reinterpret_cast<uint16_t*>(level.data), count, 65535.0f);
  }
  return copy;
}

}  // namespace

bool renderFormatFromPath(const std::string& p_path, uint32_t& r_format) {
  struct Row {
    uint8_t type;
    uint32_t format;
  };
  static const Row kRows[] = {{FILE_TYPE_JPEG, 0}, {FILE_TYPE_PNG, 1}, {FILE_TYPE_TGA, 2}, {FILE_TYPE_PSD, 3},
                              {FILE_TYPE_EXR, 5},  {FILE_TYPE_DDS, 7}, {FILE_TYPE_PFM, 9}, {FILE_TYPE_AVI, 10},
                              {FILE_TYPE_MP4, 11}};
  // A path that ends in its dot names no format (the file-type test lets it match every row).
  if (!p_path.empty() && p_path.back() == '.') return false;
  bool found = false;
  for (const Row& row : kRows) {
    if (pathHasFileType(p_path.c_str(), FileTypeSet(row.type))) {
      r_format = row.format;
      found = true;
    }
  }
  return found;
}

const char* renderFormatExtension(uint32_t p_format) {
  static const char* const kExtensions[] = {"jpg", "png", "tga", "psd", "psd", "exr",
                                            "exr", "dds", "dds", "pfm", "avi", "mp4"};
  return p_format < 12 ? kExtensions[p_format] : "";
}

bool stillFormatIsImage(const std::string& p_path, uint32_t p_format) {
  if (p_format == 12 && !renderFormatFromPath(p_path, p_format)) return true;  // the caller's own message
  if (p_format != 10 && p_format != 11) return true;
  // Rendered first, the still would have been thrown away after the whole render, with a
  // writer's "cannot determine file type" for the path and again for the output directory.
  logError("a still image cannot be written as a video: %s ends in .%s; choose an image format", p_path.c_str(),
           renderFormatExtension(p_format));
  return false;
}

namespace {

// The image in the file format of the format code. A path whose extension names an image type
// picks its writer as always; a path that ends in its dot or names no image type (the file-type
// test would match a bare dot against the first row) gets the format's own writer.
bool writeImageInFormat(const ImageHandle& p_image, const std::string& p_path, uint32_t p_format, std::string& r_error) {
  static const uint8_t kTypes[] = {FILE_TYPE_JPEG, FILE_TYPE_PNG, FILE_TYPE_TGA, FILE_TYPE_PSD, FILE_TYPE_PSD,
                                   FILE_TYPE_EXR,  FILE_TYPE_EXR, FILE_TYPE_DDS, FILE_TYPE_DDS, FILE_TYPE_PFM};
  const bool named = !p_path.empty() && p_path.back() != '.' && pathHasFileType(p_path.c_str(), imageFileTypes());
  if (named || p_format >= std::size(kTypes)) return saveImageFileConverted(p_image, p_path.c_str(), &r_error);
  if (saveImageFileAsType(p_image, p_path.c_str(), kTypes[p_format], &r_error)) return true;
  logError("%s", r_error.c_str());
  return false;
}

}  // namespace

bool writeRenderImageFile(const std::string& p_path, const ImageHandle& p_image,
                          const RenderOutputSettings& p_settings) {
  if (!hasLevels(p_image)) return false;
  const bool premultiplied = p_settings.format == 5 || p_settings.format == 6;
  const ImageHandle image = p_settings.alpha && !premultiplied ? straightAlphaCopy(p_image) : p_image;
  if (!hasLevels(image)) return false;
  if (p_settings.format == 3 || p_settings.format == 4 || p_settings.format == 5 || p_settings.format == 6) {
    // Beside the old file and renamed over it: a write that is refused or fails part-way
    // leaves the file that was there.
    // Told as the other formats' saver tells it: a still written to the output directory
    // instead, or a sequence that stops, says why its file is not where it was asked for.
    SafeFileWriter file;
    auto refused = [&](const char* p_otherwise) {
      const int error = file.lastError();
      logError("cannot write image %s: %s", p_path.c_str(), error ? std::strerror(error) : p_otherwise);
      return false;
    };
    if (!file.open(p_path.c_str(), FILE_OPEN_NO_MACROS)) return refused("the file cannot be created");
    const bool written = p_settings.format <= 4 ? writePSD(image, file) : writeEXR(image, file, p_settings.alpha);
    if (!written) {
      const bool told = refused(p_settings.format <= 4 ? "the PSD writer did not take the image"
                                                       : "the EXR writer did not take the image");
      file.discard();
      return told;
    }
    return file.commit() || refused("the file cannot be completed");
  }
  std::string error;
  if (p_settings.format == 9 && image->format() == cpr::BGRA8) {
    // A float map holds linear values, as every reader of the format (this program's among them)
    // takes them: sRGB-encoded bytes handed to it are decoded, not copied as numbers, by the
    // exact curve (the cubic fit of in-place conversion is 40% off at a dark 12).
    ImageHandle linear = convertImageFormat(image, cpr::RGBA_FLOAT32);
    if (!hasLevels(linear)) return false;
    for (uint32_t i = 0, n = linear->levelCount(); i < n; ++i) {
      const ImageLevel& level = linear->levels()[i];
      float* texels = reinterpret_cast<float*>(level.data);
      const size_t count = size_t(level.width) * level.height * level.depth;
      for (size_t t = 0; t < count; ++t) srgbToLinear(texels + t * 4, texels + t * 4);
    }
    return writeImageInFormat(linear, p_path, p_settings.format, error);
  }
  return writeImageInFormat(image, p_path, p_settings.format, error);
}

std::string SequenceFrameWriter::frameFileName() const {
  char number[16];
  std::snprintf(number, sizeof(number), "%05u", frame);
  return stem + "_" + number + "." + extension;
}

bool SequenceFrameWriter::writeFrame(const ImageHandle& p_image) const {
  if (video) {
    const bool added = exporter && exporter->addFrame(p_image);
    if (!added) logError("failed to encode video frame: %s", path.c_str());
    return added;
  }
  const std::string name = frameFileName();
  const bool written = writeRenderImageFile(name, p_image, settings);
  if (!written) logError("failed to write image frame to file: %s", name.c_str());
  return written;
}

void RenderJob::run() {
  m_result = m_writer.writeFrame(m_image);
  m_image = nullptr;
  if (m_success) *m_success = m_result;
}

ImageHandle FinalRenderer::renderImageToFile(std::string& r_path, RenderOutputSettings p_settings,
                                             const SceneRenderOptions& p_options, RenderProgress& r_progress) {
  if (p_settings.format == 12 && !renderFormatFromPath(r_path, p_settings.format)) {
    logError("unable to determine output format from path");
    m_lastResult = FINAL_RENDER_FAILED;
    return nullptr;
  }
  if (!stillFormatIsImage(r_path, p_settings.format)) {
    m_lastResult = FINAL_RENDER_FAILED;
    return nullptr;
  }
  ImageHandle image = renderImage(p_settings, p_options, r_progress);
  if (!image) return nullptr;
  if (!renderFormatKeepsAlpha(p_settings.format)) p_settings.alpha = false;
  const std::string name = pathFileName(r_path.c_str());
  // No output directory set (its box cleared in the preferences) is no second place: "" + "/"
  // put the still at the top of the file system.
  const std::string& outputDirectory = preferences().outputDirectory;
  std::string fallback = outputDirectory.empty() ? std::string() : outputDirectory + "/" + name;
  // The given name was chosen free in its own folder, not in the output directory: an older
  // render there keeps its file unless the output overwrites.
  if (!fallback.empty() && !p_settings.overwrite && isFileReadable(fallback.c_str())) {
    const std::string stem = outputDirectory + "/" + pathStripExtension(name.c_str());
    const std::string extension = pathExtension(name.c_str());
    for (uint32_t n = 1;; ++n) {
      char number[16];
      std::snprintf(number, sizeof(number), "_%.3u", n);
      const std::string candidate = stem + number + extension;
      if (!isFileReadable(candidate.c_str()) || n == UINT32_MAX) {
        fallback = candidate;
        break;
      }
    }
  }
  std::string written;
  if (writeRenderImageFile(r_path, image, p_settings)) {
    written = r_path;
  } else if (!fallback.empty() && writeRenderImageFile(fallback, image, p_settings)) {
    written = fallback;
  } else {
    logError("failed to write image to file: %s", r_path.c_str());
    return nullptr;
  }
  r_path = written;
  if (m_lastResult == FINAL_RENDER_FAILED && m_denoiseFailed)
    logWarning("denoising failed: %s was written without denoising", written.c_str());
  return image;
}

ImageHandle FinalRenderer::renderImageToClipboard(RenderOutputSettings p_settings, const SceneRenderOptions& p_options,
                                                  RenderProgress& r_progress) {
  p_settings.format = 3;
  p_settings.alpha = false;
  ImageHandle image = renderImage(p_settings, p_options, r_progress);
  if (image && !copyImageToClipboard(*image)) logError("failed to copy image data to clipboard");
  return image;
}

bool FinalRenderer::renderSequence(const std::string& p_path, RenderOutputSettings p_settings,
                                   const SceneRenderOptions& p_options, RenderProgress& r_progress) {
  if (p_settings.format == 12 && !renderFormatFromPath(p_path, p_settings.format)) {
    logError("unable to determine output format from path");
    return false;
  }
  if (!renderFormatKeepsAlpha(p_settings.format)) p_settings.alpha = false;
  const auto start = std::chrono::steady_clock::now();
  Timeline& timeline = m_scene.timeline;
  p_settings.timeline = &timeline;
  const uint32_t first = timeline.selectedStart, last = std::max(timeline.selectedStart, timeline.selectedEnd);
  // Counted in 64 bits: a range up to the last frame number, 4294967295, holds 2^32 frames.
  const uint64_t frameCount = uint64_t(last) - first + 1;
  const bool denoised = p_options.rayTracing && p_options.denoise.mode >= 1;

  SequenceFrameWriter writer;
  writer.video = p_settings.format == 10 || p_settings.format == 11;
  writer.path = p_path;
  writer.stem = sequenceStem(p_path);
  writer.extension = renderFormatExtension(p_settings.format);
  writer.settings = p_settings;
  // Declared before the jobs so that it is destroyed (the video finished) after the last one.
  std::unique_ptr<VideoExporter> exporter;
  if (writer.video) {
    VideoExportSettings config;
    config.codec = p_settings.format == 11 ? VIDEO_CODEC_H264 : VIDEO_CODEC_UNCOMPRESSED;
    config.width = int32_t(p_settings.width);
    config.height = int32_t(p_settings.height);
    config.frameRate = timeline.fps;
    config.frameCount = int32_t(std::min<uint64_t>(frameCount, INT32_MAX));
    config.quality = uint32_t(std::max(0, p_settings.quality));
    std::string reason;
    exporter = createVideoExporter(p_path.c_str(), config, &reason);
    if (!exporter) {
      static const char* const kEven = "Video resolution must be even. ";
      logError("cannot export video. Try editing your video configuration. ");
      if ((p_settings.width & 1) || (p_settings.height & 1)) logError("%s", kEven);
      // The last error is the one the status bar shows: the reason comes last, or the user reads
      // only that the configuration needs editing (a size past the decoders', a folder by the
      // video's name, libraries that cannot be loaded).
      if (!reason.empty() && reason != kEven) logError("%s", reason.c_str());
      return false;
    }
    writer.exporter = exporter.get();
  }

  beginRender();
  TimelineFrameRestore restore(m_scene);
  SceneRenderOptions options = p_options;
  options.samplerSeed = 0;  // the sequence's frame counter
  p_settings.isSequence = true;
  r_progress.pushScale(1.0f / float(frameCount));
  bool success = false;
  bool anyWritten = false;
  SmartReference<RenderJob> job;
  std::string jobName;
  auto finishJobs = [&] {
    if (!job) return;
    job->wait();
    if (job->succeeded() && onFrameWritten) onFrameWritten(jobName);
    job = nullptr;
  };
  // A sequence that ends early (cancelled, a frame that fails to render or to be written) makes
  // no video: a cut-short file under the final name would pass for the render, and with
  // overwrite on it would replace the older video. Numbered frames already written stay, each
  // whole. The last job has been waited for.
  auto stop = [&] {
    r_progress.popScale();
    endRender();
    if (exporter) exporter->discard();
    return false;
  };
  // The count runs in 64 bits so that a range ending at frame 4294967295 ends there instead of
  // wrapping to frame 0.
  for (uint64_t next = first; next <= last; ++next) {
    const uint32_t frame = uint32_t(next);
    timeline.setCurrentFrame(frame);
    m_scene.animateToCurrentFrame();
    if (dispatchEvents) dispatchEvents();
    ImageHandle image;
    r_progress.step = "frame " + std::to_string(next - first + 1) + "/" + std::to_string(frameCount);
    const int32_t result = renderFrame(image, p_settings, options, r_progress);
    // A failed denoise still gives its frame: as a numbered image it is written and the sequence
    // reports failure; a video that ends there is not made at all.
    if (result != FINAL_RENDER_DONE && !(result == FINAL_RENDER_FAILED && m_denoiseFailed && image)) {
      finishJobs();
      return stop();
    }
    if (result != FINAL_RENDER_DONE && writer.video) {
      finishJobs();
      logError("denoising failed at frame %u: no video was written to %s", frame, p_path.c_str());
      return stop();
    }
    if (!denoised) {
      options.randomSeed = 0;
      ++options.samplerSeed;
    }
    if (job) {
      finishJobs();
      if (!success) return stop();
    }
    if (r_progress.cancelled()) return stop();
    writer.frame = frame;
    jobName = writer.video ? p_path : writer.frameFileName();
    job = new RenderJob(std::move(image), writer, &success);
    anyWritten = true;
    defaultJobQueue().submit(job);
    if (result != FINAL_RENDER_DONE) {
      finishJobs();
      logWarning("denoising failed: frame %u was written without denoising", frame);
      return stop();
    }
  }
  r_progress.popScale();
  finishJobs();
  endRender();
  // The video is only there once its file is complete: an encoder that cannot drain, a disk
  // that fills while the index is written or a rename that fails leave no video, and the
  // older file at the path as it was.
  if (exporter && !exporter->finish()) success = false;
  logInfo("sequence render time: %.2f seconds", secondsSince(start));
  return anyWritten && success;
}

}  // namespace orvo
