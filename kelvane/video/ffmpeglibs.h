// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The one place the FFmpeg libraries' C headers are included (private to the video area), and
// the list of every entry point the area calls. The headers give the types and constants only:
// the functions are reached through FFmpegLibraries (video/ffmpeglibraries.h), which loads the
// libraries when a video is first opened.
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

// X(library, function) for every FFmpeg function the video area calls; library is one of
// avutil, swscale, avcodec, avformat. A function called anywhere else must be added here.
#define KV_FFMPEG_ENTRY_POINTS(X)                \
  X(avutil, av_log_set_level)                   \
  X(avutil, av_strerror)                        \
  X(avutil, av_dict_set)                        \
  X(avutil, av_dict_set_int)                    \
  X(avutil, av_dict_free)                       \
  X(avutil, av_frame_alloc)                     \
  X(avutil, av_frame_free)                      \
  X(avutil, av_frame_get_buffer)                \
  X(avutil, av_frame_make_writable)             \
  X(avutil, av_image_check_size)                \
  X(swscale, sws_getContext)                    \
  X(swscale, sws_getCoefficients)               \
  X(swscale, sws_setColorspaceDetails)          \
  X(swscale, sws_scale)                         \
  X(swscale, sws_freeContext)                   \
  X(avcodec, av_packet_alloc)                   \
  X(avcodec, av_packet_free)                    \
  X(avcodec, av_new_packet)                     \
  X(avcodec, av_packet_rescale_ts)              \
  X(avcodec, avcodec_find_encoder_by_name)      \
  X(avcodec, avcodec_alloc_context3)            \
  X(avcodec, avcodec_free_context)              \
  X(avcodec, avcodec_open2)                     \
  X(avcodec, avcodec_parameters_from_context)   \
  X(avcodec, avcodec_send_frame)                \
  X(avcodec, avcodec_receive_packet)            \
  X(avformat, av_guess_format)                  \
  X(avformat, avformat_query_codec)             \
  X(avformat, avformat_alloc_output_context2)   \
  X(avformat, avformat_free_context)            \
  X(avformat, avformat_new_stream)              \
  X(avformat, avformat_write_header)            \
  X(avformat, av_interleaved_write_frame)       \
  X(avformat, av_write_trailer)                 \
  X(avformat, avio_open)                        \
  X(avformat, avio_closep)
