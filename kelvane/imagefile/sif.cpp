// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/sif.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"
#include "cpr/pixelformat.h"

namespace orvo {
namespace {

constexpr uint32_t SIF_HEADER_SIZE = 48;        // after the magic
constexpr uint32_t SIF_FLAGS = 0x100F;
constexpr uint32_t SIF_PIXEL_FORMAT_SIZE = 16;
constexpr uint32_t SIF_FLOAT_BIT = 1;
// A run's counts are 16-bit; zero words are counted whole, so one run skips at most 16,383
// words and takes at most 16,383 literal words (plus a tail of under four bytes).
constexpr uint32_t SIF_MAX_RUN_WORDS = 0xFFFF / 4;

struct SifLayout {
  uint8_t format;
  uint32_t bytesPerPixel;
  uint32_t channels;
  bool halfFloat;
};
constexpr SifLayout kWritten[] = {
    {cpr::BGRA8, 4, 4, false}, {cpr::RGBA16, 8, 4, false},    {cpr::RGBA_FLOAT16, 8, 4, true},
    {cpr::R8, 1, 1, false},    {cpr::R16, 2, 1, false},       {cpr::RG8, 2, 2, false},
    {cpr::RG16, 4, 2, false},  {cpr::R_FLOAT16, 2, 1, true},  {cpr::RG_FLOAT16, 4, 2, true},
};

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
bool wordIsZero(const uint8_t* p) { return (p[0] | p[1] | p[2] | p[3]) == 0; }

// Appends the runs of one row to r_out.
void encodeRow(const uint8_t* p_row, uint64_t p_rowBytes, std::vector<uint8_t>& r_out) {
  uint64_t at = 0;
  while (at < p_rowBytes) {
    uint64_t literalStart = at;
    for (uint32_t words = 0; words < SIF_MAX_RUN_WORDS && literalStart + 4 <= p_rowBytes && wordIsZero(p_row + literalStart);
         ++words)
      literalStart += 4;
    uint64_t literalEnd = literalStart;
    for (uint32_t words = 0; words < SIF_MAX_RUN_WORDS && literalEnd + 4 <= p_rowBytes && !wordIsZero(p_row + literalEnd);
         ++words)
      literalEnd += 4;
    if (p_rowBytes - literalEnd < 4) literalEnd = p_rowBytes;  // a tail too short for a word
    const uint32_t skip = uint32_t(literalStart - at);
    const uint32_t literal = uint32_t(literalEnd - literalStart);
    const uint8_t counts[4] = {uint8_t(skip), uint8_t(skip >> 8), uint8_t(literal), uint8_t(literal >> 8)};
    r_out.insert(r_out.end(), counts, counts + 4);
    r_out.insert(r_out.end(), p_row + literalStart, p_row + literalEnd);
    at = literalEnd;
  }
}

}  // namespace

bool writeSIF(ImageHandle p_image, Stream& p_stream) {
  ImageHandle image = std::move(p_image);
  if (!p_stream.isOpen() || !hasLevels(image)) return false;
  const SifLayout* layout = nullptr;
  for (const SifLayout& l : kWritten)
    if (l.format == image->format()) layout = &l;
  if (!layout) {
    imageFileError("cannot write SIF file, image pixel format is not supported");
    return false;
  }
  uint8_t header[4 + SIF_HEADER_SIZE] = {};
  std::memcpy(header, "SIF ", 4);
  putU32(header + 4, SIF_HEADER_SIZE);
  putU32(header + 8, SIF_FLAGS);
  putU32(header + 12, image->height());
  putU32(header + 16, image->width());
  putU32(header + 20, SIF_PIXEL_FORMAT_SIZE);
  putU32(header + 24, layout->halfFloat ? SIF_FLOAT_BIT : 0);
  putU32(header + 28, layout->bytesPerPixel);
  putU32(header + 32, layout->channels);
  bool ok = p_stream.write(header, sizeof(header)) == int64_t(sizeof(header));

  const ImageLevel& level = image->level(0, 0);
  const uint64_t rowBytes = uint64_t(level.width) * layout->bytesPerPixel;
  std::vector<uint8_t> runs;
  for (uint32_t y = 0; ok && y < level.height; ++y) {
    runs.clear();
    encodeRow(level.data + y * rowBytes, rowBytes, runs);
    ok = p_stream.write(runs.data(), int64_t(runs.size())) == int64_t(runs.size());
  }
  if (!ok) imageFileError("cannot write SIF file (the stream did not take the data)");
  return ok;
}

// The most bytes one run can cover (65535 skipped and 65535 literal), and how far short of its
// runs a file may be and still give the rows it holds.
constexpr uint64_t kMostBytesPerRun = 131070;
constexpr uint64_t kShortFileSlack = 4096;

ImageHandle readSIF(Stream& p_stream) {
  if (!p_stream.isOpen()) return ImageHandle();
  uint8_t header[4 + SIF_HEADER_SIZE] = {};
  if (p_stream.read(header, 4) != 4 || std::memcmp(header, "SIF ", 4) != 0) {
    imageFileError("invalid sif file");
    return ImageHandle();
  }
  p_stream.read(header + 4, 4);
  if (getU32(header + 4) != SIF_HEADER_SIZE) {
    imageFileError("header size mismatch; invalid sif file");
    return ImageHandle();
  }
  p_stream.read(header + 8, SIF_HEADER_SIZE - 4);
  if (getU32(header + 20) != SIF_PIXEL_FORMAT_SIZE) {
    imageFileError("pixelformat header size mismatch; invalid sif file");
    return ImageHandle();
  }
  const uint32_t height = getU32(header + 12);
  const uint32_t width = getU32(header + 16);
  const bool halfFloat = (getU32(header + 24) & SIF_FLOAT_BIT) != 0;
  const uint32_t bytesPerPixel = getU32(header + 28);
  const uint32_t channels = getU32(header + 32);
  uint32_t format = cpr::PIXEL_FORMAT_NONE;
  if (!halfFloat) {
    if (bytesPerPixel == 4 && channels == 4) format = cpr::BGRA8;
    else if (bytesPerPixel == 4 && channels == 2) format = cpr::RG16;
    else if (bytesPerPixel == 2 && channels == 2) format = cpr::RG8;
    else if (bytesPerPixel == 1 && channels == 1) format = cpr::R8;
    else if (bytesPerPixel == 8 && channels == 4) format = cpr::RGBA16;
  }
  if (format == cpr::PIXEL_FORMAT_NONE) {
    imageFileError("Format with %i channels and %i bytes per pixel not handled yet\n", int(channels), int(bytesPerPixel));
    return ImageHandle();
  }
  // Every row needs at least one run of 4 bytes per 131070 bytes it covers. A file cut short by
  // a little still gives the rows it holds; one that could hold only a sliver of the announced
  // picture is refused before the picture is allocated.
  const uint64_t runsPerRow = (uint64_t(width) * bytesPerPixel + kMostBytesPerRun - 1) / kMostBytesPerRun;
  if (uint64_t(height) * std::max<uint64_t>(runsPerRow, 1) * 4 > uint64_t(imagefile_detail::bytesLeft(p_stream)) + kShortFileSlack) {
    imageFileError("sif file too small for its %u x %u pixels; damaged or hostile file", width, height);
    return ImageHandle();
  }
  ImageDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = uint8_t(format);
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return ImageHandle();

  ImageLevel& level = image->level(0, 0);
  const uint64_t rowBytes = uint64_t(level.width) * bytesPerPixel;
  for (uint32_t y = 0; y < level.height; ++y) {
    uint8_t* row = level.data + y * rowBytes;
    uint64_t at = 0;
    while (at < rowBytes) {
      uint8_t counts[4];
      if (p_stream.read(counts, 4) != 4) {
        // Nothing more can be read: the remaining rows stay as allocated.
        imageFileError("Error reading row in SIF image");
        return image;
      }
      const uint32_t skip = counts[0] | counts[1] << 8;
      const uint32_t literal = counts[2] | counts[3] << 8;
      if (at + skip + literal > rowBytes) {
        imageFileError("Trying to read past the line (%i of %i)", int(at + skip + literal), int(rowBytes));
        break;
      }
      if (skip + literal == 0) {
        // A run that covers nothing would never finish the row.
        imageFileError("Error reading row in SIF image");
        break;
      }
      std::memset(row + at, 0, skip);
      at += skip;
      if (literal && p_stream.read(row + at, literal) != int64_t(literal)) {
        imageFileError("Error reading row in SIF image");
        return image;
      }
      at += literal;
    }
  }
  return image;
}

}  // namespace orvo
