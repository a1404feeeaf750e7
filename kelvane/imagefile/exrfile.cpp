// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/exrfile.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfTileDescription.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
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

// Sample types as the file stores them.
enum ExrSampleType : uint32_t { EXR_UINT = 0, EXR_HALF = 1, EXR_FLOAT = 2 };

// Version-field flags.
constexpr uint8_t EXR_FLAG_TILED = 0x2;
constexpr uint8_t EXR_FLAG_LONG_NAMES = 0x4;
constexpr uint8_t EXR_FLAG_MULTIPART = 0x10;

// The largest tile side the library is allowed to make buffers for, and the tile size allowed
// whatever the file's size.
constexpr int kMaxTileSide = 4096;
constexpr uint64_t kSmallTileBytes = uint64_t(1) << 20;

uint32_t sampleBytes(Imf::PixelType p_type) { return p_type == Imf::HALF ? 2 : 4; }

// How many decoded bytes one byte of compressed data can give at most, by compression: a file
// announcing more pixels than its bytes can hold is refused before anything is decoded.
uint64_t bestCompressionRatio(Imf::Compression p_compression) {
  switch (p_compression) {
    case Imf::NO_COMPRESSION: return 1;
    case Imf::RLE_COMPRESSION: return 128;           // 2 bytes for a run of up to 128
    case Imf::B44_COMPRESSION: return 3;             // 14 bytes per 4 x 4 block of halves
    case Imf::B44A_COMPRESSION: return 11;           // 3 bytes per flat block
    case Imf::ZIPS_COMPRESSION:
    case Imf::ZIP_COMPRESSION: return 1100;          // deflate stays under 1032:1
    case Imf::PXR24_COMPRESSION: return 1500;        // deflate on 24 of 32 bits
    default: return 4096;                            // PIZ, DWAA, DWAB: wavelets and runs
  }
}

// The file in memory as the library's input stream.
class MemoryIStream : public Imf::IStream {
 public:
  MemoryIStream(const uint8_t* p_data, uint64_t p_size) : Imf::IStream("memory"), m_data(p_data), m_size(p_size) {}
  bool isMemoryMapped() const override { return true; }
  bool read(char p_out[], int p_count) override {
    std::memcpy(p_out, take(p_count), size_t(p_count));
    return m_position < m_size;
  }
  char* readMemoryMapped(int p_count) override { return const_cast<char*>(reinterpret_cast<const char*>(take(p_count))); }
  uint64_t tellg() override { return m_position; }
  void seekg(uint64_t p_position) override { m_position = p_position; }

 private:
  const uint8_t* take(int p_count) {
    if (p_count < 0 || m_position > m_size || uint64_t(p_count) > m_size - m_position) {
      throw std::runtime_error("unexpected end of file");
    }
    const uint8_t* at = m_data + m_position;
    m_position += uint64_t(p_count);
    return at;
  }

  const uint8_t* m_data;
  uint64_t m_size;
  uint64_t m_position = 0;
};

// The value size the library reads for an attribute type whatever size the file declares
// (0 for types it reads by the declared size and for types it does not know).
uint32_t fixedValueSize(const std::string& p_type) {
  static const std::pair<const char*, uint32_t> sizes[] = {
      {"box2i", 16},  {"box2f", 16},    {"chromaticities", 32}, {"compression", 1}, {"double", 8},
      {"envmap", 1},  {"float", 4},     {"int", 4},             {"keycode", 28},    {"lineOrder", 1},
      {"m33f", 36},   {"m33d", 72},     {"m44f", 64},           {"m44d", 128},      {"rational", 8},
      {"tiledesc", 9}, {"timecode", 8}, {"v2i", 8},             {"v2f", 8},         {"v2d", 16},
      {"v3i", 12},    {"v3f", 12},      {"v3d", 24},            {"deepImageState", 1},
  };
  for (const auto& [name, size] : sizes)
    if (p_type == name) return size;
  return 0;
}

// Walks the header's attributes (name, type, size, value) and checks that every value lies
// inside the file, so the library never sizes a buffer from a length the file cannot back.
// Types the library reads by their content (fixed-size values, channel lists, previews) must
// take exactly their declared size: otherwise the library's walk leaves ours and reads sizes
// from the middle of other attributes.
bool attributesFitTheFile(const std::vector<uint8_t>& p_file, bool p_longNames) {
  const size_t maxName = p_longNames ? 256 : 32;
  size_t at = 8;
  auto text = [&](size_t& r_at, std::string* r_text) {
    const size_t start = r_at;
    while (r_at < p_file.size() && p_file[r_at] != 0) ++r_at;
    if (r_at >= p_file.size() || r_at - start >= maxName) return false;
    if (r_text) r_text->assign(reinterpret_cast<const char*>(p_file.data()) + start, r_at - start);
    ++r_at;
    return true;
  };
  // A channel list: entries of a name, 16 bytes of values, ended by an empty name.
  auto channelListSize = [&](size_t p_start, uint32_t p_size) -> uint64_t {
    size_t c = p_start;
    const size_t end = p_start + p_size;
    while (c < end && p_file[c] != 0) {
      while (c < end && p_file[c] != 0) ++c;
      c += 1 + 16;
    }
    return uint64_t(c) + 1 - p_start;
  };
  for (;;) {
    if (at >= p_file.size()) return false;
    if (p_file[at] == 0) return true;  // end of the header
    std::string type;
    if (!text(at, nullptr) || !text(at, &type) || p_file.size() - at < 4) return false;
    const uint32_t size = readLE32(p_file.data() + at);
    at += 4;
    if (size > p_file.size() - at) return false;
    const uint32_t fixed = fixedValueSize(type);
    if (fixed && size != fixed) return false;
    if (type == "chlist" && channelListSize(at, size) != size) return false;
    if (type == "preview") {
      if (size < 8) return false;
      const uint64_t pixels = uint64_t(readLE32(p_file.data() + at)) * readLE32(p_file.data() + at + 4);
      if (pixels * 4 != uint64_t(size) - 8) return false;
    }
    at += size;
  }
}

void limitLibrarySizes() {
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    // Image sides beyond ours are refused by our own check below with our own message; the
    // library only needs a bound on the offset tables and tile buffers it makes.
    Imf::Header::setMaxImageSize(1 << 20, 1 << 20);
    Imf::Header::setMaxTileSize(kMaxTileSide, kMaxTileSide);
  });
}

// How the file's channels make the picture. The names are OpenEXR's: R, G, B and A for colour
// and alpha, Y for luminance, RY and BY for the chroma of luminance-chroma files.
enum class ExrLayout {
  COLOUR,            // each channel to the component its first letter names
  LUMINANCE,         // Y alone (and A): grey, Y in red, green and blue
  LUMINANCE_CHROMA,  // Y with RY and BY: converted to RGB by the library's RGBA interface
};

// A channel read and the image component it goes to.
struct ReadChannel {
  std::string name;
  uint32_t component;
};

// What is read from a file: its layout, the image's sample type and, for colour and luminance
// files, the channels (at most four, each of that sample type and not subsampled).
struct ExrContent {
  ExrLayout layout = ExrLayout::COLOUR;
  uint32_t type = EXR_HALF;
  std::vector<ReadChannel> channels;
};

// A channel's name within its layer: OpenEXR names the channels of a layer "layer.R" (layers
// nest: "ViewLayer.Combined.R"), and a channel outside any layer is its name alone.
const char* ownName(const char* p_name) {
  const char* dot = std::strrchr(p_name, '.');
  return dot ? dot + 1 : p_name;
}

// The layer part of a channel name ("" outside any layer).
std::string layerOf(const char* p_name) { return std::string(p_name, size_t(ownName(p_name) - p_name)); }

uint32_t componentOf(const char* p_name) {
  switch (ownName(p_name)[0]) {
    case 'A': case 'a': return 3;
    case 'B': case 'b': return 2;
    case 'G': case 'g': return 1;
    default: return 0;
  }
}

ExrLayout layoutOf(const Imf::ChannelList& p_channels) {
  const bool colour = p_channels.findChannel("R") || p_channels.findChannel("G") || p_channels.findChannel("B");
  if (colour || !p_channels.findChannel("Y")) return ExrLayout::COLOUR;
  const bool chroma = p_channels.findChannel("RY") || p_channels.findChannel("BY");
  return chroma ? ExrLayout::LUMINANCE_CHROMA : ExrLayout::LUMINANCE;
}

// The layer that is the picture: the channels outside any layer when R, G, B or A is among them
// (OpenEXR's default layer); else a renderer's beauty pass, the first layer in name order named
// "Combined" ("ViewLayer.Combined.R" beside "ViewLayer.AO.R" and the other passes of a Blender
// multilayer file); else the layer of the first channel in name order.
std::string pictureLayer(const Imf::ChannelList& p_channels) {
  for (const char* name : {"R", "G", "B", "A"})
    if (p_channels.findChannel(name)) return std::string();
  for (Imf::ChannelList::ConstIterator c = p_channels.begin(); c != p_channels.end(); ++c) {
    const std::string layer = layerOf(c.name());
    static const std::string kBeauty = "Combined.";
    if (layer.size() >= kBeauty.size() && layer.compare(layer.size() - kBeauty.size(), kBeauty.size(), kBeauty) == 0 &&
        (layer.size() == kBeauty.size() || layer[layer.size() - kBeauty.size() - 1] == '.')) {
      return layer;
    }
  }
  return p_channels.begin() == p_channels.end() ? std::string() : layerOf(p_channels.begin().name());
}

// Halves and floats are read into either (the library converts them); unsigned integers only
// into unsigned integers.
bool convertsTo(uint32_t p_fileType, uint32_t p_imageType) {
  return p_fileType == p_imageType || (p_fileType != EXR_UINT && p_imageType != EXR_UINT);
}

// The channels of a colour or luminance file to read. Colour files: the first four channels in
// name order of the picture's layer (files of several layers, such as a renderer's passes, give
// the picture of one layer, not a mix), each to the component its name within the layer
// gives; a second channel for a component (a "Y" or "Z" after "R") is left out rather than
// written over the first. Luminance files: Y (to red) and A. Channels of another sample type
// than the image's, or subsampled, are left out with a warning.
std::vector<ReadChannel> channelsToRead(const Imf::ChannelList& p_channels, ExrLayout p_layout, uint32_t p_type,
                                       bool p_warn = true) {
  std::vector<ReadChannel> read;
  bool taken[4] = {};
  int index = 0;
  int inLayer = 0;
  const std::string layer = pictureLayer(p_channels);
  for (Imf::ChannelList::ConstIterator c = p_channels.begin(); c != p_channels.end(); ++c, ++index) {
    if (p_layout == ExrLayout::COLOUR) {
      if (layerOf(c.name()) != layer) continue;
      if (inLayer++ == 4) break;
    }
    const bool luminance = std::strcmp(c.name(), "Y") == 0;
    if (p_layout == ExrLayout::LUMINANCE && !luminance && std::strcmp(c.name(), "A") != 0) continue;
    const uint32_t component = luminance ? 0 : componentOf(c.name());
    const Imf::Channel& channel = c.channel();
    if (!convertsTo(uint32_t(channel.type), p_type) || channel.xSampling != 1 || channel.ySampling != 1) {
      if (p_warn) logWarning("unexpected channel data type (%i) found in exr channel %i", int(channel.type), index);
      continue;
    }
    if (taken[component]) continue;
    taken[component] = true;
    read.push_back({c.name(), component});
  }
  return read;
}

// Checks the header against the file before the library allocates anything for it; fills the
// image descriptor and what to read.
bool checkHeader(const Imf::Header& p_header, uint64_t p_fileBytes, ImageDesc& r_desc, ExrContent& r_content) {
  const Imath::Box2i& window = p_header.dataWindow();
  const int64_t width = int64_t(window.max.x) - window.min.x + 1;
  const int64_t height = int64_t(window.max.y) - window.min.y + 1;
  if (!checkImageSides("OpenEXR", kInvalidError, width, height)) return false;
  const Imf::ChannelList& channels = p_header.channels();
  Imf::ChannelList::ConstIterator first = channels.begin();
  r_desc.width = uint32_t(width);
  r_desc.height = uint32_t(height);
  r_desc.format = cpr::BGRA8;
  if (first == channels.end()) return true;  // no channels: an empty picture
  r_content.layout = layoutOf(channels);
  // The image's sample type is the picture's: luminance's in luminance files, else that of the
  // first channel of the picture's layer. The RGBA interface gives halves.
  const std::string layer = pictureLayer(channels);
  while (layerOf(first.name()) != layer) ++first;
  const Imf::Channel* luminance = channels.findChannel("Y");
  r_content.type = uint32_t(r_content.layout == ExrLayout::LUMINANCE ? luminance->type : first.channel().type);
  if (r_content.type == EXR_HALF && r_content.layout == ExrLayout::COLOUR) {
    // Halves beside floats in the picture (half colour with float alpha, say) are all read as
    // floats, so that no channel loses precision or is left out.
    for (const ReadChannel& channel : channelsToRead(channels, r_content.layout, EXR_HALF, false)) {
      if (channels.findChannel(channel.name)->type == Imf::FLOAT) r_content.type = EXR_FLOAT;
    }
  }
  switch (r_content.type) {
    case EXR_FLOAT: r_desc.format = cpr::RGBA_FLOAT32; break;
    case EXR_HALF: r_desc.format = cpr::RGBA_FLOAT16; break;
    case EXR_UINT: r_desc.format = cpr::RGBA16; break;
    default:
      imageFileError("unhandled pixel format (%i) found in exr file", int(r_content.type));
      return false;
  }
  if (r_content.layout == ExrLayout::LUMINANCE_CHROMA) {
    r_content.type = EXR_HALF;
    r_desc.format = cpr::RGBA_FLOAT16;
  } else {
    r_content.channels = channelsToRead(channels, r_content.layout, r_content.type);
  }
  // The library decodes every channel of a chunk, read or not: all of them count.
  uint64_t allPixelBytes = 0;
  for (Imf::ChannelList::ConstIterator c = channels.begin(); c != channels.end(); ++c) {
    allPixelBytes += sampleBytes(c.channel().type);
  }
  // The decoded samples must be able to come from the bytes present, and so must a tile the
  // library makes a buffer for (small tiles are allowed whatever the file's size).
  const uint64_t ratio = bestCompressionRatio(p_header.compression());
  const uint64_t decoded = uint64_t(width) * uint64_t(height) * allPixelBytes;
  uint64_t tileBytes = 0;
  if (p_header.hasTileDescription()) {
    const Imf::TileDescription& tile = p_header.tileDescription();
    tileBytes = uint64_t(tile.xSize) * tile.ySize * allPixelBytes;
  }
  if (decoded / ratio > p_fileBytes || (tileBytes > kSmallTileBytes && tileBytes / ratio > p_fileBytes)) {
    imageFileError("exr file too small for its %lld x %lld pixels; damaged or hostile file", (long long)width,
                   (long long)height);
    return false;
  }
  return true;
}

// Reads the channels into the image: floats and halves straight into their components, unsigned
// integers through a plane each, keeping their top 16 bits. Rows are flipped to bottom-up.
void decodeChannels(Imf::InputFile& p_file, uint32_t p_type, const std::vector<ReadChannel>& p_channels,
                    ImageLevel& r_level) {
  const Imath::Box2i& window = p_file.header().dataWindow();
  const size_t width = r_level.width, height = r_level.height;
  const size_t componentBytes = p_type == EXR_FLOAT ? 4 : 2;
  const size_t pixelStride = componentBytes * 4;
  const size_t rowStride = pixelStride * width;
  std::vector<std::vector<uint32_t>> planes;
  Imf::FrameBuffer frame;
  for (const ReadChannel& channel : p_channels) {
    if (p_type == EXR_UINT) {
      planes.emplace_back(width * height);
      char* base = reinterpret_cast<char*>(planes.back().data()) -
                   (int64_t(window.min.y) * int64_t(width) + window.min.x) * 4;
      frame.insert(channel.name.c_str(), Imf::Slice(Imf::UINT, base, 4, 4 * width));
      continue;
    }
    // File row min.y (the top) lands in image row height - 1; rows step downwards in memory.
    char* top = reinterpret_cast<char*>(r_level.data) + (height - 1) * rowStride + channel.component * componentBytes;
    char* base = top - int64_t(window.min.x) * int64_t(pixelStride) + int64_t(window.min.y) * int64_t(rowStride);
    frame.insert(channel.name.c_str(), Imf::Slice(p_type == EXR_FLOAT ? Imf::FLOAT : Imf::HALF, base, pixelStride,
                                          -int64_t(rowStride)));
  }
  p_file.setFrameBuffer(frame);
  p_file.readPixels(window.min.y, window.max.y);
  for (size_t c = 0; c < planes.size(); ++c) {
    const uint32_t* plane = planes[c].data();
    for (size_t y = 0; y < height; ++y) {
      uint8_t* row = r_level.data + (height - 1 - y) * rowStride + p_channels[c].component * componentBytes;
      for (size_t x = 0; x < width; ++x) {
        const uint16_t top16 = uint16_t(plane[y * width + x] >> 16);
        std::memcpy(row + x * pixelStride, &top16, 2);
      }
    }
  }
}

void fillOpaqueAlpha(ImageLevel& r_level, uint32_t p_type) {
  const size_t componentBytes = p_type == EXR_FLOAT ? 4 : 2;
  const size_t pixelStride = componentBytes * 4;
  for (size_t i = 0, n = size_t(r_level.width) * r_level.height; i < n; ++i) {
    uint8_t* a = r_level.data + i * pixelStride + 3 * componentBytes;
    if (p_type == EXR_FLOAT) {
      const float one = 1.0f;
      std::memcpy(a, &one, 4);
    } else {
      const uint16_t one = p_type == EXR_HALF ? 0x3C00 : 0xFFFF;
      std::memcpy(a, &one, 2);
    }
  }
}

// Luminance in red, green and blue.
void spreadLuminance(ImageLevel& r_level, uint32_t p_type) {
  const size_t componentBytes = p_type == EXR_FLOAT ? 4 : 2;
  const size_t pixelStride = componentBytes * 4;
  for (size_t i = 0, n = size_t(r_level.width) * r_level.height; i < n; ++i) {
    uint8_t* pixel = r_level.data + i * pixelStride;
    std::memcpy(pixel + componentBytes, pixel, componentBytes);
    std::memcpy(pixel + 2 * componentBytes, pixel, componentBytes);
  }
}

// Luminance-chroma files through the library's RGBA interface, which rebuilds the subsampled
// chroma and converts to RGB with the file's chromaticities; alpha is 1 when the file has none.
// Imf::Rgba is four halves, the pixel layout of RGBA_FLOAT16.
void decodeLuminanceChroma(Imf::IStream& p_stream, ImageLevel& r_level) {
  static_assert(sizeof(Imf::Rgba) == 8, "Imf::Rgba is four halves");
  Imf::RgbaInputFile input(p_stream, 1);
  const Imath::Box2i& window = input.dataWindow();
  const size_t width = r_level.width, height = r_level.height;
  std::vector<Imf::Rgba> pixels(width * height);
  input.setFrameBuffer(Imf::ComputeBasePointer(pixels.data(), window), 1, width);
  input.readPixels(window.min.y, window.max.y);
  // File rows top first, image rows bottom first.
  for (size_t y = 0; y < height; ++y) {
    std::memcpy(r_level.data + (height - 1 - y) * width * 8, pixels.data() + y * width, width * 8);
  }
}

}  // namespace

ImageHandle readEXR(Stream& p_stream) {
  if (!p_stream.isOpen()) return {};
  std::vector<uint8_t> file;
  if (!readRemaining(p_stream, file) || file.size() <= 7 || readLE32(file.data()) != kMagic || file[4] != 2) {
    imageFileError("%s", kInvalidError);
    return {};
  }
  if (file[5] & EXR_FLAG_MULTIPART) {
    imageFileError("multipart EXR files not supported");
    return {};
  }
  limitLibrarySizes();

  ImageDesc desc;
  ExrContent content;
  try {
    if (!attributesFitTheFile(file, (file[5] & EXR_FLAG_LONG_NAMES) != 0)) {
      throw std::runtime_error("an attribute does not fit the file or its type");
    }
    Imf::Header header;
    MemoryIStream headerStream(file.data(), file.size());
    headerStream.seekg(8);
    int version = int(readLE32(file.data() + 4));
    header.readFrom(headerStream, version);
    header.sanityCheck((file[5] & EXR_FLAG_TILED) != 0);
    if (!checkHeader(header, file.size(), desc, content)) return {};
  } catch (const std::exception& e) {
    imageFileError("error parsing EXR header: %s", e.what());
    return {};
  }

  ImageHandle image = createImage(desc);
  if (!image) return {};
  const bool chroma = content.layout == ExrLayout::LUMINANCE_CHROMA;
  if (!chroma && content.channels.empty()) return image;
  ImageLevel& level = image->level(0, 0);
  try {
    MemoryIStream stream(file.data(), file.size());
    if (chroma) {
      decodeLuminanceChroma(stream, level);
      return image;
    }
    Imf::InputFile input(stream, 1);
    decodeChannels(input, content.type, content.channels, level);
  } catch (const std::exception& e) {
    imageFileError("error reading EXR image: %s", e.what());
    return {};
  }
  if (content.layout == ExrLayout::LUMINANCE) spreadLuminance(level, content.type);
  const bool hasAlpha =
      std::any_of(content.channels.begin(), content.channels.end(), [](const ReadChannel& c) { return c.component == 3; });
  // No alpha channel: the picture is opaque, not transparent.
  if (!hasAlpha) fillOpaqueAlpha(level, content.type);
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
  const uint32_t pixelType = format == cpr::RGBA_FLOAT16 ? EXR_HALF : EXR_FLOAT;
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
