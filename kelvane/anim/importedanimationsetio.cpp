// The imported animation set's stored forms (packed block, field form, packed mode in a
// serializer) and its stasis payload.
#include <cstring>
#include <typeinfo>

#include "anim/deformerblocks.h"
#include "anim/importedanimationset.h"
#include "anim/packedblock.h"
#include "core/log.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "core/stream.h"

namespace orvo {

// The whole contents of a set while it waits in the stasis store.
class ImportedAnimationsStasisPayload : public SmartReferenceObject {
 public:
  // Taken over from the set by swap, so while parked the payload alone owns the clips and
  // deformers; the raw pointers inside the set's vectors never exist twice.
  std::vector<std::unique_ptr<ImportedAnimation>> animations;
  std::vector<std::unique_ptr<AnimationDeformer>> deformers;
  std::vector<matrix> matrices;
  std::vector<uint8_t> packedCopy;
  // Copied, not owned: whoever parks a set must keep the source alive until the set is taken back.
  VertexCacheSource* vertexCacheSource = nullptr;
  uint64_t serializedSize = 0;
};

namespace {

using StoredPayload = StasisLocker::StoragePayload<SmartReference<ImportedAnimationsStasisPayload>>;

// Keeps missing blocks from moving the stream while a set is read.
struct RewindScope {
  // Saves the earlier setting instead of assuming false, so a scope opened inside another one
  // hands back true when it ends and the outer reader keeps its rewinding.
  explicit RewindScope(Serializer& r_serializer) : serializer(r_serializer), saved(r_serializer.rewindOnMiss) {
    r_serializer.rewindOnMiss = true;
  }
  ~RewindScope() { serializer.rewindOnMiss = saved; }
  Serializer& serializer;
  bool saved;
};

}  // namespace

// ---- packed form ------------------------------------------------------------------------------

uint64_t ImportedAnimationSet::totalDataSize() const {
  // Must agree byte for byte with what packData writes. A set with no clips, one deformer whose
  // body takes 20 bytes and one matrix gives 32 + (1 + 20) + 64 = 117; the extra 1 is the kind
  // byte in front of each deformer.
  uint64_t size = kHeaderSize;
  for (const auto& clip : m_animations) size += clip->getPackedSize();
  for (const auto& deformer : m_deformers) size += 1 + deformer->totalDataSize();
  return size + 64 * uint64_t(m_matrices.size());
}

bool ImportedAnimationSet::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  PackWriter out(r_buffer, p_expectedSize);
  if (p_expectedSize >= kHeaderSize) {
    // The header fields add up to kHeaderSize: version 4, reserved 4, total size 8, deformer,
    // matrix and clip counts 4 each, scale 4, together 32. unPackData reads them in this same
    // order, so a new field needs a change in both methods and in the constant.
    out.value(uint32_t(0));
    out.value(uint32_t(0));
    out.value(totalDataSize());
    out.value(deformerCount());
    out.value(matrixCount());
    out.value(animationCount());
    out.value(scale);
  } else {
    out.zeros(kHeaderSize);
  }
  for (const auto& clip : m_animations) {
    const uint64_t size = clip->getPackedSize();
    uint8_t* at = out.reserve(size);
    // A null reservation skips the clip without an early return; the comparison of offset and
    // expected size at the end decides whether the block is complete.
    if (at && !clip->packData(at, size)) {
      logWarning("ImportedAnimationSet::packData - !ImportedAnimation->packData");
      return false;
    }
  }
  for (const auto& deformer : m_deformers) {
    // The kind goes in front of the body because the reader has to create the right deformer class
    // before it can unpack anything.
    out.value(deformer->kind);
    const uint64_t size = deformer->totalDataSize();
    uint8_t* at = out.reserve(size);
    if (at && !deformer->packData(at, size)) {
      logWarning("ImportedAnimationSet::packData - !AnimationDeformer->packData");
      return false;
    }
  }
  for (const matrix& m : m_matrices) out.bytes(m.m, 64);
  // Catches both a caller that passed a size other than totalDataSize() and a part whose reported
  // size does not match. The buffer may be partly filled when false comes back, so callers must
  // drop it.
  if (out.offset() != p_expectedSize) {
    logWarning("ImportedAnimationSet::packData - offset %llu expectedSize %llu", (unsigned long long)out.offset(),
               (unsigned long long)p_expectedSize);
    return false;
  }
  return true;
}

bool ImportedAnimationSet::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) {
  if (p_maxSize < kHeaderSize) {
    logWarning("ImportedAnimationSet::unPackData - maxSize %llu < sizeof(ImportedAnimatedDataBlockHeader) %u",
               (unsigned long long)p_maxSize, kHeaderSize);
    return false;
  }
  PackReader in(p_buffer, p_maxSize);
  uint32_t version = 0, reserved = 0, deformers = 0, matrices = 0, clips = 0;
  uint64_t dataSize = 0;
  float storedScale = 1.0f;
  in.value(version);
  // Tested before clear(), like the minimum size above: a block refused for either reason leaves
  // the set's present contents untouched. Any later refusal happens after they are gone.
  if (version != 0) {
    logWarning("ImportedAnimationSet::unPackData - header.dataVersion != 0");
    return false;
  }
  in.value(reserved);
  in.value(dataSize);
  in.value(deformers);
  in.value(matrices);
  in.value(clips);
  in.value(storedScale);
  clear();
  scale = storedScale;
  // Each clip takes at least its header: a larger count cannot be in the block.
  if (uint64_t(clips) * ImportedAnimation::kHeaderSize > in.left()) {
    logWarning("ImportedAnimationSet::unPackData - offset %llu > maxSize %llu",
               (unsigned long long)(in.offset() + uint64_t(clips) * ImportedAnimation::kHeaderSize),
               (unsigned long long)p_maxSize);
    return false;
  }
  for (uint32_t i = 0; i < clips; ++i) {
    // Added before it is unpacked, so a refused clip stays in the set as the last one. The field
    // form differs: readFields adds a clip only once it has been read.
    m_animations.push_back(std::make_unique<ImportedAnimation>());
    ImportedAnimation& clip = *m_animations.back();
    if (!clip.unPackData(in.here(), in.left())) {
      logWarning("ImportedAnimationSet::unPackData - !ImportedAnimation->unPackData");
      return false;
    }
    // Unpacking works on the reader's position without moving it. The step forward is the size the
    // clip reports after unpacking, so that size has to equal the bytes the clip took, or the next
    // part starts in the wrong place.
    if (!in.skip(clip.getPackedSize())) {
      logWarning("ImportedAnimationSet::unPackData - offset %llu > maxSize %llu",
                 (unsigned long long)(in.offset() + clip.getPackedSize()), (unsigned long long)p_maxSize);
      return false;
    }
  }
  // Runs before the deformers are unpacked, so a set claiming too many frames is refused before
  // more work is done and long before anything is baked.
  if (!checkClipFrames("ImportedAnimationSet::unPackData")) return false;
  for (uint32_t i = 0; i < deformers; ++i) {
    // No room for a kind byte and a body: the stored deformers end here.
    if (in.left() < 2) break;
    uint8_t kind = 0;
    in.value(kind);
    AnimationDeformer* deformer = createAnimationDeformer(kind);
    // The block stores no length beside a deformer's body, so after an unknown kind there is no
    // way to find where the next part begins, and unpacking has to stop.
    if (!deformer) {
      logWarning("ImportedAnimationSet::unPackData - !AnimationDeformer");
      return false;
    }
    m_deformers.emplace_back(deformer);
    if (!deformer->unPackData(in.here(), in.left())) {
      logWarning("ImportedAnimationSet::unPackData - !AnimationDeformer->unPackData");
      return false;
    }
    if (!in.skip(deformer->totalDataSize())) {
      logWarning("ImportedAnimationSet::unPackData - offset %llu > maxSize %llu",
                 (unsigned long long)(in.offset() + deformer->totalDataSize()), (unsigned long long)p_maxSize);
      return false;
    }
  }
  // The count is widened before multiplying: 0x04000000 matrices times 64 is 2^32, which would
  // wrap to 0 in 32 bits and pass the test. A table that does not fit is passed over without
  // refusing the set, and the matrices stay as clear() left them.
  if (matrices != 0 && 64 * uint64_t(matrices) <= in.left()) {
    m_matrices.resize(matrices);
    for (matrix& m : m_matrices) in.bytes(m.m, 64);
  }
  // Has to wait for the deformers, because a rigid skin's bones count towards the steps, and has
  // to come before the baking whose cost it limits.
  if (!checkBakeSteps("ImportedAnimationSet::unPackData")) return false;
  cacheAllWorldTransforms();
  return true;
}

// ---- serializer forms -------------------------------------------------------------------------

uint64_t ImportedAnimationSet::write(Serializer& p_serializer) {
  Stream* stream = p_serializer.stream;
  const int64_t start = stream ? stream->tell() : 0;
  if (p_serializer.context == 1 || p_serializer.context == 2) {
    std::vector<uint8_t> fresh;
    // A kept copy is written as it is, without comparing it to the clips, deformers or matrices.
    // Code that changes those must empty packedCopy first, or the old contents are saved.
    const std::vector<uint8_t>* data = &packedCopy;
    if (packedCopy.empty()) {
      fresh.resize(size_t(totalDataSize()));
      if (!packData(fresh.data(), fresh.size())) logWarning("ImportedAnimationSet::write - !packData");
      data = &fresh;
    }
    {
      Serializer::WriteBlock block("BkdAnms", p_serializer);
      block.addBool("packed", true);
      block.addU64("psize", data->size());
      block.finish();
    }
    // writeDataBlock takes a 32-bit size; without this test a set of 0x100000001 bytes would be
    // passed on as 1 byte.
    if (data->size() > 0xFFFFFFFFull) {
      logWarning("ImportedAnimationSet::write - packed set of %llu bytes does not fit a block",
                 (unsigned long long)data->size());
    } else {
      Serializer::writeDataBlock(p_serializer, "pData", data->data(), uint32_t(data->size()), &chunkSlot);
    }
  } else {
    {
      Serializer::WriteBlock block("BkdAnms", p_serializer);
      block.addU32("numAnms", animationCount());
      block.addU32("numSkns", deformerCount());
      block.addU32("numMats", matrixCount());
      block.addFloat("scale", scale);
      block.finish();
    }
    for (const auto& clip : m_animations) clip->write(p_serializer);
    for (const auto& deformer : m_deformers) {
      {
        // The kind gets its own block ahead of the deformer's blocks, since readFields must know
        // it to create the object that reads them.
        Serializer::WriteBlock block("MeshD4MR", p_serializer);
        block.addBytes("dfrmType", &deformer->kind, 1);
        block.finish();
      }
      deformer->write(p_serializer);
    }
    // An empty table writes no block at all; the reader learns this from numMats being 0 and does
    // not look for one.
    if (!m_matrices.empty()) writeRawBlock(p_serializer, "MatTable", m_matrices.data(), 64 * uint64_t(m_matrices.size()));
  }
  serializedSize = stream ? uint64_t(stream->tell() - start) : 0;
  return serializedSize;
}

bool ImportedAnimationSet::read(Serializer& p_serializer) {
  RewindScope rewind(p_serializer);
  Stream* stream = p_serializer.stream;
  // The set's bytes in the stream start with its "BkdAnms" block, so that a reader given the
  // set from the stasis store can skip exactly them.
  const int64_t start = stream ? stream->tell() : 0;
  bool ok = true;
  // These defaults matter: a block without a "packed" entry is read as the field form, and counts
  // that are absent mean no parts of that sort.
  bool packed = false, found = false;
  uint64_t psize = 0;
  uint32_t clips = 0, deformers = 0, matrices = 0;
  {
    Serializer::ReadBlock block("BkdAnms", p_serializer);
    found = block.found();
    if (found) {
      block.readBlockBool("packed", &packed);
      block.readBlockU64("psize", &psize);
      block.readBlockU32("numAnms", &clips);
      block.readBlockU32("numSkns", &deformers);
      block.readBlockU32("numMats", &matrices);
      float storedScale = scale;
      if (block.readBlockFloat("scale", &storedScale)) scale = storedScale;
    }
  }
  if (found && packed) {
    if (psize == 0) {
      logWarning("ImportedAnimationSet::read - !dataSize");
      ok = false;
    } else if (!nextBlockIs(p_serializer, "pData")) {
      logWarning("ImportedAnimationSet::read - !pData");
      ok = false;
    } else {
      std::vector<uint8_t> bytes;
      // The stored size is believed only as far as the block and the stream hold it.
      if (readNextRawBlock(p_serializer, "pData", bytes, psize) != RawBlock::Read) {
        logWarning("ImportedAnimationSet::read - !pData.getStream().read");
        ok = false;
      } else {
        // Swapped in first so that unPackData reads from the copy that will be kept. The bytes are
        // in use until it returns, so nothing it calls, clear() included, may release or resize
        // packedCopy.
        packedCopy.swap(bytes);
        if (!unPackData(packedCopy.data(), packedCopy.size())) {
          logWarning("ImportedAnimationSet::read - !unPackData");
          packedCopy.clear();
          ok = false;
        }
      }
    }
  } else if (found) {
    ok = readFields(p_serializer, clips, deformers, matrices);
    if (stream) serializedSize = uint64_t(stream->tell() - start);
  }
  // Reached with ok still true when no "BkdAnms" block was found, so a set without a copy is
  // packed then too, although the result is false. If packing is refused the copy is emptied and
  // the read still counts; write() then packs afresh.
  if (ok && packedCopy.empty()) {
    packedCopy.resize(size_t(totalDataSize()));
    if (!packData(packedCopy.data(), packedCopy.size())) {
      logWarning("ImportedAnimationSet::read - !packData");
      packedCopy.clear();
    }
  }
  return ok && found;
}

bool ImportedAnimationSet::readFields(Serializer& p_serializer, uint32_t p_clips, uint32_t p_deformers,
                                      uint32_t p_matrices) {
  // read() has already put the stored scale into the member, so it is carried across clear().
  const float keptScale = scale;
  clear();
  scale = keptScale;
  // Clips and deformers are added as their blocks are found: counts the stream cannot hold
  // allocate nothing.
  for (uint32_t i = 0; i < p_clips; ++i) {
    auto clip = std::make_unique<ImportedAnimation>();
    if (!clip->read(p_serializer)) {
      logWarning("ImportedAnimationSet::read - clip %u of %u missing", i, p_clips);
      return false;
    }
    m_animations.push_back(std::move(clip));
  }
  if (!checkClipFrames("ImportedAnimationSet::read")) return false;
  for (uint32_t i = 0; i < p_deformers; ++i) {
    uint8_t kind = 0;
    {
      Serializer::ReadBlock block("MeshD4MR", p_serializer);
      if (!block.found()) {
        logWarning("ImportedAnimationSet::read - deformer %u of %u missing", i, p_deformers);
        return false;
      }
      // A deformer block without a kind is passed over and the loop goes on, as it does for an
      // unknown kind below; the set may therefore end up with fewer deformers than numSkns says.
      if (!block.readBlockBytes("dfrmType", &kind, 1)) continue;
    }
    AnimationDeformer* deformer = createAnimationDeformer(kind);
    if (!deformer) {
      logWarning("ImportedAnimationSet::read - deformer kind %u is unknown", unsigned(kind));
      continue;
    }
    m_deformers.emplace_back(deformer);
    if (!deformer->read(p_serializer)) {
      logWarning("ImportedAnimationSet::read - deformer %u refused", i);
      return false;
    }
  }
  m_matrices.clear();
  if (p_matrices != 0) {
    std::vector<uint8_t> bytes;
    const RawBlock got = readNextRawBlock(p_serializer, "MatTable", bytes, 64 * uint64_t(p_matrices));
    if (got != RawBlock::Read) {
      logWarning("ImportedAnimationSet::read error loading %i mats?", int(p_matrices));
      m_matrices.assign(1, matrix::identity());
      return false;
    }
    m_matrices.resize(p_matrices);
    // Copies raw bytes over the matrices, which relies on matrix being exactly 64 plain bytes, the
    // same layout write() stored.
    std::memcpy(m_matrices.data(), bytes.data(), bytes.size());
  }
  if (!checkBakeSteps("ImportedAnimationSet::read")) return false;
  cacheAllWorldTransforms();
  return true;
}

// ---- stasis -----------------------------------------------------------------------------------

void ImportedAnimationSet::storeToStasis(uint64_t p_key) {
  SmartReference<ImportedAnimationsStasisPayload> payload(new ImportedAnimationsStasisPayload());
  // Swapping with the empty payload moves everything without copying a clip or matrix, and leaves
  // this set's vectors empty.
  payload->animations.swap(m_animations);
  payload->deformers.swap(m_deformers);
  payload->matrices.swap(m_matrices);
  payload->packedCopy.swap(packedCopy);
  payload->vertexCacheSource = vertexCacheSource;
  payload->serializedSize = serializedSize;
  StasisLocker::store(new StoredPayload(payload), p_key);
}

ImportedAnimationSet::StoredMatch ImportedAnimationSet::matchStoredData(Serializer& p_serializer) {
  Stream* stream = p_serializer.stream;
  if (!stream) return StoredMatch::NotPacked;
  RewindScope rewind(p_serializer);
  const int64_t start = stream->tell();
  bool packed = false;
  uint64_t psize = 0;
  {
    Serializer::ReadBlock block("BkdAnms", p_serializer);
    if (block.found()) {
      block.readBlockBool("packed", &packed);
      block.readBlockU64("psize", &psize);
    }
  }
  // A missing "BkdAnms" block also ends here, since packed then keeps its false. The seek undoes
  // the reading of a block that was found but is not followed by packed data.
  if (!packed || psize == 0 || !nextBlockIs(p_serializer, "pData")) {
    stream->seek(start);
    return StoredMatch::NotPacked;
  }
  std::vector<uint8_t> stored;
  bool same = readNextRawBlock(p_serializer, "pData", stored, psize) == RawBlock::Read;
  if (same) {
    if (packedCopy.empty()) {
      std::vector<uint8_t> mine(static_cast<size_t>(totalDataSize()));
      // The sizes are compared first, so the set is packed only when the stored block could be
      // equal.
      same = mine.size() == stored.size() && packData(mine.data(), mine.size()) && mine == stored;
    } else {
      same = packedCopy == stored;
    }
  }
  if (!same) {
    stream->seek(start);
    return StoredMatch::Differs;
  }
  // The bytes are equal, so this changes nothing when a copy was already held; when there was
  // none, it gains one without packing again.
  packedCopy.swap(stored);
  serializedSize = uint64_t(stream->tell() - start);
  return StoredMatch::Same;
}

bool ImportedAnimationSet::retrieveFromStasis(uint64_t p_key) {
  if (!StasisLocker::isActive()) return false;
  SmartReference<StasisLocker::Storage> stored = StasisLocker::retrieve(p_key, true);
  if (!stored) return false;
  auto* wrapper = dynamic_cast<StoredPayload*>(stored.get());
  if (!wrapper || !wrapper->value) {
    // typeid on a reference to a polymorphic object names its actual class, so the log shows what
    // was really stored under the key.
    const StasisLocker::Storage& held = *stored;
    logError("Stasis::retrieve payload is of type %s, cannot cast to %s", typeid(held).name(),
             typeid(StoredPayload).name());
    return false;
  }
  ImportedAnimationsStasisPayload& payload = *wrapper->value;
  // The set's former contents go into the payload in exchange and are released with its last
  // reference.
  payload.animations.swap(m_animations);
  payload.deformers.swap(m_deformers);
  payload.matrices.swap(m_matrices);
  payload.packedCopy.swap(packedCopy);
  vertexCacheSource = payload.vertexCacheSource;
  serializedSize = payload.serializedSize;
  // The exchange is already done here: contents parked with a size of 0 are in the set even though
  // the result is false. Callers must not take false to mean that the set is unchanged.
  return serializedSize != 0;
}

}  // namespace orvo
