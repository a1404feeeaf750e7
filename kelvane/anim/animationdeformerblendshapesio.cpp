// The blend-shape deformer's stored forms: packed blocks of the deformer, its clips' channels
// and its shapes, and the field form.
#include "anim/animationdeformerblendshapes.h"
#include "anim/deformerblocks.h"
#include "anim/packedblock.h"
#include "core/log.h"
#include "core/serializer.h"

namespace orvo {

// ---- channels and clips -------------------------------------------------------------------

uint64_t ImportededBlendShapeChannel::getPackedSize() const {
  // The 4 is the in-between count; each in-between adds an 8-byte weight and a 4-byte shape index.
  // With 2 keys and 3 in-betweens the total is 9 + 64 + 36 = 109 bytes.
  return 4 + influence->getPackedSize() + 12 * uint64_t(fullWeights.size());
}

bool ImportededBlendShapeChannel::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  PackWriter out(r_buffer, p_expectedSize);
  // The number of full weights decides the stored count. Missing shape indices are written as 0
  // and surplus ones are left out, so the size always agrees with getPackedSize.
  const uint32_t count = uint32_t(fullWeights.size());
  out.value(count);
  const uint64_t propertySize = influence->getPackedSize();
  uint8_t* at = out.reserve(propertySize);
  if (at && !influence->packData(at, propertySize)) {
    logWarning("ImportededBlendShapeChannel::packData - !influence->packData");
    return false;
  }
  out.bytes(fullWeights.data(), 8 * uint64_t(count));
  for (uint32_t i = 0; i < count; ++i) out.value(i < shapeIndices.size() ? shapeIndices[i] : 0u);
  // The size must match exactly, since the enclosing block has reserved just this many bytes and
  // places the next channel right behind them.
  if (out.offset() != p_expectedSize) {
    logWarning("ImportededBlendShapeChannel::packData - offset %llu expectedSize %llu", (unsigned long long)out.offset(),
               (unsigned long long)p_expectedSize);
    return false;
  }
  return true;
}

// Reads in packData's order: count, influence property, all weights, then all shape indices. The
// count comes first but can be checked against the buffer only once the property behind it has
// been stepped over.
bool ImportededBlendShapeChannel::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize, uint64_t& r_used) {
  PackReader in(p_buffer, p_maxSize);
  uint32_t count = 0;
  if (!in.value(count)) {
    logWarning("ImportededBlendShapeChannel::unPackData - offset %llu > maxSize %llu", 4ull,
               (unsigned long long)p_maxSize);
    return false;
  }
  if (!influence->unPackData(in.here(), in.left())) {
    logWarning("ImportededBlendShapeChannel::unPackData - !influence->unPackData");
    return false;
  }
  // Advance by what the stored keys occupy, whatever the sequence kept of them.
  const uint64_t propertySize = in.left() >= 1 ? 1 + KeyFrameSequence::storedPackedSize(in.here() + 1, in.left() - 1) : 0;
  // The skip runs first, so the bytes left are those behind the property. The product is formed in
  // 64 bits and cannot wrap: a count of 0xFFFFFFFF asks for about 51 GB and is refused before
  // anything is allocated.
  if (!in.skip(propertySize) || 12 * uint64_t(count) > in.left()) {
    logWarning("ImportededBlendShapeChannel::unPackData - offset %llu > maxSize %llu",
               (unsigned long long)(in.offset() + propertySize + 12 * uint64_t(count)), (unsigned long long)p_maxSize);
    return false;
  }
  // Must precede the two copies, which write straight into the arrays' storage.
  setInBetweenCount(count);
  in.bytes(fullWeights.data(), 8 * uint64_t(count));
  in.bytes(shapeIndices.data(), 4 * uint64_t(count));
  r_used = in.offset();
  return true;
}

uint64_t ImportededBlendShapeAnimation::getPackedSize() const {
  // The 4 bytes are the channel count, so a clip without channels still takes 4 bytes; unPackData
  // of the deformer relies on that minimum when it checks its counts.
  uint64_t size = 4;
  for (const auto& channel : channels) size += channel->getPackedSize();
  return size;
}

bool ImportededBlendShapeAnimation::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  PackWriter out(r_buffer, p_expectedSize);
  out.value(uint32_t(channels.size()));
  for (const auto& channel : channels) {
    const uint64_t size = channel->getPackedSize();
    uint8_t* at = out.reserve(size);
    if (at && !channel->packData(at, size)) {
      logWarning("ImportededBlendShapeAnimation::packData - !ImportededBlendShapeChannel::packData");
      return false;
    }
  }
  if (out.offset() != p_expectedSize) {
    logWarning("ImportededBlendShapeAnimation::packData - offset %llu expectedSize %llu",
               (unsigned long long)out.offset(), (unsigned long long)p_expectedSize);
    return false;
  }
  return true;
}

bool ImportededBlendShapeAnimation::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize, uint64_t& r_used) {
  PackReader in(p_buffer, p_maxSize);
  uint32_t count = 0;
  // The old channels go before anything is checked, so a failure leaves the list empty or holding
  // just the channels read before it.
  channels.clear();
  // A channel takes at least 9 bytes, so a larger count cannot be in the block.
  if (!in.value(count) || 9 * uint64_t(count) > in.left()) {
    logWarning("ImportededBlendShapeAnimation::unPackData - offset %llu > maxSize %llu",
               (unsigned long long)(4 + 9 * uint64_t(count)), (unsigned long long)p_maxSize);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto channel = std::make_unique<ImportededBlendShapeChannel>();
    uint64_t used = 0;
    if (!channel->unPackData(in.here(), in.left(), used)) {
      logWarning("ImportededBlendShapeAnimation::unPackData - !ImportededBlendShapeChannel::unPackData");
      return false;
    }
    // The channel worked with a reader of its own, so this one has to be moved on by the bytes it
    // reports. Without this the next channel would be read from the same place.
    in.skip(used);
    channels.push_back(std::move(channel));
  }
  r_used = in.offset();
  return true;
}

// ---- the deformer -------------------------------------------------------------------------

uint64_t AnimationDeformerBlendShapes::totalDataSize() const {
  // Example: one clip without channels (4), 10 vertices with their own rest positions (120) and
  // one shape of 3 vertices (4 + 48) give 40 + 4 + 120 + 52 = 216 bytes. The same deformer with a
  // shared buffer takes 96.
  uint64_t size = kHeaderSize;
  for (const auto& animation : animations) size += animation->getPackedSize();
  if (!shared) size += 12 * uint64_t(vertexCount);
  for (const Shape& shape : shapes) size += 4 + 16 * uint64_t(shape.count());
  return size;
}

bool AnimationDeformerBlendShapes::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  const uint64_t size = totalDataSize();
  PackWriter out(r_buffer, p_expectedSize);
  // A wrong expected size is noted here and reported at the end, together with the offset reached.
  // After a false return the buffer's contents must not be used.
  bool ok = size == p_expectedSize;
  out.value(uint32_t(0));
  out.value(uint32_t(0));
  out.value(size);
  out.value(objectIndex);
  out.value(uint32_t(animations.size()));
  out.value(uint32_t(shapes.size()));
  out.value(vertexCount);
  out.value(reserved);
  out.value(uint8_t(shared ? 1 : 0));
  // Fills the header up to kHeaderSize: the fields before it take 37 bytes.
  out.zeros(3);
  for (const auto& animation : animations) {
    const uint64_t part = animation->getPackedSize();
    uint8_t* at = out.reserve(part);
    ok = ok && at && animation->packData(at, part);
  }
  if (!shared) {
    // Rest positions the deformer does not have are stored as zeros.
    const uint64_t have = std::min<uint64_t>(restPositions.size(), uint64_t(vertexCount) * 3);
    // Surplus floats are cut off and missing ones padded, so the part is always 12 bytes per
    // vertex. With 4 vertices and 9 floats, 36 bytes are copied and 12 are zero.
    out.bytes(restPositions.data(), 4 * have);
    out.zeros(12 * uint64_t(vertexCount) - 4 * have);
  }
  for (const Shape& shape : shapes) {
    const uint32_t count = shape.count();
    out.value(count);
    const uint64_t have = std::min<uint64_t>(shape.positions.size(), uint64_t(count) * 3);
    out.bytes(shape.positions.data(), 4 * have);
    out.zeros(12 * uint64_t(count) - 4 * have);
    // Indices follow the positions here as in unPackData; the order of the two must be changed in
    // both or in neither.
    out.bytes(shape.vertexIndices.data(), 4 * uint64_t(count));
  }
  if (!ok || out.offset() != p_expectedSize) {
    logWarning("AnimationDeformerBlendShapes::packData - expectedSize %llu, header.dataSize %llu, offset %llu",
               (unsigned long long)p_expectedSize, (unsigned long long)size, (unsigned long long)out.offset());
    return false;
  }
  return true;
}

// Reads the layout of packData: header, clips, rest positions unless shared, then shapes. Each
// count is compared with the bytes left before memory is sized from it.
bool AnimationDeformerBlendShapes::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) {
  if (p_maxSize < kHeaderSize) {
    logWarning("AnimationDeformerBlendShapes::unPackData - maxSize %llu < sizeof(BlendShapesDataBlockHeader) %u",
               (unsigned long long)p_maxSize, kHeaderSize);
    return false;
  }
  PackReader in(p_buffer, p_maxSize);
  uint32_t version = 0, animationCount = 0, shapeCount = 0;
  uint64_t dataSize = 0;
  uint8_t isShared = 0, pad[3];
  in.value(version);
  if (version != 0) {
    logWarning("AnimationDeformerBlendShapes::unPackData - header.dataVersion != 0");
    return false;
  }
  // Steps over the header's second word; the value is replaced by the later read into the same
  // member, behind the vertex count.
  in.value(reserved);
  in.value(dataSize);
  if (dataSize > p_maxSize) {
    logWarning("AnimationDeformerBlendShapes::unPackData - header.dataSize %llu > maxSize %llu",
               (unsigned long long)dataSize, (unsigned long long)p_maxSize);
    return false;
  }
  // The refusals above leave clips, shapes and rest positions as they were. From here on the old
  // contents are gone, and a failure leaves the deformer partly filled.
  clear();
  in.value(objectIndex);
  in.value(animationCount);
  in.value(shapeCount);
  in.value(vertexCount);
  in.value(reserved);
  in.value(isShared);
  in.bytes(pad, 3);
  shared = isShared != 0;
  // Each clip's part and each shape take at least 4 bytes.
  if (4 * (uint64_t(animationCount) + shapeCount) > in.left()) {
    logWarning("AnimationDeformerBlendShapes::unPackData - header.dataSize %llu != final offset %llu",
               (unsigned long long)dataSize, (unsigned long long)(in.offset() + 4 * (uint64_t(animationCount) + shapeCount)));
    return false;
  }
  for (uint32_t i = 0; i < animationCount; ++i) {
    auto animation = std::make_unique<ImportededBlendShapeAnimation>();
    uint64_t used = 0;
    if (!animation->unPackData(in.here(), in.left(), used)) {
      logWarning("AnimationDeformerBlendShapes::unPackData - !ImportededBlendShapeAnimation::unPackData");
      return false;
    }
    in.skip(used);
    animations.push_back(std::move(animation));
  }
  bool fits = true;
  if (!shared) {
    // Tested before the resize, so a vertex count the buffer cannot hold allocates nothing.
    fits = 12 * uint64_t(vertexCount) <= in.left();
    if (fits) {
      restPositions.resize(size_t(vertexCount) * 3);
      in.bytes(restPositions.data(), 12 * uint64_t(vertexCount));
    }
  }
  for (uint32_t i = 0; i < shapeCount && fits; ++i) {
    uint32_t count = 0;
    // 16 bytes per listed vertex: 12 for its position and 4 for its index. If the count itself
    // cannot be read, the second test is not reached.
    fits = in.value(count) && 16 * uint64_t(count) <= in.left();
    if (!fits) break;
    Shape shape;
    shape.positions.resize(size_t(count) * 3);
    shape.vertexIndices.resize(count);
    in.bytes(shape.positions.data(), 12 * uint64_t(count));
    in.bytes(shape.vertexIndices.data(), 4 * uint64_t(count));
    shapes.push_back(std::move(shape));
  }
  // p_maxSize may exceed the block, so bytes behind it are no error, but the parts read must end
  // exactly at dataSize. The parts were bounded by p_maxSize alone, which makes this the test that
  // catches one running past the block's own size.
  if (!fits || in.offset() != dataSize) {
    logWarning("AnimationDeformerBlendShapes::unPackData - header.dataSize %llu != final offset %llu",
               (unsigned long long)dataSize, (unsigned long long)in.offset());
    return false;
  }
  return true;
}

// Writes a flat sequence of blocks, not a nested tree: the header, each clip followed by its
// channels, the rest positions unless shared, then the shapes. read depends on this order and on
// the counts stored ahead of each group.
bool AnimationDeformerBlendShapes::write(Serializer& p_serializer) const {
  bool ok;
  {
    Serializer::WriteBlock block("BlndShap", p_serializer);
    block.addU32("index", objectIndex);
    block.addU32("numBlnms", uint32_t(animations.size()));
    block.addU32("numShaps", uint32_t(shapes.size()));
    block.addU32("vertcnt", vertexCount);
    block.addBool("shrvrts", shared);
    ok = block.finish();
  }
  for (const auto& animation : animations) {
    {
      Serializer::WriteBlock block("BlndAnm", p_serializer);
      block.addU32("numChans", uint32_t(animation->channels.size()));
      // finish stands to the left of && so that it still runs after an earlier failure; the
      // remaining blocks are written and the failure is kept in ok. The same holds for the calls
      // below.
      ok = block.finish() && ok;
    }
    for (const auto& channel : animation->channels) {
      // The shorter array decides, as in blendPositions, so neither raw write reads past its
      // array. packData differs here: it goes by the full weights and pads the indices.
      const uint32_t count = uint32_t(std::min(channel->fullWeights.size(), channel->shapeIndices.size()));
      {
        Serializer::WriteBlock block("BlndChnl", p_serializer);
        block.addU32("shapcnt", count);
        ok = block.finish() && ok;
      }
      ok = channel->influence->write(p_serializer) && ok;
      ok = writeRawBlock(p_serializer, "weights", channel->fullWeights.data(), 8 * uint64_t(count)) && ok;
      ok = writeRawBlock(p_serializer, "indices", channel->shapeIndices.data(), 4 * uint64_t(count)) && ok;
    }
  }
  if (!shared) {
    std::vector<float> rest(restPositions);
    // Cuts or pads the copy to the length stated in the write below, which takes a bare pointer
    // and a byte count.
    rest.resize(size_t(vertexCount) * 3, 0.0f);
    ok = writeRawBlock(p_serializer, "verts", rest.data(), 12 * uint64_t(vertexCount)) && ok;
  }
  for (const Shape& shape : shapes) {
    {
      Serializer::WriteBlock block("BShape", p_serializer);
      block.addU32("ctlvcnt", shape.count());
      ok = block.finish() && ok;
    }
    std::vector<float> positions(shape.positions);
    positions.resize(size_t(shape.count()) * 3, 0.0f);
    ok = writeRawBlock(p_serializer, "ctlverts", positions.data(), 12 * uint64_t(shape.count())) && ok;
    ok = writeRawBlock(p_serializer, "ctlindxs", shape.vertexIndices.data(), 4 * uint64_t(shape.count())) && ok;
  }
  return ok;
}

bool AnimationDeformerBlendShapes::read(Serializer& p_serializer) {
  uint32_t animationCount = 0, shapeCount = 0;
  bool isShared = false;
  {
    Serializer::ReadBlock block("BlndShap", p_serializer);
    if (!block.found()) {
      logWarning("AnimationDeformerBlendShapes::read - !BlndShap");
      return false;
    }
    // Runs once the header block is known to exist, so a stream without one leaves the deformer
    // unchanged.
    clear();
    block.readBlockU32("index", &objectIndex);
    block.readBlockU32("numBlnms", &animationCount);
    block.readBlockU32("numShaps", &shapeCount);
    block.readBlockU32("vertcnt", &vertexCount);
    block.readBlockBool("shrvrts", &isShared);
  }
  shared = isShared;
  bool refused = false;
  // Parts are added as their blocks are found: a count the stream cannot hold allocates nothing.
  for (uint32_t a = 0; a < animationCount; ++a) {
    // Looks at the next block before opening it. A missing one ends the load with false; clips
    // completed so far stay in the list, while one still being read is dropped.
    if (!nextBlockIs(p_serializer, "BlndAnm")) {
      logWarning("AnimationDeformerBlendShapes::read - blend animation %u of %u missing", a, animationCount);
      return false;
    }
    uint32_t channelCount = 0;
    {
      Serializer::ReadBlock block("BlndAnm", p_serializer);
      block.readBlockU32("numChans", &channelCount);
    }
    auto animation = std::make_unique<ImportededBlendShapeAnimation>();
    for (uint32_t c = 0; c < channelCount; ++c) {
      if (!nextBlockIs(p_serializer, "BlndChnl")) {
        logWarning("AnimationDeformerBlendShapes::read - channel %u of %u missing", c, channelCount);
        return false;
      }
      uint32_t count = 0;
      {
        Serializer::ReadBlock block("BlndChnl", p_serializer);
        block.readBlockU32("shapcnt", &count);
      }
      auto channel = std::make_unique<ImportededBlendShapeChannel>();
      channel->influence->read(p_serializer);
      RawBlock weights = readNextRawArray(p_serializer, "weights", channel->fullWeights, count);
      if (weights == RawBlock::Absent) logWarning("AnimationDeformerBlendShapes::read !weights?");
      RawBlock indices = readNextRawArray(p_serializer, "indices", channel->shapeIndices, count);
      if (indices == RawBlock::Absent) logWarning("AnimationDeformerBlendShapes::read !indices?");
      // An absent array is logged but does not fail the load, while a refused one makes the result
      // false. Reading goes on in both cases, so that the blocks that follow are still taken in
      // order.
      refused = refused || weights == RawBlock::Refused || indices == RawBlock::Refused;
      // Without both arrays the channel has no in-betweens to apply.
      if (weights != RawBlock::Read || indices != RawBlock::Read) channel->setInBetweenCount(0);
      // Added even when its in-betweens were emptied. blendPositions then evaluates its influence
      // and applies no shape.
      animation->channels.push_back(std::move(channel));
    }
    animations.push_back(std::move(animation));
  }
  if (!shared) {
    const RawBlock got = readNextRawArray(p_serializer, "verts", restPositions, uint64_t(vertexCount) * 3);
    if (got == RawBlock::Absent) logWarning("AnimationDeformerBlendShapes::read !verts?");
    refused = refused || got == RawBlock::Refused;
  }
  for (uint32_t s = 0; s < shapeCount; ++s) {
    if (!nextBlockIs(p_serializer, "BShape")) {
      logWarning("AnimationDeformerBlendShapes::read - shape %u of %u missing", s, shapeCount);
      return false;
    }
    uint32_t count = 0;
    {
      Serializer::ReadBlock block("BShape", p_serializer);
      block.readBlockU32("ctlvcnt", &count);
    }
    Shape shape;
    const RawBlock positions = readNextRawArray(p_serializer, "ctlverts", shape.positions, uint64_t(count) * 3);
    if (positions == RawBlock::Absent) logWarning("AnimationDeformerBlendShapes::read !verts?");
    const RawBlock indices = readNextRawArray(p_serializer, "ctlindxs", shape.vertexIndices, count);
    if (indices == RawBlock::Absent) logWarning("AnimationDeformerBlendShapes::read !ctlindxs?");
    refused = refused || positions == RawBlock::Refused || indices == RawBlock::Refused;
    // The emptied shape is still added below: channels refer to shapes by position in the list, so
    // leaving one out would shift every later shape onto the wrong channels.
    if (positions != RawBlock::Read || indices != RawBlock::Read) shape = Shape();  // moves nothing
    shapes.push_back(std::move(shape));
  }
  // False here means that some array was refused, although all announced clips and shapes have
  // been added; a missing block has already returned earlier.
  return !refused;
}

}  // namespace orvo
