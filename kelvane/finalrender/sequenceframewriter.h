// SequenceFrameWriter: writes one finished frame of a sequence, either as the next frame of
// the video (the exporter is shared by every frame of the sequence and outlives them) or as the
// numbered image "%s_%05u.%s" (stem, frame, extension). Holds copies of everything it needs,
// so that it runs on a worker while the next frame renders.
#pragma once

#include <cstdint>
#include <string>

#include "finalrender/renderoutputsettings.h"
#include "image/image.h"

namespace orvo {

class VideoExporter;

struct SequenceFrameWriter {
  VideoExporter* exporter = nullptr;  // set for a video
  bool video = false;
  std::string path;       // the output path
  std::string stem;       // the path without the extension of its file name
  uint32_t frame = 0;
  std::string extension;  // of the format, without the dot
  RenderOutputSettings settings;

  // The numbered file name of the frame.
  std::string frameFileName() const;
  bool writeFrame(const ImageHandle& p_image) const;
};

}  // namespace orvo
