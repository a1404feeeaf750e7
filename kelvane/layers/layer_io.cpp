// The layer record "LyrBase" with the effects' blocks and the two child lists.
//
// Reading trusts no stored count: the channel arrays read at most what their fields hold, a
// list reads the "LyrChild" entries actually present (it stops at the first one missing), and
// records nested deeper than kLayerMaxDepth levels are cut off with one logged line.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "layers/constanteffectstandin.h"
#include "layers/effectpending.h"
#include "layers/layer.h"
#include "layers/layeridcounter.h"
#include "layers/layerstasispayload.h"
#include "layers/stasispayloads.h"
#include "scene/sceneobject.h"

namespace orvo {

struct Layer::ReadContext {
  bool cutOff = false;
  // A list block, a list entry or an entry's record was missing: the stream ended early.
  bool incomplete = false;
};

namespace {

constexpr int kStoredChannels = 21;

// A view of the part of a stream that holds one layer's effects: positions stay those of the
// stream, and its end is where the next record's blocks begin, so an effect whose class block
// is missing cannot take the same-named block of a layer after it.
class EffectWindowStream : public Stream {
 public:
  EffectWindowStream(Stream& r_inner, int64_t p_end) : m_inner(r_inner), m_end(p_end) {}
  bool isOpen() const override { return m_inner.isOpen(); }
  int64_t read(void* p_destination, int64_t p_count) override {
    const int64_t left = m_end - m_inner.tell();
    if (left <= 0) return 0;
    return m_inner.read(p_destination, p_count < left ? p_count : left);
  }
  int64_t write(const void*, int64_t) override { return 0; }
  int64_t size() override { return m_end; }
  int64_t tell() override { return m_inner.tell(); }
  bool seek(int64_t p_position) override { return p_position <= m_end && m_inner.seek(p_position); }
  bool readsAt() const override { return m_inner.readsAt(); }
  int64_t readAt(int64_t p_position, void* p_destination, int64_t p_count) override {
    const int64_t left = m_end - p_position;
    if (left <= 0) return 0;
    return m_inner.readAt(p_position, p_destination, p_count < left ? p_count : left);
  }

 private:
  Stream& m_inner;
  int64_t m_end;
};

// From the stream's position, walks the block headers up to the layer's child list: r_end
// becomes where that list begins and r_second where a second effect's "EfBase" begins (the
// content after a mask base). A header that does not fit leaves r_end at the stream's end.
void findEffectBlocks(Stream& r_stream, int64_t& r_second, int64_t& r_end) {
  const int64_t start = r_stream.tell();
  const int64_t size = r_stream.size();
  r_end = size;
  r_second = -1;
  const uint64_t base = serializerName("EfBase");
  const uint64_t stops[4] = {serializerName("colrKids"), serializerName("maskKids"), serializerName("LyrBase"),
                             serializerName("LyrChild")};
  int bases = 0;
  int64_t at = start;
  while (at + int64_t(sizeof(Serializer::BlockHeader)) <= size) {
    Serializer::BlockHeader header;
    if (!r_stream.seek(at) || r_stream.read(&header, sizeof(header)) != int64_t(sizeof(header))) break;
    if (std::find(stops, stops + 4, header.name) != stops + 4) {
      r_end = at;
      break;
    }
    if (header.name == base && ++bases == 2) r_second = at;
    at += int64_t(sizeof(header)) + int64_t(header.fieldCount) * int64_t(sizeof(Serializer::FieldHeader)) +
          int64_t(header.dataSize);
  }
  r_stream.seek(start);
}

// Blocks of a content effect that its reader left (those of another kind under a changed tag)
// are named, since saving writes only what the effect read.
void warnUnreadBlocks(Stream& r_stream, int64_t p_end, const std::string& p_layer, const Effect& p_effect) {
  const int64_t start = r_stream.tell();
  std::string names;
  int64_t at = start;
  while (at + int64_t(sizeof(Serializer::BlockHeader)) <= p_end) {
    Serializer::BlockHeader header;
    if (!r_stream.seek(at) || r_stream.read(&header, sizeof(header)) != int64_t(sizeof(header))) break;
    const std::string text = serializerNameText(header.name);
    if (names.size() < 200 && ("," + names + ",").find("," + text + ",") == std::string::npos)
      names += (names.empty() ? "" : ",") + text;
    at += int64_t(sizeof(header)) + int64_t(header.fieldCount) * int64_t(sizeof(Serializer::FieldHeader)) +
          int64_t(header.dataSize);
  }
  r_stream.seek(start);
  if (!names.empty())
    logWarning("layer '%s': the %s effect did not read its stored blocks %s; they are not kept when the project is saved",
               p_layer.c_str(), effectTagText(p_effect.typeTag()).c_str(), names.c_str());
}

bool writeChildList(Serializer& r_serializer, const char* p_name, const std::vector<SmartReference<Layer>>& p_list) {
  Serializer::WriteBlock block(p_name, r_serializer);
  block.addU32("count", uint32_t(p_list.size()));
  bool ok = block.finish();
  for (const SmartReference<Layer>& layer : p_list) {
    Serializer::WriteBlock entry("LyrChild", r_serializer);
    ok = entry.finish() && ok;
    ok = layer->serialize(r_serializer) && ok;
  }
  return ok;
}

// Reads the first field of that name as bytes, at most p_most of them; the count read.
uint32_t readBoundedBytes(const Serializer::ReadBlock& p_block, const char* p_name, void* r_bytes, uint32_t p_most) {
  const Serializer::FieldHeader* field = p_block.findField(p_name);
  if (!field) return 0;
  const uint32_t count = std::min(field->size, p_most);
  std::memcpy(r_bytes, p_block.fieldData(*field), count);
  return count;
}

uint32_t readBoundedFloats(const Serializer::ReadBlock& p_block, const char* p_name, float* r_values, uint32_t p_most) {
  const Serializer::FieldHeader* field = p_block.findField(p_name);
  if (!field) return 0;
  const uint32_t count = std::min(field->size / 4, p_most);
  std::memcpy(r_values, p_block.fieldData(*field), size_t(count) * 4);
  return count;
}

uint8_t readByte(const Serializer::ReadBlock& p_block, const char* p_name, uint8_t p_default) {
  uint8_t value = p_default;
  return readBoundedBytes(p_block, p_name, &value, 1) == 1 ? value : p_default;
}

int32_t checkedMode(int32_t p_stored, int p_channel) {
  if (p_stored >= 0 && p_stored < kBlendModeCount) return p_stored;
  return p_channel == 1 ? 1 : 0;
}

// Finds the next list entry: an empty "LyrChild" block, passing foreign blocks but stopping at
// the start of another record or list (so that a short list never takes a deeper layer's
// entry). True with the stream after the entry's header.
bool findListEntry(Serializer& r_serializer) {
  Stream* stream = r_serializer.stream;
  const uint64_t entryName = serializerName("LyrChild");
  const uint64_t stops[] = {serializerName("LyrBase"), serializerName("colrKids"), serializerName("maskKids")};
  const int64_t start = stream->tell();
  const int64_t end = stream->size();
  int64_t at = start;
  while (at + int64_t(sizeof(Serializer::BlockHeader)) <= end) {
    Serializer::BlockHeader header;
    if (!stream->seek(at) || stream->read(&header, sizeof(header)) != int64_t(sizeof(header))) break;
    const int64_t length = int64_t(sizeof(header)) + int64_t(header.fieldCount) * 16 + int64_t(header.dataSize);
    if (header.name == entryName) {
      if (at + length > end) break;
      stream->seek(at + length);
      return true;
    }
    if (std::find(std::begin(stops), std::end(stops), header.name) != std::end(stops)) break;
    if (header.name == 0 || at + length > end) break;
    at += length;
  }
  stream->seek(start);
  return false;
}

}  // namespace

bool Layer::serialize(Serializer& r_serializer) const {
  Serializer::WriteBlock block("LyrBase", r_serializer);
  block.addString("name", name);
  block.addBool("viz", visible);
  const uint8_t storedChannels = kStoredChannels;
  block.addBytes("numC", &storedChannels, 1);
  uint8_t modes[kStoredChannels];
  for (int c = 0; c < kStoredChannels; ++c) {
    modes[c] = blendMode[c] >= 14 ? (c == 1 ? 1 : 0) : uint8_t(blendMode[c]);
  }
  block.addBytes("blend", modes, kStoredChannels);
  block.addFloats("opacity", channelOpacity, kStoredChannels);
  const uint8_t allChannels = kLayerChannels;
  const uint8_t extraOpacities = kLayerChannels - kStoredChannels;
  block.addBytes("numC+", &allChannels, 1);
  block.addBytes("numO+", &extraOpacities, 1);
  block.addFloats("opacity+", channelOpacity + kStoredChannels, extraOpacities);
  block.addBytes("numB+", &allChannels, 1);
  uint8_t allModes[kLayerChannels];
  for (int c = 0; c < kLayerChannels; ++c) allModes[c] = uint8_t(blendMode[c]);
  block.addBytes("blend+", allModes, kLayerChannels);
  block.addBytes("hilite", &colorTag, 1);
  block.addFloat("opmult", opacityMultiplier);
  block.addBool("maskMode", maskMode);
  block.addU32("actChan", channelMask);
  if (projectHeldChannels) block.addU32("actHeld", projectHeldChannels);
  block.addBool("hasMask", bool(maskBaseEffect));
  block.addBool("hasColor", bool(contentEffect));
  if (contentEffect) block.addU32("colrType", contentEffect->typeTag());
  block.addBool("expand", masksExpanded);
  block.addBool("grpExp", groupExpanded);
  block.addU64("UID", uid);
  block.addBool("dischmsk", maskDisabled);
  bool ok = block.finish();
  if (maskBaseEffect) ok = maskBaseEffect->serialize(r_serializer) && ok;
  if (contentEffect) ok = contentEffect->serialize(r_serializer) && ok;
  ok = writeChildList(r_serializer, "colrKids", children) && ok;
  ok = writeChildList(r_serializer, "maskKids", masks) && ok;
  return ok;
}

bool Layer::deserialize(Serializer& r_serializer, bool* r_cutOff, bool* r_incomplete) {
  ReadContext context;
  const bool rewind = r_serializer.rewindOnMiss;
  // A record that lacks a block must not take the next layer's.
  r_serializer.rewindOnMiss = true;
  const bool ok = deserializeAt(r_serializer, context, 0);
  r_serializer.rewindOnMiss = rewind;
  if (r_cutOff) *r_cutOff = context.cutOff;
  if (r_incomplete) *r_incomplete = !ok || context.incomplete;
  return ok && !context.cutOff;
}

bool Layer::readBaseBlock(Serializer& r_serializer, bool& r_hasMask, bool& r_hasColor, uint32_t& r_colorType,
                          bool& r_groupExpandedRead, bool& r_expand) {
  Serializer::ReadBlock block("LyrBase", r_serializer);
  if (!block.found()) return false;
  if (r_serializer.context != STREAM_PROPERTIES) block.readBlockString("name", &name);
  block.readBlockBool("viz", &visible);

  // 256 entries each, so that no stored count can reach past them.
  int32_t modes[256];
  float opacities[256];
  for (int i = 0; i < 256; ++i) {
    modes[i] = i < kLayerChannels ? blendMode[i] : 0;
    opacities[i] = i < kLayerChannels ? 1.0f : 0.0f;
  }
  std::fill(channelOpacity, channelOpacity + kLayerChannels, 1.0f);
  auto readModes = [&](const char* p_field, uint32_t p_count) {
    uint8_t bytes[256];
    const uint32_t count = readBoundedBytes(block, p_field, bytes, p_count);
    for (uint32_t i = 0; i < count; ++i) modes[i] = bytes[i];
  };
  const uint32_t numC = readByte(block, "numC", 0);
  readModes("blend", numC);
  readBoundedFloats(block, "opacity", opacities, numC);
  auto apply = [&](uint32_t p_count) {
    for (uint32_t i = 0; i < std::min<uint32_t>(p_count, kLayerChannels); ++i) {
      blendMode[i] = checkedMode(modes[i], int(i));
      channelOpacity[i] = std::clamp(opacities[i], 0.0f, 1.0f);
      if (!(channelOpacity[i] >= 0.0f)) channelOpacity[i] = 0.0f;  // NaN
    }
  };
  apply(numC);
  const uint32_t numCPlus = readByte(block, "numC+", 0);
  const uint32_t numOPlus = std::min<uint32_t>(readByte(block, "numO+", 0), 256 - numC);
  readBoundedFloats(block, "opacity+", opacities + numC, numOPlus);
  const uint32_t numBPlus = readByte(block, "numB+", 0);
  readModes("blend+", numBPlus);
  apply(numCPlus);

  uint8_t tag = colorTag;
  if (readBoundedBytes(block, "hilite", &tag, 1) == 1) colorTag = tag <= 7 ? tag : 0;
  block.readBlockFloat("opmult", &opacityMultiplier);
  block.readBlockBool("maskMode", &maskMode);
  if (block.readBlockU32("actChan", &channelMask)) {
    channelMask &= 0x00ffffffu;
    projectHeldChannels = 0;
    if (block.readBlockU32("actHeld", &projectHeldChannels)) projectHeldChannels &= 0x00ffffffu & ~channelMask;
  }
  block.readBlockBool("hasMask", &r_hasMask);
  block.readBlockBool("hasColor", &r_hasColor);
  if (r_hasColor) block.readBlockU32("colrType", &r_colorType);
  block.readBlockBool("expand", &r_expand);
  uint64_t storedId = 0;
  block.readBlockU64("UID", &storedId);
  block.readBlockBool("dischmsk", &maskDisabled);
  r_groupExpandedRead = block.readBlockBool("grpExp", &groupExpanded);
  if (storedId == 0) {
    uid = nextLayerId();
  } else {
    uid = storedId;
    raiseLayerIdCounter(storedId);
  }
  return true;
}

bool Layer::deserializeAt(Serializer& r_serializer, ReadContext& r_context, int p_depth) {
  bool hasMask = false, hasColor = false, groupExpandedRead = false, expand = masksExpanded;
  uint32_t colorType = 0;
  const bool found = readBaseBlock(r_serializer, hasMask, hasColor, colorType, groupExpandedRead, expand);
  if (found) {
    // Each effect reads only its own blocks: the mask base up to the content's, the content up
    // to the layer's child list.
    Stream* const stream = r_serializer.stream;
    int64_t second = -1, end = 0;
    if (stream && (hasMask || hasColor)) findEffectBlocks(*stream, second, end);
    if (hasMask) {
      SmartReference<Effect> base = createEffect(effectTag("BASE"), this);
      if (stream) {
        EffectWindowStream window(*stream, hasColor && second >= 0 ? second : end);
        r_serializer.stream = &window;
        base->deserialize(r_serializer);
        r_serializer.stream = stream;
      } else {
        base->deserialize(r_serializer);
      }
      setMaskBaseEffect(base);
    } else {
      setMaskBaseEffect(nullptr);
    }
    setContentEffect(nullptr);
    if (hasColor) {
      SmartReference<Effect> content = createEffect(colorType, this);
      if (!content) {
        // A kind this build does not know keeps its stored settings, so that saving loses nothing.
        logWarning("layer '%s': effect type %s is unknown; the layer draws nothing and its settings are kept as stored",
                   name.c_str(), effectTagText(colorType).c_str());
        content = EffectPending::unknownKind(colorType);
        content->owner = this;
      }
      if (content) {
        if (stream) {
          if (hasMask && second >= 0 && stream->tell() < second) stream->seek(second);
          EffectWindowStream window(*stream, end);
          r_serializer.stream = &window;
          content->deserialize(r_serializer);
          r_serializer.stream = stream;
          warnUnreadBlocks(*stream, end, name, *content);
        } else {
          content->deserialize(r_serializer);
        }
        setContentEffect(content);
      }
    }
    bool listsOk = readList(r_serializer, "colrKids", false, r_context, p_depth);
    listsOk = readList(r_serializer, "maskKids", true, r_context, p_depth) && listsOk;
    if (!groupExpandedRead) {
      groupExpanded = expand && !maskMode;
      masksExpanded = expand && maskMode;
    } else {
      masksExpanded = expand;
    }
  }
  if (StasisLocker::isActive()) {
    SmartReference<LayerStasisPayload> payload;
    if (stasisRetrieve(payload, stasisKey()) && payload) {
      maskThumbnail = payload->maskThumbnail;
      contentThumbnail = payload->contentThumbnail;
      maskResultHash = payload->maskResultHash;
      maskResult = payload->maskResult;
      maskTiles = payload->maskTiles;
      maskTilesHash = payload->maskTilesHash;
      coverage = payload->coverage;
      maskMean = payload->maskMean;
      std::memcpy(maskTileMeans, payload->maskTileMeans, sizeof(maskTileMeans));
    }
    // The effects take back the caches and gradients they parked under their own keys.
    if (found) {
      if (maskBaseEffect) maskBaseEffect->restoreFromStasis();
      if (contentEffect) contentEffect->restoreFromStasis();
    }
  }
  return found;
}

bool Layer::readList(Serializer& r_serializer, const char* p_listName, bool p_masks, ReadContext& r_context,
                     int p_depth) {
  std::vector<SmartReference<Layer>>& list = p_masks ? masks : children;
  for (SmartReference<Layer>& old : list) {
    if (old && old->parent == this) old->parent = nullptr;
  }
  list.clear();
  if (r_context.cutOff) return false;
  uint32_t count = 0;
  {
    Serializer::ReadBlock block(p_listName, r_serializer);
    if (!block.found()) {
      r_context.incomplete = true;
      return false;
    }
    block.readBlockU32("count", &count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (p_depth + 1 >= kLayerMaxDepth) {
      if (!r_context.cutOff) logError("layer record nested deeper than %d levels; the rest is skipped", kLayerMaxDepth);
      r_context.cutOff = true;
      return false;
    }
    if (!findListEntry(r_serializer)) {
      r_context.incomplete = true;
      break;
    }
    SmartReference<Layer> layer(new Layer());
    list.push_back(layer);
    layer->parent = this;
    if (!layer->deserializeAt(r_serializer, r_context, p_depth + 1)) r_context.incomplete = true;
    if (r_context.cutOff) return false;
  }
  return true;
}

}  // namespace orvo
