// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// libjpeg's fatal errors end in the error manager's error_exit, which must not return. Ours
// long-jumps back to the setjmp of the read or write in progress (never a C++ exception through
// libjpeg's C frames). The functions holding a setjmp keep no C++ objects of their own; the
// image handle and buffers live in a state record owned by the caller.
#include "imagefile/jpegfile.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"

namespace orvo {

using namespace imagefile_detail;

namespace {

struct JpegErrorManager {
  jpeg_error_mgr base;  // first, so that libjpeg's pointer is ours
  jmp_buf jump;
  // The compressed data ended (or met a marker) before the picture was complete: libjpeg only
  // warns, and fills the rest of the picture with grey.
  bool dataEndedEarly = false;
  // The data ended without an end-of-image marker (libjpeg warns and supplies one).
  bool endMarkerMissing = false;
  // ... and it ended before the last row of blocks of the scan being read.
  bool endedInsideScan = false;
};

[[noreturn]] void errorExit(j_common_ptr p_info) {
  longjmp(reinterpret_cast<JpegErrorManager*>(p_info->err)->jump, 1);
}
// libjpeg prints nothing of its own. Of its warnings (level -1) one is kept: the end of the
// data before the last block, which leaves part of the picture undecoded.
void outputMessage(j_common_ptr) {}
void emitMessage(j_common_ptr p_info, int p_level) {
  if (p_level >= 0) return;
  JpegErrorManager& errors = *reinterpret_cast<JpegErrorManager*>(p_info->err);
  if (p_info->err->msg_code == JWRN_HIT_MARKER) errors.dataEndedEarly = true;
  if (p_info->err->msg_code == JWRN_JPEG_EOF) {
    errors.endMarkerMissing = true;
    if (p_info->is_decompressor) {
      const auto* info = reinterpret_cast<const jpeg_decompress_struct*>(p_info);
      if (info->total_iMCU_rows > 0 && info->input_iMCU_row + 1 < info->total_iMCU_rows) errors.endedInsideScan = true;
    }
  }
}

// A progressive file sends each coefficient in scans of growing precision, and libjpeg records
// per component and coefficient the lowest bit received so far (-1 for none). A complete file
// brings every coefficient down to bit 0; one cut between two scans leaves some above it, a
// blurred or colourless picture, without a warning of its own.
bool progressiveScansMissing(const jpeg_decompress_struct& p_info) {
  if (!p_info.progressive_mode || p_info.coef_bits == nullptr) return false;
  for (int c = 0; c < p_info.num_components; ++c) {
    for (int k = 0; k < DCTSIZE2; ++k) {
      if (p_info.coef_bits[c][k] != 0) return true;
    }
  }
  return false;
}
void formatMessage(j_common_ptr, char* r_buffer) { r_buffer[0] = 0; }
void resetErrorManager(j_common_ptr) {}

void installErrorManager(JpegErrorManager& r_errors) {
  jpeg_std_error(&r_errors.base);
  r_errors.base.error_exit = errorExit;
  r_errors.base.output_message = outputMessage;
  r_errors.base.emit_message = emitMessage;
  r_errors.base.format_message = formatMessage;
  r_errors.base.reset_error_mgr = resetErrorManager;
}

enum class ReadResult { OK, INVALID, TOO_LARGE, TOO_SMALL, COLOR_SPACE, TRUNCATED, LIBRARY_ERROR };

// Every 8 x 8 block of every component starts with a Huffman-coded DC value of at least one
// bit, so a file holds at most 8 blocks per byte: with 64 samples a block and up to 4 x 4 luma
// blocks per chroma block, no Huffman-coded file decodes to more than 2048 samples per byte.
// Arithmetic coding has no such floor (a flat picture of 4096 x 4096 takes a kilobyte or two):
// those files are bounded by the largest image alone.
constexpr uint64_t kBestSamplesPerByte = 2048;

struct ReadState {
  std::vector<uint8_t> file;
  ImageHandle image;
};

ReadResult decode(jpeg_decompress_struct& r_info, JpegErrorManager& r_errors, ReadState& r_state) {
  if (setjmp(r_errors.jump)) return ReadResult::LIBRARY_ERROR;
  jpeg_create_decompress(&r_info);
  jpeg_mem_src(&r_info, r_state.file.data(), static_cast<unsigned long>(r_state.file.size()));
  if (jpeg_read_header(&r_info, TRUE) != JPEG_HEADER_OK) return ReadResult::INVALID;
  if (!isValidImageSide(r_info.image_width) || !isValidImageSide(r_info.image_height)) return ReadResult::TOO_LARGE;
  const uint64_t samples = uint64_t(r_info.image_width) * r_info.image_height * uint64_t(r_info.num_components);
  if (!r_info.arith_code && samples > uint64_t(r_state.file.size()) * kBestSamplesPerByte) return ReadResult::TOO_SMALL;
  jpeg_start_decompress(&r_info);
  if (r_info.out_color_space != JCS_GRAYSCALE && r_info.out_color_space != JCS_RGB) {
    jpeg_abort_decompress(&r_info);
    return ReadResult::COLOR_SPACE;
  }
  const bool grey = r_info.out_color_space == JCS_GRAYSCALE;
  // The decoder's output rows must fit the image's rows.
  if (r_info.output_components != (grey ? 1 : 3) || !isValidImageSide(r_info.output_width) ||
      !isValidImageSide(r_info.output_height)) {
    jpeg_abort_decompress(&r_info);
    return ReadResult::INVALID;
  }

  ImageDesc desc;
  desc.width = r_info.output_width;
  desc.height = r_info.output_height;
  desc.format = grey ? cpr::R8 : cpr::BGRA8;
  r_state.image = createImage(desc);
  if (!r_state.image) {
    jpeg_abort_decompress(&r_info);
    return ReadResult::LIBRARY_ERROR;
  }
  ImageLevel& level = r_state.image->level(0, 0);
  const uint32_t width = desc.width, height = desc.height;
  const size_t imageRowBytes = size_t(width) * (grey ? 1 : 4);
  while (r_info.output_scanline < height) {
    // Scanlines run from the top: scanline s is image row height - 1 - s.
    JSAMPROW row = level.data + size_t(height - 1 - r_info.output_scanline) * imageRowBytes;
    if (jpeg_read_scanlines(&r_info, &row, 1) != 1) break;
    if (!grey) {
      // R, G, B triples widen in place, last pixel first, to B, G, R, 255.
      for (uint32_t x = width; x-- > 0;) {
        const uint8_t r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
        row[x * 4] = b;
        row[x * 4 + 1] = g;
        row[x * 4 + 2] = r;
        row[x * 4 + 3] = 255;
      }
    }
  }
  // A progressive file has been read whole by now; its precision table is gone after finishing.
  // Only a file whose data ran out is judged by it: one that ends its scans early with an
  // end-of-image marker was written so.
  const bool scansMissing = r_errors.endMarkerMissing && progressiveScansMissing(r_info);
  // The arithmetic decoder gives no warning of its own when its data runs out (it decodes the
  // rest as zeros): such a file is cut short when its data ended before the last row of blocks.
  const bool arithmeticCut = r_info.arith_code && r_errors.endedInsideScan;
  jpeg_finish_decompress(&r_info);
  // A file cut short (or with its data broken off by a marker) is refused, not returned with
  // the missing part grey. A missing end-of-image marker alone loses nothing.
  if (r_errors.dataEndedEarly || scansMissing || arithmeticCut) return ReadResult::TRUNCATED;
  return ReadResult::OK;
}

struct WriteState {
  const ImageLevel* level = nullptr;
  bool grey = false;
  int quality = 95;
  std::vector<uint8_t> row;
  unsigned char* output = nullptr;  // libjpeg's memory destination (malloc'ed by libjpeg)
  unsigned long outputSize = 0;
};

bool encode(jpeg_compress_struct& r_info, JpegErrorManager& r_errors, WriteState& r_state) {
  if (setjmp(r_errors.jump)) return false;
  jpeg_create_compress(&r_info);
  jpeg_mem_dest(&r_info, &r_state.output, &r_state.outputSize);
  const ImageLevel& level = *r_state.level;
  r_info.image_width = level.width;
  r_info.image_height = level.height;
  r_info.input_components = r_state.grey ? 1 : 3;
  r_info.in_color_space = r_state.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&r_info);
  jpeg_simple_progression(&r_info);
  jpeg_set_quality(&r_info, r_state.quality, TRUE);
  jpeg_start_compress(&r_info, TRUE);
  const size_t imageRowBytes = size_t(level.width) * (r_state.grey ? 1 : 4);
  while (r_info.next_scanline < level.height) {
    // From the picture's top (the image's last row) down.
    const uint8_t* in = level.data + size_t(level.height - 1 - r_info.next_scanline) * imageRowBytes;
    uint8_t* out = r_state.row.data();
    if (r_state.grey) {
      std::memcpy(out, in, level.width);
    } else {
      for (uint32_t x = 0; x < level.width; ++x) {
        out[x * 3] = in[x * 4 + 2];
        out[x * 3 + 1] = in[x * 4 + 1];
        out[x * 3 + 2] = in[x * 4];
      }
    }
    JSAMPROW row = out;
    jpeg_write_scanlines(&r_info, &row, 1);
  }
  jpeg_finish_compress(&r_info);
  return true;
}

}  // namespace

ImageHandle readJPEG(Stream& p_stream) {
  if (!p_stream.isOpen()) return {};
  ReadState state;
  if (!readRemaining(p_stream, state.file)) {
    imageFileError("error reading JPEG file");
    return {};
  }
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  std::memset(&info, 0, sizeof(info));
  installErrorManager(errors);
  info.err = &errors.base;
  const ReadResult result = decode(info, errors, state);
  const int64_t width = info.image_width, height = info.image_height;
  jpeg_destroy_decompress(&info);
  switch (result) {
    case ReadResult::OK:
      return state.image;
    case ReadResult::INVALID:
      imageFileError("invalid jpeg file");
      return {};
    case ReadResult::TOO_LARGE:
      checkImageSides("JPEG", "invalid jpeg file", width, height);
      return {};
    case ReadResult::TOO_SMALL:
      imageFileError("jpeg file too small for its pixels; damaged or hostile file");
      return {};
    case ReadResult::COLOR_SPACE:
      imageFileError("unhandled color space");
      return {};
    case ReadResult::TRUNCATED:
      imageFileError("jpeg file is truncated or damaged: its data ends before the picture is complete");
      return {};
    default:
      imageFileError("error reading JPEG file");
      return {};
  }
}

uint32_t jpegWritableFormat(uint32_t p_format) {
  if (p_format == cpr::BGRA8 || p_format == cpr::R8) return p_format;
  return cpr::isSingleChannelFormat(p_format) ? cpr::R8 : cpr::BGRA8;
}

bool writeJPEG(ImageHandle p_image, Stream& p_stream, float p_quality) {
  if (!hasLevels(p_image)) return false;
  const uint32_t format = p_image->format();
  if (jpegWritableFormat(format) != format) {
    imageFileError("cannot write jpeg file (incompatible pixel format)");
    return false;
  }
  if (!p_stream.isOpen()) return false;
  WriteState state;
  state.level = &p_image->level(0, 0);
  state.grey = format == cpr::R8;
  // The integer part of quality x 100; the small bias keeps 0.95 (stored as 0.9499...) at 95.
  int quality = int(double(p_quality) * 100.0 + 1e-4);
  state.quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  state.row.assign(size_t(state.level->width) * 3, 0);

  jpeg_compress_struct info;
  JpegErrorManager errors;
  std::memset(&info, 0, sizeof(info));
  installErrorManager(errors);
  info.err = &errors.base;
  const bool ok = encode(info, errors, state);
  jpeg_destroy_compress(&info);
  // The file goes to the stream in one piece, only once compression has succeeded.
  bool written = false;
  if (ok) written = p_stream.write(state.output, int64_t(state.outputSize)) == int64_t(state.outputSize);
  std::free(state.output);
  if (!ok) {
    imageFileError("error writing JPEG file");
    return false;
  }
  return written;
}

}  // namespace orvo
