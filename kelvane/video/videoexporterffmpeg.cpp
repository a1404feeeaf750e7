// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "video/videoexporterffmpeg.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/safefilewriter.h"
#include "video/ffmpeglibraries.h"

namespace orvo {

namespace {

constexpr int32_t kMaxVideoSide = int32_t(IMAGE_MAX_DIMENSION);

std::string sizeText(int32_t p_width, int32_t p_height) {
  return std::to_string(p_width) + " x " + std::to_string(p_height);
}

// Makes the closed temporary file durable, puts it in place of the target and makes the rename
// durable too.
bool commitAndRename(const std::string& p_temporary, const std::string& p_path) {
  const int64_t handle = fileOpen(p_temporary.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  if (handle < 0) return false;
  const bool committed = fileCommit(handle);
  const bool closed = fileClose(handle);
  if (!committed || !closed || std::rename(p_temporary.c_str(), p_path.c_str()) != 0) return false;
  const size_t slash = p_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p_path.substr(0, slash);
  const int folderHandle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderHandle >= 0) {
    ::fsync(folderHandle);  // file systems that cannot sync a folder count as synced
    ::close(folderHandle);
  }
  return true;
}

}  // namespace

VideoExporterFFmpeg::~VideoExporterFFmpeg() {
  if (!m_closed) finish();
  release();
}

int32_t VideoExporterFFmpeg::rateFactorForQuality(uint32_t p_quality) {
  const uint32_t quality = p_quality > 100 ? 100 : p_quality;
  return std::max(int32_t(1), int32_t(std::lround(51.0 * double(100 - quality) / 100.0)));
}

bool VideoExporterFFmpeg::failOpen(const std::string& p_message) {
  m_lastError = p_message;
  if (m_reportsOpenErrors) logError("%s", p_message.c_str());
  release();
  if (!m_temporaryPath.empty()) std::remove(m_temporaryPath.c_str());
  m_temporaryPath.clear();
  return false;
}

bool VideoExporterFFmpeg::open(const char* p_path, const VideoExportSettings& p_settings) {
  if (!m_closed) finish();
  release();
  m_streamIndex = -1;
  m_framesWritten = 0;
  m_framesStored = 0;
  m_width = p_settings.width;
  m_height = p_settings.height;
  m_quality = p_settings.quality;
  m_codec = p_settings.codec;
  m_frameRate = videoFrameRateFraction(p_settings.frameRate);
  m_path = p_path ? p_path : "";
  m_temporaryPath.clear();
  m_lastError.clear();

  // Everything that can be judged from the settings is judged before a file exists.
  if (m_codec != VIDEO_CODEC_UNCOMPRESSED && m_codec != VIDEO_CODEC_H264)
    return failOpen("video codec " + std::to_string(m_codec) + " is not supported (0 uncompressed, 1 H.264)");
  if (m_width < 1 || m_height < 1 || m_width > kMaxVideoSide || m_height > kMaxVideoSide)
    return failOpen("video size " + sizeText(m_width, m_height) + " is not valid");
  // 4:2:0 chroma covers 2 x 2 pixels.
  if (m_codec == VIDEO_CODEC_H264 && (m_width % 2 != 0 || m_height % 2 != 0))
    return failOpen("Video resolution must be even. ");
  if (!std::isfinite(p_settings.frameRate) || !(p_settings.frameRate > 0.0f))
    return failOpen("video frame rate must be above 0");
  if (m_frameRate.num == 0) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g", double(p_settings.frameRate));
    return failOpen(std::string("video frame rate ") + text + " cannot be written as a fraction");
  }
  if (m_path.empty()) return failOpen("no video file path given");
  std::string unavailable;
  m_ff = FFmpegLibraries::get(&unavailable);
  if (!m_ff) return failOpen(unavailable);
  // FFmpeg's decoders, and the players and tools built on them, refuse frames past their image
  // limit: a larger video would be written whole and open nowhere (libx264 refuses it too, with
  // a bare "Invalid argument").
  if (m_ff->av_image_check_size(uint32_t(m_width), uint32_t(m_height), 0, nullptr) < 0)
    return failOpen("video size " + sizeText(m_width, m_height) + " is too large for a video file");
  const AVOutputFormat* container = m_ff->av_guess_format(nullptr, m_path.c_str(), nullptr);
  if (!container || (container->flags & AVFMT_NOFILE))
    return failOpen("no video container is known for '" + m_path + "'");
  const AVCodecID codecId = m_codec == VIDEO_CODEC_H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_RAWVIDEO;
  if (m_ff->avformat_query_codec(container, codecId, FF_COMPLIANCE_NORMAL) != 1)
    return failOpen(std::string("a ") + container->name + " file cannot hold " +
                    (m_codec == VIDEO_CODEC_H264 ? "H.264" : "uncompressed") + " video: '" + m_path + "'");
  if (folderExists(m_path.c_str())) return failOpen("cannot write video file '" + m_path + "': it is a folder");

  // Hidden, beside the target: the rename stays on one file system and file browsers do not
  // show a half-written video.
  // A link stays a link: the video goes in place of the file it points to.
  m_target = replacedFilePath(m_path);
  const std::string temporary = newTemporaryPathBeside(m_target);
  int error = m_ff->avformat_alloc_output_context2(&m_muxer, container, nullptr, temporary.c_str());
  if (error < 0) return failOpen("cannot set up video file '" + m_path + "': " + m_ff->errorText(error));
  AVStream* stream = m_ff->avformat_new_stream(m_muxer, nullptr);
  m_packet = m_ff->av_packet_alloc();
  if (!stream || !m_packet) return failOpen("cannot set up video file '" + m_path + "': out of memory");
  m_streamIndex = stream->index;
  const AVRational frameTime = {m_frameRate.den, m_frameRate.num};
  const AVRational rate = {m_frameRate.num, m_frameRate.den};
  stream->time_base = frameTime;
  stream->avg_frame_rate = rate;
  stream->r_frame_rate = rate;

  if (m_codec == VIDEO_CODEC_H264) {
    if (!openH264Encoder()) return false;
    error = m_ff->avcodec_parameters_from_context(stream->codecpar, m_encoder);
    if (error < 0) return failOpen("cannot set up video file '" + m_path + "': " + m_ff->errorText(error));
  } else {
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    par->codec_tag = 0;
    par->format = AV_PIX_FMT_BGRA;
    par->bits_per_coded_sample = 32;
    par->width = m_width;
    par->height = m_height;
    par->sample_aspect_ratio = {1, 1};
    par->bit_rate = int64_t(std::min(double(m_width) * m_height * 32.0 * m_frameRate.num / m_frameRate.den, 1e18));
  }

  error = m_ff->avio_open(&m_muxer->pb, temporary.c_str(), AVIO_FLAG_WRITE);
  if (error < 0) return failOpen("cannot write video file '" + m_path + "': " + m_ff->errorText(error));
  // From here on a file exists: every failure removes it.
  m_temporaryPath = temporary;
  AVDictionary* options = nullptr;
  m_ff->av_dict_set(&options, "movflags", "+faststart", 0);
  error = m_ff->avformat_write_header(m_muxer, &options);
  m_ff->av_dict_free(&options);
  if (error < 0) return failOpen("cannot write video file '" + m_path + "': " + m_ff->errorText(error));
  // The muxer may keep a coarser time base than the frames' own (AVI gives video above 1000
  // frames a second 600): frames would share timestamps and the file would play at another
  // rate. A frame (den / num seconds) must span at least one unit (tb.num / tb.den seconds).
  const AVRational chosen = m_muxer->streams[m_streamIndex]->time_base;
  if (chosen.num <= 0 || chosen.den <= 0 || int64_t(m_frameRate.den) * chosen.den < int64_t(m_frameRate.num) * chosen.num) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g", double(p_settings.frameRate));
    return failOpen(std::string("a ") + container->name + " file cannot hold video at " + text +
                    " frames a second: '" + m_path + "'");
  }

  m_closed = false;
  return true;
}

bool VideoExporterFFmpeg::openH264Encoder() {
  const AVCodec* codec = m_ff->avcodec_find_encoder_by_name("libx264");
  if (!codec) return failOpen("the H.264 encoder libx264 is not available");
  m_encoder = m_ff->avcodec_alloc_context3(codec);
  m_picture = m_ff->av_frame_alloc();
  if (!m_encoder || !m_picture) return failOpen("cannot set up video file '" + m_path + "': out of memory");
  m_encoder->width = m_width;
  m_encoder->height = m_height;
  m_encoder->time_base = {m_frameRate.den, m_frameRate.num};
  m_encoder->framerate = {m_frameRate.num, m_frameRate.den};
  m_encoder->sample_aspect_ratio = {1, 1};
  m_encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  m_encoder->color_range = AVCOL_RANGE_JPEG;
  m_encoder->color_primaries = AVCOL_PRI_BT709;
  m_encoder->color_trc = AVCOL_TRC_IEC61966_2_1;
  m_encoder->colorspace = AVCOL_SPC_BT709;
  if (m_muxer->oformat->flags & AVFMT_GLOBALHEADER) m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = nullptr;
  m_ff->av_dict_set(&options, "preset", "medium", 0);
  m_ff->av_dict_set_int(&options, "crf", rateFactorForQuality(m_quality), 0);
  m_ff->av_dict_set(&options, "threads", "auto", 0);
  int error = m_ff->avcodec_open2(m_encoder, codec, &options);
  m_ff->av_dict_free(&options);
  if (error < 0) return failOpen("cannot open the H.264 encoder: " + m_ff->errorText(error));

  // Full-range BT.709 on both sides: for RGB input only the output side's matrix and range
  // take effect.
  m_converter = m_ff->sws_getContext(m_width, m_height, AV_PIX_FMT_BGRA, m_width, m_height, AV_PIX_FMT_YUV420P,
                               SWS_BICUBIC, nullptr, nullptr, nullptr);
  const int* bt709 = m_ff->sws_getCoefficients(SWS_CS_ITU709);
  if (!m_converter || m_ff->sws_setColorspaceDetails(m_converter, bt709, 1, bt709, 1, 0, 1 << 16, 1 << 16) < 0)
    return failOpen("cannot set up the BGRA to 4:2:0 conversion for " + sizeText(m_width, m_height));

  m_picture->format = AV_PIX_FMT_YUV420P;
  m_picture->width = m_width;
  m_picture->height = m_height;
  m_picture->color_range = AVCOL_RANGE_JPEG;
  m_picture->color_primaries = AVCOL_PRI_BT709;
  m_picture->color_trc = AVCOL_TRC_IEC61966_2_1;
  m_picture->colorspace = AVCOL_SPC_BT709;
  error = m_ff->av_frame_get_buffer(m_picture, 0);
  if (error < 0) return failOpen("cannot set up video file '" + m_path + "': " + m_ff->errorText(error));
  return true;
}

bool VideoExporterFFmpeg::refuseFrame(uint32_t p_frame, const std::string& p_message) {
  m_lastError = "video frame " + std::to_string(p_frame) + " of '" + m_path + "': " + p_message;
  logError("%s", m_lastError.c_str());
  return false;
}

bool VideoExporterFFmpeg::addFrame(ImageHandle p_image) {
  // p_image holds the caller's reference and lets it go on every way out.
  const Image* image = p_image.get();
  if (!image || m_closed) return false;
  const uint32_t frame = m_framesWritten++;

  if (!image->isAllocated() || image->format() != cpr::BGRA8 || image->width() != uint32_t(m_width) ||
      image->height() != uint32_t(m_height)) {
    return refuseFrame(frame, "needs a BGRA8 image of " + sizeText(m_width, m_height) + ", got " +
                                  cpr::pixelFormatName(image->format()) + " " +
                                  sizeText(int32_t(image->width()), int32_t(image->height())));
  }
  const ImageLevel& level = image->level(0, 0);
  const int rowBytes = m_width * 4;
  // The picture's top row is the image's last.
  const uint8_t* topRow = level.data + size_t(m_height - 1) * size_t(rowBytes);

  if (m_codec == VIDEO_CODEC_H264) {
    int error = m_ff->av_frame_make_writable(m_picture);
    if (error < 0) return refuseFrame(frame, m_ff->errorText(error));
    const uint8_t* source[1] = {topRow};
    const int sourceStride[1] = {-rowBytes};
    if (m_ff->sws_scale(m_converter, source, sourceStride, 0, m_height, m_picture->data, m_picture->linesize) != m_height)
      return refuseFrame(frame, "the conversion to 4:2:0 failed");
    m_picture->pts = frame;
    if (!encodeAndWrite(m_picture)) return refuseFrame(frame, "the encoder refused it");
    ++m_framesStored;
    return true;
  }

  const int frameBytes = rowBytes * m_height;
  int error = m_ff->av_new_packet(m_packet, frameBytes);
  if (error < 0) return refuseFrame(frame, m_ff->errorText(error));
  for (int y = 0; y < m_height; ++y)
    std::memcpy(m_packet->data + size_t(y) * size_t(rowBytes), topRow - ptrdiff_t(y) * rowBytes, size_t(rowBytes));
  m_packet->pts = frame;
  m_packet->dts = frame;
  m_packet->duration = 1;
  m_packet->flags |= AV_PKT_FLAG_KEY;
  if (!writePacket()) return refuseFrame(frame, "it cannot be written");
  ++m_framesStored;
  return true;
}

bool VideoExporterFFmpeg::encodeAndWrite(AVFrame* p_frame) {
  // A null frame drains the encoder.
  if (m_ff->avcodec_send_frame(m_encoder, p_frame) < 0) return false;
  for (;;) {
    const int error = m_ff->avcodec_receive_packet(m_encoder, m_packet);
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return true;
    if (error < 0 || !writePacket()) return false;
  }
}

bool VideoExporterFFmpeg::writePacket() {
  AVStream* stream = m_muxer->streams[m_streamIndex];
  m_ff->av_packet_rescale_ts(m_packet, AVRational{m_frameRate.den, m_frameRate.num}, stream->time_base);
  m_packet->stream_index = m_streamIndex;
  // The muxer takes the packet's data and leaves the packet blank.
  return m_ff->av_interleaved_write_frame(m_muxer, m_packet) >= 0;
}

bool VideoExporterFFmpeg::finish() {
  if (m_closed) return false;
  m_closed = true;
  if (m_framesStored == 0) {
    // Nothing to put in place of what the path holds. Not an error of its own: the caller
    // has reported why no frame came (a cancel reports nothing).
    m_lastError = "video file '" + m_path + "' was not written: no frame reached it";
    logInfo("%s", m_lastError.c_str());
    release();
    std::remove(m_temporaryPath.c_str());
    m_temporaryPath.clear();
    return false;
  }
  bool ok = !m_encoder || encodeAndWrite(nullptr);
  ok = m_ff->av_write_trailer(m_muxer) >= 0 && ok;
  ok = m_muxer->pb->error == 0 && ok;
  ok = m_ff->avio_closep(&m_muxer->pb) >= 0 && ok;
  ok = ok && commitAndRename(m_temporaryPath, m_target);
  if (!ok) {
    m_lastError = "cannot finish video file '" + m_path + "'";
    logError("%s", m_lastError.c_str());
    std::remove(m_temporaryPath.c_str());
  }
  m_temporaryPath.clear();
  release();
  return ok;
}

void VideoExporterFFmpeg::discard() {
  if (m_closed) return;
  m_closed = true;
  release();
  std::remove(m_temporaryPath.c_str());
  m_temporaryPath.clear();
}

void VideoExporterFFmpeg::release() {
  if (!m_ff) return;  // nothing was made before the libraries were there
  if (m_muxer) {
    if (m_muxer->pb) m_ff->avio_closep(&m_muxer->pb);
    m_ff->avformat_free_context(m_muxer);
    m_muxer = nullptr;
  }
  m_ff->avcodec_free_context(&m_encoder);
  m_ff->sws_freeContext(m_converter);
  m_converter = nullptr;
  m_ff->av_frame_free(&m_picture);
  m_ff->av_packet_free(&m_packet);
}

}  // namespace orvo
