// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FFmpegLibraries: the FFmpeg libraries, loaded on first use.
//
// The video area does not link FFmpeg: libavcodec alone brings in more than a hundred shared
// libraries (its codecs' own), and the dynamic linker would map and relocate them at the start
// of every program that links the area, video or not. Instead the first video that is opened
// loads libavutil, libswscale, libavcodec and libavformat with dlopen, by the names of the major
// versions the headers were built against (so the structures the headers describe are the
// loaded ones), and resolves every entry point of KV_FFMPEG_ENTRY_POINTS (video/ffmpeglibs.h).
// The libraries stay loaded until the process ends.
//
// A library that is missing or lacks an entry point is no crash: get() returns null with the
// reason, every later call returns the same, and the caller reports it as its own error.
//
// Thread safety: get() may be called from any thread; the first call loads, the others wait for
// it. The entry points are FFmpeg's own and as thread-safe as FFmpeg says.
#pragma once

#include <string>

#include "video/ffmpeglibs.h"

namespace orvo {

class FFmpegLibraries {
 public:
  // The loaded libraries, or null when they cannot be loaded; then r_error (when given) holds
  // "the video libraries cannot be loaded: <reason>".
  static const FFmpegLibraries* get(std::string* r_error = nullptr);

  // The library's text for an error code.
  std::string errorText(int p_error) const;

  // One pointer per entry point, named as the function and typed by its declaration.
#define KV_FFMPEG_MEMBER(p_library, p_function) decltype(&::p_function) p_function = nullptr;
  KV_FFMPEG_ENTRY_POINTS(KV_FFMPEG_MEMBER)
#undef KV_FFMPEG_MEMBER

 private:
  FFmpegLibraries() = default;
  // Loads everything; empty on success, else the reason.
  std::string load();
};

}  // namespace orvo
