// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VideoExporterFFmpeg: the video exporter on the FFmpeg libraries.
//
// libavformat writes the container, chosen from the file name's extension ("mp4", "avi",
// anything it knows). Codec 1 is H.264 from libx264, preset "medium" with the constant rate
// factor round(51 x (100 - quality) / 100), at least 1 (rate factor 0 makes a lossless stream
// of the High 4:4:4 Predictive profile, which players and browsers do not decode), in 4:2:0
// at full range: libswscale converts each
// BGRA frame with the BT.709 matrix, and the stream is tagged full range, BT.709 primaries and
// matrix, sRGB transfer; MP4 files get their index in front (+faststart). Codec 0 stores the
// BGRA frames as they are (rawvideo, 32 bits per pixel). The frame rate is kept as a fraction
// (video/videoframerate.h); frame n starts at n frame periods.
//
// Crash-safe writing: the encoder writes a hidden temporary file beside the target
// (".<name>.tmp-<pid>-<n>", named as the safe writer names its own: opening removes those of
// the target that killed writes left), and finish() syncs it, renames it over the path and
// syncs the folder; a path that is a symbolic link replaces the file it points to.
// libavformat does this file's input and output itself (the MP4 muxer reads the file back by
// name to move its index to the front), so it is not written through a core stream. A failed open leaves no file behind, a
// failed finish removes the temporary file and leaves an older file at the path untouched, and
// the path shows no file until the video is complete. A video that no frame reached (a sequence
// cancelled or failing before its first frame was written) is no video: finishing it removes
// the temporary file, keeps what the path holds and returns false. discard() does the same for
// a video that has frames (a sequence cancelled or failing part-way).
//
// The libraries are loaded when the first open gets past the settings' checks
// (video/ffmpeglibraries.h); when they cannot be, that open fails with the reason.
//
// Images have row 0 at the bottom; video frames start at the top row. Frames are flipped on the
// way in (the conversion or the one copy reads rows from the last), not copied twice.
#pragma once

#include <cstdint>
#include <string>

#include "video/videoexporter.h"
#include "video/videoframerate.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace orvo {

class FFmpegLibraries;

class VideoExporterFFmpeg final : public VideoExporter {
 public:
  VideoExporterFFmpeg() = default;
  ~VideoExporterFFmpeg() override;

  // Opens the file for the settings. False when anything fails, with the reason kept in
  // lastError() and logged as an error unless the caller reports it (setReportsOpenErrors);
  // then no file was made and the exporter stays closed. A codec
  // other than 0 or 1, a size below 1 or above 16384, an odd size for H.264 ("Video resolution
  // must be even. "), a rate that is not above 0, a size past what FFmpeg's decoders take ("is too
  // large", 16384 x 16384 among them) and a file name no container is known for all fail before
  // any file exists. Opening an open exporter finishes its file first.
  bool open(const char* p_path, const VideoExportSettings& p_settings);

  bool addFrame(ImageHandle p_image) override;
  bool finish() override;
  void discard() override;

  bool isClosed() const { return m_closed; }
  // Frame numbers used since the open (refused frames included, empty handles not).
  uint32_t framesWritten() const { return m_framesWritten; }
  VideoFrameRate frameRate() const { return m_frameRate; }
  // The H.264 constant rate factor (1 to 51) for a quality from 0 to 100 (higher values count as 100).
  static int32_t rateFactorForQuality(uint32_t p_quality);
  // The reason of the last failed open, frame or finish; empty when none failed.
  const std::string& lastError() const { return m_lastError; }
  // Off: a failed open only keeps its reason in lastError(), for a caller that logs it itself.
  void setReportsOpenErrors(bool p_reports) { m_reportsOpenErrors = p_reports; }

 private:
  bool failOpen(const std::string& p_message);
  bool refuseFrame(uint32_t p_frame, const std::string& p_message);
  bool openH264Encoder();
  bool encodeAndWrite(AVFrame* p_frame);
  bool writePacket();
  // Frees every library object and closes the temporary file; keeps the counters.
  void release();

  const FFmpegLibraries* m_ff = nullptr;  // loaded by the first open that gets to the libraries
  bool m_closed = true;                 // true until an open succeeds, and after finish
  AVFormatContext* m_muxer = nullptr;   // owns the output file while open
  int32_t m_streamIndex = -1;           // the video stream in m_muxer, -1 until added
  uint32_t m_framesWritten = 0;         // the next frame's number
  uint32_t m_framesStored = 0;          // frames the muxer or the encoder took
  int32_t m_width = 0;                  // pixels, from the settings
  int32_t m_height = 0;
  VideoFrameRate m_frameRate;           // also the time base, one tick per frame: den / num s
  uint32_t m_quality = 0;               // from the settings
  int32_t m_codec = -1;                 // VideoCodec of the stream

  AVCodecContext* m_encoder = nullptr;  // H.264 only
  SwsContext* m_converter = nullptr;    // BGRA to 4:2:0, H.264 only
  AVFrame* m_picture = nullptr;         // the encoder's input picture, H.264 only
  AVPacket* m_packet = nullptr;

  std::string m_path;                   // the file the video becomes at finish
  std::string m_target;                 // m_path, or the file it links to: the one replaced
  std::string m_temporaryPath;          // the file being written, beside m_target
  std::string m_lastError;
  bool m_reportsOpenErrors = true;
};

}  // namespace orvo
