// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The settings a video file is opened with.
#pragma once

#include <cstdint>

namespace orvo {

enum VideoCodec : int32_t {
  VIDEO_CODEC_UNCOMPRESSED = 0,  // 32-bit BGRA frames stored as they are
  VIDEO_CODEC_H264 = 1,          // H.264, quality-controlled
};

struct VideoExportSettings {
  int32_t codec = VIDEO_CODEC_H264;  // VideoCodec; any other value fails the open
  int32_t width = 0;                 // pixels; H.264 needs even sizes
  int32_t height = 0;
  float frameRate = 30.0f;           // frames per second (the timeline's rate); must be above 0
  int32_t frameCount = 0;            // frames the caller means to add; kept, not used by the writer
  uint32_t quality = 90;             // 0 to 100 (above 100 counts as 100), H.264 only
};

}  // namespace orvo
