// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/psdlayered.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/bufferedstreamreader.h"
#include "core/log.h"
#include "core/stream.h"
#include "core/text.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/psdprivate.h"
#include "cpr/pixelformat.h"

namespace orvo {

using namespace psd_detail;

namespace {

constexpr uint64_t PSB_THRESHOLD = 0x40000000ull;  // item images above 1 GiB together
constexpr uint8_t GROUP_FLAGS = 24;                // "pixel data irrelevant" and its valid bit
const char* const GROUP_END_NAME = "</Layer Group>";
const char* const COMPOSITE_NAME = "Composite";

bool isGroupItem(const PSDLayerItem& p_item) { return p_item.kind != PSD_LAYER_PIXELS; }

const char* recordName(const PSDLayerItem& p_item) {
  if (p_item.kind == PSD_LAYER_GROUP_END) return GROUP_END_NAME;
  if (!p_item.name.empty()) return p_item.name.c_str();
  return isGroupItem(p_item) ? "Group" : "Image";
}

// The name as UTF-16 when the Pascal name cannot hold it as it is (characters beyond ASCII, or
// more than 255 bytes): readers take the full name from the Unicode name block. Empty when the
// Pascal name is the whole name.
std::u16string unicodeName(const PSDLayerItem& p_item) {
  const std::string name = recordName(p_item);
  const bool ascii = std::all_of(name.begin(), name.end(), [](char p_c) { return uint8_t(p_c) < 0x80; });
  if (ascii && name.size() <= 255) return std::u16string();
  return toUtf16(name.c_str());
}

// The Pascal name of a record: at most 255 bytes, padded with zeros so that the length byte and
// the name fill a multiple of 4. A character beyond ASCII is written as "?" (the full name is in
// the Unicode name block), so that readers of the legacy name never meet broken text.
std::vector<uint8_t> pascalName(const PSDLayerItem& p_item) {
  std::string name = recordName(p_item);
  const std::u16string wide = unicodeName(p_item);
  if (!wide.empty()) {
    name.clear();
    for (size_t i = 0; i < wide.size(); ++i) {
      const char16_t unit = wide[i];
      // A surrogate pair is one character.
      if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) ++i;
      name.push_back(unit < 0x80 ? char(unit) : '?');
    }
  }
  const size_t length = std::min<size_t>(name.size(), 255);
  std::vector<uint8_t> out((length + 1 + 3) / 4 * 4, 0);
  out[0] = uint8_t(length);
  std::memcpy(out.data() + 1, name.data(), length);
  return out;
}

struct Writer {
  Stream& stream;
  bool psb;
  bool ok = true;

  void bytes(const void* p_data, uint64_t p_count) { ok = ok && writeBytes(stream, p_data, p_count); }
  void be16(uint32_t v) { ok = ok && writeBE16(stream, v); }
  void be32(uint32_t v) { ok = ok && writeBE32(stream, v); }
  void length(uint64_t v) { ok = ok && writePSDLength(stream, v, psb); }
  void text(const char* p_four) { bytes(p_four, 4); }
  // Writes p_value at p_at as a length field and returns to the end.
  void patchLength(int64_t p_at, uint64_t p_value, bool p_wide) {
    const int64_t end = stream.tell();
    ok = ok && stream.seek(p_at) && (p_wide ? writePSDLength(stream, p_value, psb) : writeBE32(stream, uint32_t(p_value))) &&
         stream.seek(end);
  }
};

}  // namespace

bool writePSDLength(Stream& p_stream, uint64_t p_value, bool p_psb) {
  uint8_t b[8];
  if (p_psb) {
    putBE64(b, p_value);
    return writeBytes(p_stream, b, 8);
  }
  putBE32(b, uint32_t(p_value));
  return writeBytes(p_stream, b, 4);
}

namespace psd_detail {

bool writeLayeredPSDDocument(const PSDLayerItem* p_items, uint32_t p_count, Stream& p_stream, bool p_mergedAlpha,
                             uint64_t p_psbThreshold) {
  if (!p_items || p_count == 0 || p_count > 0xFFFF || !p_stream.isOpen()) return false;
  ImageHandle reference;
  uint64_t total = 0;
  for (uint32_t i = 0; i < p_count; ++i) {
    const PSDLayerItem& item = p_items[i];
    if (!item.image && !isGroupItem(item)) return false;
    if (item.image && !hasLevels(item.image)) return false;
    if (!item.image) continue;
    if (!reference) reference = item.image;
    if (item.image->width() != reference->width() || item.image->height() != reference->height() ||
        item.image->format() != reference->format())
      return false;
    total += item.image->level(0, 0).byteSize;
  }
  if (!reference) return false;
  const uint32_t format = reference->format();
  // The channel writers take four-component images only.
  if (format != cpr::BGRA8 && format != cpr::RGBA16 && format != cpr::RGBA_FLOAT32) return false;
  PSDHeader header;
  if (!makePSDHeader(header, reference)) return false;
  const bool psb = total > p_psbThreshold;
  header.version = psb ? 2 : 1;
  if (p_mergedAlpha) header.channels = 4;

  const uint32_t width = header.width, height = header.height, bits = header.bitsPerChannel;
  const uint64_t channelBytes = reference->level(0, 0).byteSize / 4 + 2;
  const uint64_t solidBytes = psdSolidChannelSize(width, height, bits, psb);

  Writer out{p_stream, psb};
  out.ok = writePSDHeader(p_stream, header) && writePSDColourModeData(p_stream, bits);
  out.be32(0);  // image resources
  const int64_t layerAndMaskAt = p_stream.tell();
  out.length(0);
  const int64_t layerInfoAt = p_stream.tell();
  out.length(0);
  out.be16(p_count);

  // Records, bottom layer first.
  for (uint32_t i = p_count; out.ok && i-- > 0;) {
    const PSDLayerItem& item = p_items[i];
    const bool group = isGroupItem(item);
    const bool mask = !group && item.alpha;
    const uint32_t zero[4] = {0, 0, 0, 0};
    if (group) {
      for (uint32_t v : zero) out.be32(v);
    } else {
      out.be32(0), out.be32(0), out.be32(height), out.be32(width);
    }
    out.be16(mask ? 5 : 4);
    const int16_t ids[5] = {0, 1, 2, -1, -2};
    for (int c = 0; c < (mask ? 5 : 4); ++c) {
      out.be16(uint16_t(ids[c]));
      // A group's channels hold just their compression code.
      out.length(group ? 2 : ids[c] == -1 ? solidBytes : channelBytes);
    }
    out.text("8BIM");
    out.text("norm");
    const uint8_t blend[4] = {255, 0, uint8_t(group ? GROUP_FLAGS : 0), 0};
    out.bytes(blend, 4);
    const int64_t extraAt = p_stream.tell();
    out.be32(0);
    if (mask) {
      out.be32(20);
      out.be32(0), out.be32(0), out.be32(height), out.be32(width);
      const uint8_t tail[4] = {0, 0, 0, 0};  // default colour, flags, padding
      out.bytes(tail, 4);
    } else {
      out.be32(0);
    }
    out.be32(40);
    for (int r = 0; r < 10; ++r) out.be32(0x0000FFFF);
    const std::vector<uint8_t> name = pascalName(item);
    out.bytes(name.data(), name.size());
    if (group) {
      out.text("8BIM");
      out.text("lsct");
      if (item.kind == PSD_LAYER_GROUP_END) {
        out.be32(4);
        out.be32(PSD_LAYER_GROUP_END);
      } else {
        out.be32(12);
        out.be32(item.kind);
        out.text("8BIM");
        out.text("pass");
      }
    }
    const std::u16string wide = unicodeName(item);
    if (!wide.empty()) {
      // Unicode layer name: the count of UTF-16 units, the units big-endian, zeros to a multiple
      // of 4 bytes.
      const uint32_t units = uint32_t(wide.size());
      out.text("8BIM");
      out.text("luni");
      out.be32((4 + 2 * units + 3) / 4 * 4);
      out.be32(units);
      for (uint32_t u = 0; u < units; ++u) out.be16(wide[u]);
      if (units % 2) out.be16(0);
    }
    out.patchLength(extraAt, uint64_t(p_stream.tell() - extraAt - 4), false);
  }

  // Channel data, bottom layer first.
  for (uint32_t i = p_count; out.ok && i-- > 0;) {
    const PSDLayerItem& item = p_items[i];
    if (isGroupItem(item)) {
      for (int c = 0; c < 4; ++c) out.be16(0);
      continue;
    }
    const uint8_t* pixels = item.image->level(0, 0).data;
    for (uint32_t c = 0; out.ok && c < 3; ++c) out.ok = writePSDChannel(p_stream, pixels, width, height, bits, c, true);
    out.ok = out.ok && writePSDSolidChannel(p_stream, width, height, bits, psb);
    if (item.alpha) out.ok = out.ok && writePSDChannel(p_stream, pixels, width, height, bits, 3, true);
  }
  // The layer information is padded to an even length, as readers expect.
  const uint64_t layerInfoLength = uint64_t(p_stream.tell() - layerInfoAt) - (psb ? 8 : 4);
  if (layerInfoLength % 2) out.bytes("", 1);
  out.patchLength(layerInfoAt, layerInfoLength + layerInfoLength % 2, true);
  out.be32(0);  // global layer mask
  out.patchLength(layerAndMaskAt, uint64_t(p_stream.tell() - layerAndMaskAt) - (psb ? 8 : 4), true);

  // Merged image: the reference image, its colour over white when its alpha is written.
  ImageHandle mergedImage = p_mergedAlpha ? blendMergedOverWhite(reference) : reference;
  if (!mergedImage) {
    imageFileError("cannot write PSD file (out of memory)");
    return false;
  }
  const uint8_t* merged = mergedImage->level(0, 0).data;
  for (uint32_t c = 0; out.ok && c < header.channels; ++c)
    out.ok = writePSDChannel(p_stream, merged, width, height, bits, c, c == 0);
  if (!out.ok) imageFileError("cannot write PSD file (the stream did not take the data)");
  return out.ok;
}

bool readPSDLayerChannel(uint32_t p_channel, Image& p_image, BufferedStreamReader& p_in, bool p_psb, uint32_t p_width,
                         uint32_t p_height, uint32_t p_bits, uint32_t p_channelCount) {
  (void)p_width;
  (void)p_bits;
  uint32_t compression = 0;
  if (!readBE16(p_in, compression)) {
    imageFileError("%s", MSG_TRUNCATED);
    return false;
  }
  if (compression != 0 && compression != 1) {
    imageFileError("%s", MSG_COMPRESSION);
    return false;
  }
  const PSDChannelTarget target = psdChannelTarget(p_image, p_channel);
  bool ok;
  if (compression == 1) {
    ok = p_in.seek(p_in.tell() + int64_t(p_height) * (p_psb ? 4 : 2)) && readPackBitsChannel(p_in, target);
  } else {
    ok = readRawChannel(p_in, target);
  }
  if (!ok) {
    imageFileError("%s", MSG_TRUNCATED);
    return false;
  }
  if (p_channelCount == 1) {
    // A grey document: the one channel is every colour component.
    ImageLevel& level = p_image.level(0, 0);
    const uint64_t pixels = uint64_t(level.width) * level.height;
    const uint32_t n = target.sampleBytes;
    uint32_t offsets[3];
    for (uint32_t c = 0; c < 3; ++c) offsets[c] = psdChannelTarget(p_image, c).offset;
    for (uint64_t i = 0; i < pixels; ++i) {
      uint8_t* pixel = level.data + i * target.pixelStride;
      for (uint32_t offset : offsets)
        if (offset != target.offset) std::memcpy(pixel + offset, pixel + target.offset, n);
    }
  }
  return true;
}

}  // namespace psd_detail

bool writeLayeredPSD(const PSDLayerItem* p_items, uint32_t p_count, Stream& p_stream, bool p_mergedAlpha) {
  return writeLayeredPSDDocument(p_items, p_count, p_stream, p_mergedAlpha, PSB_THRESHOLD);
}

namespace {

struct LayerChannel {
  int16_t id;
  uint64_t length;
};

struct LayerRecord {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<LayerChannel> channels;
  std::string name;
  uint32_t divider = 0;  // section-divider type: 0 none, 1 and 2 group headers, 3 end of group
  uint64_t dataBytes = 0;
};

// Reads one record; false when the data ran out or does not fit.
bool readRecord(BufferedStreamReader& p_in, bool p_psb, LayerRecord& r_record) {
  uint32_t v[4];
  for (uint32_t& c : v)
    if (!readBE32(p_in, c)) return false;
  r_record.top = int32_t(v[0]), r_record.left = int32_t(v[1]), r_record.bottom = int32_t(v[2]),
  r_record.right = int32_t(v[3]);
  uint32_t count = 0;
  if (!readBE16(p_in, count) || count > 56) return false;  // Photoshop allows at most 56 channels
  for (uint32_t c = 0; c < count; ++c) {
    uint32_t id = 0;
    uint64_t length = 0;
    if (!readBE16(p_in, id)) return false;
    if (p_psb) {
      if (!readBE64(p_in, length)) return false;
    } else {
      uint32_t narrow = 0;
      if (!readBE32(p_in, narrow)) return false;
      length = narrow;
    }
    if (length > (uint64_t(1) << 62) - r_record.dataBytes) return false;
    r_record.channels.push_back({int16_t(uint16_t(id)), length});
    r_record.dataBytes += length;
  }
  uint8_t blend[12];  // signature, key, opacity, clipping, flags, filler
  uint32_t extra = 0;
  if (p_in.read(blend, 12) != 12 || !readBE32(p_in, extra)) return false;
  const int64_t extraEnd = p_in.tell() + extra;
  // Layer mask data and blending ranges, each led by its length.
  for (int section = 0; section < 2; ++section) {
    uint32_t length = 0;
    if (!readBE32(p_in, length) || p_in.tell() + int64_t(length) > extraEnd || !p_in.seek(p_in.tell() + length))
      return false;
  }
  uint8_t nameLength = 0;
  if (!p_in.readByte(&nameLength)) return false;
  char name[256];
  if (p_in.read(name, nameLength) != nameLength) return false;
  r_record.name.assign(name, nameLength);
  const uint32_t padded = (nameLength + 1u + 3u) / 4 * 4;
  if (!p_in.seek(p_in.tell() + int64_t(padded - 1 - nameLength))) return false;
  // Additional layer information, each block stepped over by its length: the section divider,
  // and the Unicode name, which is the layer's name where there is one (the Pascal name may
  // have lost characters).
  while (p_in.tell() + 12 <= extraEnd) {
    uint8_t tag[8];
    uint32_t length = 0;
    if (p_in.read(tag, 8) != 8 || !readBE32(p_in, length)) return false;
    if (std::memcmp(tag, "8BIM", 4) != 0 && std::memcmp(tag, "8B64", 4) != 0) break;
    const int64_t next = p_in.tell() + length;
    if (next > extraEnd) return false;
    if (std::memcmp(tag + 4, "lsct", 4) == 0 && length >= 4 && !readBE32(p_in, r_record.divider)) return false;
    uint32_t units = 0;
    if (std::memcmp(tag + 4, "luni", 4) == 0 && length >= 4 && readBE32(p_in, units) && units <= (length - 4) / 2) {
      std::vector<uint8_t> bytes(size_t(units) * 2);
      if (p_in.read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) return false;
      std::u16string wide;
      for (uint32_t u = 0; u < units; ++u) wide.push_back(char16_t(getBE16(bytes.data() + 2 * u)));
      // Some writers count a terminating zero.
      while (!wide.empty() && wide.back() == 0) wide.pop_back();
      if (!wide.empty()) r_record.name = toUtf8(wide.c_str());
    }
    if (!p_in.seek(next)) return false;
  }
  return p_in.seek(extraEnd);
}

}  // namespace

ImageHandle readPSDLayer(Stream& p_stream, const char* p_name) {
  if (!p_stream.isOpen() || !p_name) return ImageHandle();
  BufferedStreamReader in(&p_stream, 16 * 1024);
  PSDHeader header;
  if (!readPSDHeader(in, header)) return ImageHandle();
  if (header.channels != 1 && header.channels != 3 && header.channels != 4) {
    imageFileError(MSG_CHANNELS, int(header.channels));
    return ImageHandle();
  }
  if (!isReadableColourMode(header.colourMode)) {
    imageFileError(MSG_COLOUR_MODE, int(header.colourMode));
    return ImageHandle();
  }
  const bool psb = header.version == 2;
  uint64_t skipped = 0;
  uint32_t layerCount = 0;
  bool ok = skipSection(in, false) && skipSection(in, false);
  for (int i = 0; ok && i < 2; ++i) {  // layer-and-mask and layer-info lengths
    uint32_t narrow = 0;
    ok = psb ? readBE64(in, skipped) : readBE32(in, narrow);
  }
  ok = ok && readBE16(in, layerCount);
  if (!ok) {
    imageFileError("%s", MSG_TRUNCATED);
    return ImageHandle();
  }
  // A negative count says the merged image's first alpha is its transparency; the layers are
  // the same.
  layerCount = uint32_t(std::abs(int(int16_t(uint16_t(layerCount)))));

  std::vector<LayerRecord> records(layerCount);
  for (LayerRecord& record : records) {
    if (!readRecord(in, psb, record)) {
      imageFileError("%s", MSG_TRUNCATED);
      return ImageHandle();
    }
  }

  // Names to layer indices; a group's name leads to the "Composite" layer directly inside it.
  // Records run bottom to top, so an end marker opens a group and its header closes it. Where
  // names repeat, the entry nearest the document's top level wins, and of those the upper one:
  // a baker's document names its maps at the top (and its material maps' groups one level
  // down), while the layers inside those groups carry the names of materials, which may be
  // those of maps.
  struct Entry {
    uint32_t index;
    size_t depth;
  };
  std::unordered_map<std::string, Entry> names;
  auto enter = [&names](const std::string& p_name, uint32_t p_index, size_t p_depth) {
    auto known = names.find(p_name);
    if (known == names.end()) names.emplace(p_name, Entry{p_index, p_depth});
    else if (p_depth <= known->second.depth) known->second = Entry{p_index, p_depth};
  };
  std::vector<int64_t> pendingComposite = {-1};  // one per open group, the document first
  for (uint32_t i = 0; i < layerCount; ++i) {
    const LayerRecord& record = records[i];
    if (record.divider == PSD_LAYER_GROUP_END) {
      pendingComposite.push_back(-1);
    } else if (record.divider != 0) {
      const int64_t composite = pendingComposite.back();
      if (pendingComposite.size() > 1) pendingComposite.pop_back();
      if (composite >= 0) enter(record.name, uint32_t(composite), pendingComposite.size() - 1);
    } else {
      enter(record.name, i, pendingComposite.size() - 1);
      if (record.name == COMPOSITE_NAME) pendingComposite.back() = i;
    }
  }
  auto found = names.find(p_name);
  if (found == names.end()) return ImageHandle();
  const uint32_t wanted = found->second.index;

  const uint32_t bits = header.bitsPerChannel;
  if (bits != 8 && bits != 16 && bits != 32) {
    imageFileError(MSG_BITS, int(bits));
    return ImageHandle();
  }
  const LayerRecord& layer = records[wanted];
  if (layer.top != 0 || layer.left != 0 || uint32_t(layer.bottom) != header.height ||
      uint32_t(layer.right) != header.width) {
    imageFileError("PSD layer \"%s\" does not cover the whole document; only full-size layers can be read",
             layer.name.c_str());
    return ImageHandle();
  }
  // The channel data of the layers below the wanted one comes first. Each record's data is
  // below 2^62 bytes, so the sum is checked against the file's size as it grows.
  const int64_t size = p_stream.size();
  uint64_t start = uint64_t(in.tell());
  for (uint32_t i = 0; i < wanted; ++i) {
    start += records[i].dataBytes;
    if (size > 0 && start > uint64_t(size)) {
      imageFileError("%s", MSG_TRUNCATED);
      return ImageHandle();
    }
  }
  // The colour channels must be in the file before a picture of the document's size is
  // allocated: raw channels take every sample, run-length ones at least their row table and one
  // run per 128 bytes of each row.
  if (size > 0) {
    const uint64_t rows = std::max<uint32_t>(header.height, 1);
    const uint64_t rowBytes = uint64_t(std::max<uint32_t>(header.width, 1)) * (bits / 8);
    uint64_t at = start;
    for (const LayerChannel& channel : layer.channels) {
      if (channel.id >= 0 && channel.id < 3) {
        uint32_t compression = 0;
        if (at > uint64_t(size) || !in.seek(int64_t(at)) || !readBE16(in, compression)) {
          imageFileError("%s", MSG_TRUNCATED);
          return ImageHandle();
        }
        if (compression != 0 && compression != 1) {
          imageFileError("%s", MSG_COMPRESSION);
          return ImageHandle();
        }
        const uint64_t least =
            compression == 0 ? rows * rowBytes : rows * ((psb ? 4 : 2) + (rowBytes + 127) / 128 * 2);
        if (uint64_t(size) - (at + 2) < least) {
          imageFileError("%s", MSG_TRUNCATED);
          return ImageHandle();
        }
      }
      at += channel.length;
    }
  }
  int64_t position = int64_t(start);
  ImageDesc desc;
  desc.width = header.width;
  desc.height = header.height;
  desc.format = bits == 8 ? cpr::BGRA8 : bits == 16 ? cpr::RGBA16 : cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return ImageHandle();
  ImageLevel& level = image->level(0, 0);
  // Layers come back opaque: the transparency and mask channels are not read.
  if (bits == 32) {
    float* pixels = reinterpret_cast<float*>(level.data);
    for (uint64_t i = 0; i < uint64_t(level.width) * level.height; ++i) pixels[i * 4 + 3] = 1.0f;
  } else {
    std::memset(level.data, 0xFF, level.byteSize);
  }
  for (const LayerChannel& channel : layer.channels) {
    if (channel.id >= 0 && channel.id < 3) {
      if (!in.seek(position)) {
        imageFileError("%s", MSG_TRUNCATED);
        return ImageHandle();
      }
      if (!readPSDLayerChannel(uint32_t(channel.id), *image, in, psb, header.width, header.height, bits,
                               header.channels))
        return ImageHandle();
    }
    position += int64_t(channel.length);
  }
  return image;
}

}  // namespace orvo
