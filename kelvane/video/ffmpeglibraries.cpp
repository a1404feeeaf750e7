// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "video/ffmpeglibraries.h"

#include <dlfcn.h>

#include <mutex>

namespace orvo {

namespace {

// The file names of the libraries the headers describe, in load order (each after the ones it
// needs).
constexpr const char* kAvutilFile = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kSwscaleFile = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
constexpr const char* kAvcodecFile = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformatFile = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

std::string lastLoaderError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

const FFmpegLibraries* FFmpegLibraries::get(std::string* r_error) {
  static FFmpegLibraries s_libraries;
  static std::string s_error;
  static std::once_flag s_loaded;
  std::call_once(s_loaded, [] { s_error = s_libraries.load(); });
  if (s_error.empty()) return &s_libraries;
  if (r_error) *r_error = "the video libraries cannot be loaded: " + s_error;
  return nullptr;
}

std::string FFmpegLibraries::load() {
  struct Library {
    const char* file;
    void* handle;
  };
  Library avutil{kAvutilFile, nullptr}, swscale{kSwscaleFile, nullptr}, avcodec{kAvcodecFile, nullptr},
      avformat{kAvformatFile, nullptr};
  for (Library* library : {&avutil, &swscale, &avcodec, &avformat}) {
    library->handle = dlopen(library->file, RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) return lastLoaderError();
  }
#define KV_FFMPEG_RESOLVE(p_library, p_function)                                                   \
  p_function = reinterpret_cast<decltype(p_function)>(dlsym(p_library.handle, #p_function));     \
  if (!p_function) return std::string(p_library.file) + ": " + lastLoaderError();
  KV_FFMPEG_ENTRY_POINTS(KV_FFMPEG_RESOLVE)
#undef KV_FFMPEG_RESOLVE
  // The libraries report their progress on standard error; failures reach our log through the
  // results they return, so only their own errors stay on.
  av_log_set_level(AV_LOG_ERROR);
  return {};
}

std::string FFmpegLibraries::errorText(int p_error) const {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(p_error, text, sizeof(text));
  return text;
}

}  // namespace orvo
