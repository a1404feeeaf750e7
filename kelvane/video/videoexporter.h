// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VideoExporter: writes a sequence of rendered frames into one video file.
//
// The final render output makes one exporter per video file, adds every frame in order and
// finishes the file. The interface knows nothing of the library that encodes; the one
// implementation is VideoExporterFFmpeg.
//
// Life cycle: an exporter is open from a successful open until finish or discard (or
// destruction, which finishes an exporter that is still open). Frames are added only while it
// is open.
#pragma once

#include <memory>
#include <string>

#include "image/image.h"
#include "video/videoexportsettings.h"

namespace orvo {

class VideoExporter {
 public:
  // Finishes the file when the exporter is still open (the result is dropped).
  virtual ~VideoExporter();

  // Takes over the caller's reference to the image and releases it before returning. The
  // image must be BGRA8 and of the video's size, level 0 of layer 0 holding the picture with
  // row 0 at the bottom. An empty handle returns false and counts nothing; any other frame
  // uses up its place in time, also when it cannot be written (false), so the frames after it
  // keep their times.
  virtual bool addFrame(ImageHandle p_image) = 0;

  // Finalises the file; true when it is complete on disk. Calling it on a closed exporter does
  // nothing and returns false.
  virtual bool finish() = 0;

  // Closes the exporter without making a video: what it wrote so far is removed and the path
  // keeps what it held. Does nothing on a closed exporter.
  virtual void discard() = 0;

 protected:
  VideoExporter() = default;
  VideoExporter(const VideoExporter&) = delete;
  VideoExporter& operator=(const VideoExporter&) = delete;
};

// An open exporter for the path, or none when opening failed. The reason ("Video resolution
// must be even. " among them) is logged as an error, or, when r_reason asks for it, given there
// unlogged for the caller to report once.
std::unique_ptr<VideoExporter> createVideoExporter(const char* p_path, const VideoExportSettings& p_settings,
                                                   std::string* r_reason = nullptr);

}  // namespace orvo
