// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The one place the FFmpeg libraries' C headers are included (private to the video area).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace orvo {

// The library's text for an error code.
inline std::string ffmpegErrorText(int p_error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(p_error, text, sizeof(text));
  return text;
}

}  // namespace orvo
