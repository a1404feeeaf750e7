// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/exrfile.h"

#include <tinyexr.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"

namespace orvo {

using namespace imagefile_detail;

namespace {

constexpr uint32_t kMagic = 20000630;
constexpr const char* kInvalidError = "invalid exr file";
// The most decoded sample data tinyexr is asked to hold for one file.
constexpr uint64_t kMaxDecodedBytes = uint64_t(4) << 30;

// Frees what tinyexr allocated, whatever happens.
struct ExrHolder {
  EXRHeader header;
  EXRImage image;
  bool imageLoaded = false;
  ExrHolder() {
    InitEXRHeader(&header);
    InitEXRImage(&image);
  }
  // A header that failed to parse may still hold what tinyexr allocated before the failure.
  ~ExrHolder() {
    if (imageLoaded) FreeEXRImage(&image);
    FreeEXRHeader(&header);
  }
};

const char* errorText(const char* p_error) { return p_error ? p_error : ""; }

uint32_t sampleBytes(int p_pixelType) { return p_pixelType == TINYEXR_PIXELTYPE_HALF ? 2 : 4; }

}  // namespace

ImageHandle readEXR(Stream& p_stream) {
  if (!p_stream.isOpen()) return {};
  std::vector<uint8_t> file;
  if (!readRemaining(p_stream, file) || file.size() <= 7 || readLE32(file.data()) != kMagic || file[4] != 2) {
    imageFileError("%s", kInvalidError);
    return {};
  }
  if (file[5] & 0x10) {
    imageFileError("multipart EXR files not supported");
    return {};
  }

  EXRVersion version;
  std::memset(&version, 0, sizeof(version));
  version.version = 2;
  version.tiled = (file[5] & 0x2) != 0;
  version.long_name = (file[5] & 0x4) != 0;
  version.non_image = (file[5] & 0x8) != 0;

  ExrHolder exr;
  const char* error = nullptr;
  if (ParseEXRHeaderFromMemory(&exr.header, &version, file.data(), file.size(), &error) != TINYEXR_SUCCESS) {
    imageFileError("error parsing EXR header: %s", errorText(error));
    FreeEXRErrorMessage(error);
    return {};
  }

  // The data window sets the decoded size: checked before tinyexr allocates for it.
  const EXRBox2i& window = exr.header.data_window;
  const int64_t width = int64_t(window.max_x) - window.min_x + 1;
  const int64_t height = int64_t(window.max_y) - window.min_y + 1;
  uint64_t pixelBytes = 0;
  for (int c = 0; c < exr.header.num_channels; ++c) pixelBytes += sampleBytes(exr.header.pixel_types[c]);
  if (!isValidImageSide(width) || !isValidImageSide(height) ||
      uint64_t(width) * uint64_t(height) * pixelBytes > kMaxDecodedBytes) {
    imageFileError("%s", kInvalidError);
    return {};
  }

  // tinyexr frees a partly decoded image itself, but only the channels the image already
  // counts: count them beforehand so none of the channel buffers is left behind.
  exr.image.num_channels = exr.header.num_channels;
  if (LoadEXRImageFromMemory(&exr.image, &exr.header, file.data(), file.size(), &error) != TINYEXR_SUCCESS) {
    imageFileError("error reading EXR image: %s", errorText(error));
    FreeEXRErrorMessage(error);
    return {};
  }
  exr.imageLoaded = true;
  file.clear();
  file.shrink_to_fit();

  ImageDesc desc;
  desc.width = uint32_t(width);
  desc.height = uint32_t(height);
  const int channels = exr.header.num_channels;
  if (channels == 0) {
    desc.format = cpr::BGRA8;
    return createImage(desc);
  }
  const int imageType = exr.header.pixel_types[0];
  switch (imageType) {
    case TINYEXR_PIXELTYPE_FLOAT: desc.format = cpr::RGBA_FLOAT32; break;
    case TINYEXR_PIXELTYPE_HALF: desc.format = cpr::RGBA_FLOAT16; break;
    case TINYEXR_PIXELTYPE_UINT: desc.format = cpr::RGBA16; break;
    default:
      imageFileError("unhandled pixel format (%i) found in exr file", imageType);
      return {};
  }
  ImageHandle image = createImage(desc);
  if (!image) return {};
  ImageLevel& level = image->level(0, 0);
  const uint32_t componentBytes = imageType == TINYEXR_PIXELTYPE_FLOAT ? 4 : 2;
  const uint32_t pixelStride = componentBytes * 4;
  // Increasing line order stores the top row first; tinyexr has already turned other orders
  // bottom-up.
  const bool flip = exr.header.line_order == 0;
  auto destination = [&](int64_t x, int64_t y, uint32_t component) {
    const int64_t row = flip ? height - 1 - y : y;
    return level.data + (size_t(row) * size_t(width) + size_t(x)) * pixelStride + component * componentBytes;
  };
  // One sample from a decoded plane into its component: floats and halves as they are,
  // unsigned integers by their top 16 bits.
  auto store = [&](const uint8_t* p_plane, size_t p_index, uint8_t* r_out) {
    if (imageType == TINYEXR_PIXELTYPE_UINT) {
      uint32_t v;
      std::memcpy(&v, p_plane + p_index * 4, 4);
      const uint16_t top = uint16_t(v >> 16);
      std::memcpy(r_out, &top, 2);
    } else {
      std::memcpy(r_out, p_plane + p_index * componentBytes, componentBytes);
    }
  };

  bool hasAlpha = false;
  for (int c = 0; c < channels && c < 4; ++c) {
    const int type = exr.header.pixel_types[c];
    if (type != imageType) {
      logWarning("unexpected channel data type (%i) found in exr channel %i", type, c);
      continue;
    }
    uint32_t component;
    switch (exr.header.channels[c].name[0]) {
      case 'A': case 'a': component = 3; hasAlpha = true; break;
      case 'B': case 'b': component = 2; break;
      case 'G': case 'g': component = 1; break;
      default: component = 0; break;
    }
    if (!exr.header.tiled) {
      const uint8_t* plane = exr.image.images[c];
      for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) store(plane, size_t(y * width + x), destination(x, y, component));
      }
      continue;
    }
    // Tiles sit at their tile coordinates times the tile size; each is clipped to the image.
    const int64_t tileWidth = exr.header.tile_size_x, tileHeight = exr.header.tile_size_y;
    for (int t = 0; t < exr.image.num_tiles; ++t) {
      const EXRTile& tile = exr.image.tiles[t];
      const int64_t x0 = int64_t(tile.offset_x) * tileWidth, y0 = int64_t(tile.offset_y) * tileHeight;
      if (!tile.images || x0 < 0 || y0 < 0 || x0 >= width || y0 >= height) continue;
      const int64_t columns = std::min({int64_t(tile.width), tileWidth, width - x0});
      const int64_t rows = std::min({int64_t(tile.height), tileHeight, height - y0});
      for (int64_t j = 0; j < rows; ++j) {
        for (int64_t i = 0; i < columns; ++i) {
          store(tile.images[c], size_t(j * tileWidth + i), destination(x0 + i, y0 + j, component));
        }
      }
    }
  }
  if (!hasAlpha) {
    // No alpha channel: the picture is opaque, not transparent.
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
      uint8_t* a = level.data + i * pixelStride + 3 * componentBytes;
      if (imageType == TINYEXR_PIXELTYPE_FLOAT) {
        const float one = 1.0f;
        std::memcpy(a, &one, 4);
      } else {
        const uint16_t one = imageType == TINYEXR_PIXELTYPE_HALF ? 0x3C00 : 0xFFFF;
        std::memcpy(a, &one, 2);
      }
    }
  }
  return image;
}

namespace {

void appendBytes(std::vector<uint8_t>& r_out, const void* p_data, size_t p_size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_data);
  r_out.insert(r_out.end(), bytes, bytes + p_size);
}
void appendText(std::vector<uint8_t>& r_out, const char* p_text) { appendBytes(r_out, p_text, std::strlen(p_text) + 1); }
void appendLE32(std::vector<uint8_t>& r_out, uint32_t p_value) {
  uint8_t b[4];
  writeLE32(b, p_value);
  appendBytes(r_out, b, 4);
}
void appendFloat(std::vector<uint8_t>& r_out, float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  appendLE32(r_out, bits);
}
void appendAttribute(std::vector<uint8_t>& r_out, const char* p_name, const char* p_type, uint32_t p_size) {
  appendText(r_out, p_name);
  appendText(r_out, p_type);
  appendLE32(r_out, p_size);
}

}  // namespace

uint32_t exrWritableFormat(uint32_t p_format) {
  if (p_format == cpr::RGBA_FLOAT16 || p_format == cpr::RGBA_FLOAT32) return p_format;
  return p_format == cpr::R_FLOAT16 || p_format == cpr::RG_FLOAT16 ? cpr::RGBA_FLOAT16 : cpr::RGBA_FLOAT32;
}

bool writeEXR(ImageHandle p_image, Stream& p_stream, bool p_writeAlpha) {
  if (!hasLevels(p_image)) return false;
  const uint32_t format = p_image->format();
  if (exrWritableFormat(format) != format) {
    imageFileError("cannot write EXR file; image is of incompatible pixel format");
    return false;
  }
  if (!p_stream.isOpen()) return false;
  const ImageLevel& level = p_image->level(0, 0);
  const uint32_t width = level.width, height = level.height;
  const uint32_t componentBytes = format == cpr::RGBA_FLOAT16 ? 2 : 4;
  const uint32_t pixelType = format == cpr::RGBA_FLOAT16 ? TINYEXR_PIXELTYPE_HALF : TINYEXR_PIXELTYPE_FLOAT;
  // Channels in name order, each with the image component it takes.
  struct Channel {
    const char* name;
    uint32_t component;
  };
  const Channel all[4] = {{"A", 3}, {"B", 2}, {"G", 1}, {"R", 0}};
  const Channel* channels = p_writeAlpha ? all : all + 1;
  const uint32_t channelCount = p_writeAlpha ? 4 : 3;

  std::vector<uint8_t> header;
  appendLE32(header, kMagic);
  appendLE32(header, 2);  // single part, scanlines, short names
  appendAttribute(header, "channels", "chlist", 18 * channelCount + 1);
  for (uint32_t c = 0; c < channelCount; ++c) {
    appendText(header, channels[c].name);
    appendLE32(header, pixelType);
    const uint8_t linearAndReserved[4] = {1, 0, 0, 0};
    appendBytes(header, linearAndReserved, 4);
    appendLE32(header, 1);  // x sampling
    appendLE32(header, 1);  // y sampling
  }
  header.push_back(0);
  appendAttribute(header, "compression", "compression", 1);
  header.push_back(0);  // none
  for (const char* window : {"dataWindow", "displayWindow"}) {
    appendAttribute(header, window, "box2i", 16);
    appendLE32(header, 0);
    appendLE32(header, 0);
    appendLE32(header, width - 1);
    appendLE32(header, height - 1);
  }
  appendAttribute(header, "lineOrder", "lineOrder", 1);
  header.push_back(0);  // increasing y
  appendAttribute(header, "pixelAspectRatio", "float", 4);
  appendFloat(header, 1.0f);
  appendAttribute(header, "screenWindowCenter", "v2f", 8);
  appendFloat(header, 0.0f);
  appendFloat(header, 0.0f);
  appendAttribute(header, "screenWindowWidth", "float", 4);
  appendFloat(header, 1.0f);
  header.push_back(0);

  // Offset table: one uncompressed scanline per chunk.
  const uint64_t lineBytes = uint64_t(channelCount) * componentBytes * width;
  const uint64_t firstChunk = header.size() + uint64_t(height) * 8;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t b[8];
    writeLE64(b, firstChunk + uint64_t(y) * (8 + lineBytes));
    appendBytes(header, b, 8);
  }
  if (p_stream.write(header.data(), int64_t(header.size())) != int64_t(header.size())) return false;

  // Chunks from the top of the picture (file y 0 is image row height - 1): y, byte count,
  // then each channel's samples for the whole row.
  std::vector<uint8_t> chunk(8 + lineBytes);
  const uint32_t pixelStride = componentBytes * 4;
  for (uint32_t y = 0; y < height; ++y) {
    writeLE32(chunk.data(), y);
    writeLE32(chunk.data() + 4, uint32_t(lineBytes));
    const uint8_t* row = level.data + size_t(height - 1 - y) * width * pixelStride;
    uint8_t* out = chunk.data() + 8;
    for (uint32_t c = 0; c < channelCount; ++c) {
      const uint32_t offset = channels[c].component * componentBytes;
      for (uint32_t x = 0; x < width; ++x, out += componentBytes) {
        std::memcpy(out, row + size_t(x) * pixelStride + offset, componentBytes);
      }
    }
    if (p_stream.write(chunk.data(), int64_t(chunk.size())) != int64_t(chunk.size())) return false;
  }
  return true;
}

}  // namespace orvo
