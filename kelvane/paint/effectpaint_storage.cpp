// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// EffectPaint's stored form and its stasis cycle.
//
//   "EfBase"   the effect base block
//   "EfPaint"  hasGrad, hasGradA, ingvGrad (bool), chanmax (i32, 24), selchan (u32, the channels
//              whose gradients follow), lastPos (16 bytes, serializer context 1 only), surfs
//              (u32, 24), strokes (i32, 0: recorded strokes are not written to content streams)
//   "PaintSrf" per channel: chan (u32), hasSPImg (bool); with an image, its "Spimage" block and
//              one "Blob" block per chunk follow
//   "ToolPal"  the three tool slots
//   gradients  for each channel in selchan its colour gradient, then its alpha gradient
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "core/stream.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "paint/coveragefromimage.h"
#include "paint/effectpaint.h"
#include "paint/paintstasispayload.h"

namespace orvo {

namespace {

using PaintStasisStorage = StasisLocker::StoragePayload<SmartReference<PaintStasisPayload>>;

// Upper bound on the "surfs" value that deserialize accepts: 255 passes and 256 is refused. It is
// looser than the 24 channels because each "PaintSrf" block names its own channel, and
// readSurfaces passes over those out of range.
constexpr uint32_t kMaxSurfaceCount = 255;
constexpr uint64_t kPaintStasisMultiplier = 0x9ffaac085635bc91ull;

// Skips one "Blob" block (header, field headers and data) unread; false (stream where it was)
// when the next block is not a whole "Blob" block.
bool skipPaintBlob(Stream& r_stream) {
  const int64_t start = r_stream.tell();
  Serializer::BlockHeader header;
  if (r_stream.read(&header, sizeof(header)) != int64_t(sizeof(header)) || header.name != serializerName("Blob")) {
    r_stream.seek(start);
    return false;
  }
  // Each field header takes 16 bytes, so a block with 3 fields and 4096 data bytes has 48 + 4096 =
  // 4144 bytes left after its header. The sum is made in 64 bits and compared with what remains in
  // the stream before skipping, so a truncated block is refused.
  const int64_t rest = int64_t(header.fieldCount) * 16 + int64_t(header.dataSize);
  if (rest > r_stream.size() - r_stream.tell() || !r_stream.skip(rest)) {
    r_stream.seek(start);
    return false;
  }
  return true;
}

// Gives a channel one defined empty state: a 0 x 0 image without chunks, full coverage and zeroed
// sector keys. The three must change together, since coverage and keys are derived from the image.
void emptyPaintSurface(PaintSurface& r_surface) {
  r_surface.image = SparseImage();
  r_surface.image.descriptor.width = 0;
  r_surface.image.descriptor.height = 0;
  r_surface.image.chunks.clear();
  r_surface.coverage.makeFull();
  std::memset(r_surface.sectorKeys, 0, sizeof(r_surface.sectorKeys));
}

}  // namespace

// The paint payload needs a key of its own because the colour gradients are stored under the plain
// stasisKey(). The multiplier is odd, so distinct stasis keys stay distinct after the 64-bit
// wraparound.
uint64_t EffectPaint::paintStasisKey() const { return stasisKey() * kPaintStasisMultiplier; }

// Returns null both when nothing is stored and when the record has another payload type.
// readSurfaces takes null as a reason to decode every image from the stream.
SmartReference<PaintStasisPayload> retrievePaintStasisPayload(uint64_t p_key) {
  SmartReference<StasisLocker::Storage> stored = StasisLocker::retrieve(p_key, true);
  if (!stored) return nullptr;
  auto* payload = dynamic_cast<PaintStasisStorage*>(stored.get());
  if (!payload) {
    logError("stasis record 0x%016llx is not a paint payload; it is ignored", static_cast<unsigned long long>(p_key));
    return nullptr;
  }
  return payload->value;
}

// The payload is held by reference, not copied, so it must not be altered after it has been
// stored.
bool storePaintStasisPayload(PaintStasisPayload* p_payload, uint64_t p_key) {
  if (!p_payload) return false;
  SmartReference<StasisLocker::Storage> storage(
      new PaintStasisStorage(SmartReference<PaintStasisPayload>(p_payload)));
  return StasisLocker::store(storage.get(), p_key);
}

// Blocks are written in the order deserialize reads them, so a change here needs the same change
// there. Each result is combined with ok on the right-hand side, so an earlier failure never
// short-circuits a later write.
bool EffectPaint::serialize(Serializer& r_serializer) const {
  bool ok = writeBaseBlock(r_serializer);
  // Must run before the surfaces are looked at: both hasSPImg and the image blocks below are taken
  // from surfaces[c].image.
  const_cast<EffectPaint*>(this)->syncImages();
  {
    Serializer::WriteBlock block("EfPaint", r_serializer);
    block.addBool("hasGrad", true);
    block.addBool("hasGradA", true);
    block.addBool("ingvGrad", invertGradient);
    block.addI32("chanmax", kChannels);
    block.addU32("selchan", gradientChannels);
    if (r_serializer.context == 1) block.addBytes("lastPos", lastPosition, sizeof(lastPosition));
    block.addU32("surfs", kChannels);
    block.addI32("strokes", 0);
    ok = block.finish() && ok;
  }
  for (int c = 0; c < kChannels; ++c) {
    const bool hasImage = surfaces[c].image.chunkCount() > 0;
    {
      Serializer::WriteBlock block("PaintSrf", r_serializer);
      block.addU32("chan", uint32_t(c));
      block.addBool("hasSPImg", hasImage);
      ok = block.finish() && ok;
    }
    if (hasImage) ok = surfaces[c].image.serialize(r_serializer) && ok;
  }
  ok = PaintToolPalette::write(tools, r_serializer) && ok;
  for (int c = 0; c < kChannels; ++c) {
    // The reader tests the same selchan bits to know which gradients follow. With selchan 0b101,
    // channels 0 and 2 are written, four gradient chunks in all.
    if (!(gradientChannels & (1u << c))) continue;
    ok = colourGradients.gradients[c].writeChunk(r_serializer) && ok;
    ok = alphaGradients.gradients[c].writeChunk(r_serializer) && ok;
  }
  return ok;
}

// Reads p_count channel records, taking each image either from the stasis payload or from the
// stream. On both paths the stream has to end up behind the channel's blobs, or the next
// "PaintSrf" would not be found. A channel without a record keeps its surface but loses its
// texture; if a channel appears twice, the later record wins.
void EffectPaint::readSurfaces(Serializer& r_serializer, uint32_t p_count) {
  for (PaintChannelContent& content : contents) {
    content.texture = nullptr;
    content.sparseArray = SparseTextureArray();
  }
  SmartReference<PaintStasisPayload> payload = retrievePaintStasisPayload(paintStasisKey());
  for (uint32_t n = 0; n < p_count; ++n) {
    uint32_t channel = 0;
    bool hasImage = false;
    {
      Serializer::ReadBlock block("PaintSrf", r_serializer);
      if (!block.found()) continue;
      block.readBlockU32("chan", &channel);
      block.readBlockBool("hasSPImg", &hasImage);
    }
    if (channel >= uint32_t(kChannels)) {
      // The block stays ignored, and so do the image blocks that belong to it.
      if (hasImage) {
        // Decoded only to move the stream past the image; the result is dropped at the end of the
        // scope.
        SparseImage discard;
        discard.deserialize(r_serializer);
      }
      continue;
    }
    const int c = int(channel);
    PaintSurface& surface = surfaces[c];
    PaintChannelContent& content = contents[c];
    if (!hasImage) {
      emptyPaintSurface(surface);
      content.texture = nullptr;
      continue;
    }
    surface.syncedRevision = 0;
    PaintStasisPayload::Entry* entry = payload ? &payload->entries[c] : nullptr;
    // A stasis image counts as current only if it was synced at the channel's present revision.
    // With revisions[c] at 7, an entry synced at 7 can be reused, while one synced at 6 sends the
    // channel to the stream.
    const bool usable = entry && entry->surface.syncedRevision == revisions[c];
    bool done = false;
    if (usable) {
      surface.syncedRevision = revisions[c];
      Serializer::ReadBlock block("Spimage", r_serializer);
      uint32_t count = 0;
      if (const Serializer::FieldHeader* field = block.findField("count"); field && field->size == 4)
        std::memcpy(&count, block.fieldData(*field), 4);
      // The stored chunk count is a second check on the revision match. If stasis has 12 chunks
      // and the block says 10, the stream wins and the image is decoded from the block already
      // opened here.
      if (block.found() && count == entry->surface.image.chunkCount()) {
        surface.image = entry->surface.image;
        surface.coverage = entry->surface.coverage;
        std::memcpy(surface.sectorKeys, entry->surface.sectorKeys, sizeof(surface.sectorKeys));
        surface.syncedRevision = entry->surface.syncedRevision;
        // Texture and sparse array are shared with the payload, so this path needs no upload and
        // no coverage update.
        content.texture = entry->texture;
        content.sparseArray = entry->sparseArray;
        // The blobs are stepped over unread, one per chunk, which is what saves the decoding time.
        for (uint32_t k = 0; k < count && r_serializer.stream; ++k)
          if (!skipPaintBlob(*r_serializer.stream)) break;
        done = true;
      } else if (block.found()) {
        logError("Chunk count mismatch in stasis sparse image.  Stasis had %i chunks, stored has %i",
                 int(entry->surface.image.chunkCount()), int(std::min<uint32_t>(count, INT32_MAX)));
        surface.image.deserializeBlock(block, r_serializer);
      } else {
        surface.image = SparseImage();
        surface.image.descriptor.width = 0;
      }
    } else {
      // Old chunks and size go first, so a failed read leaves an image without size, which the
      // check below turns into an empty channel.
      surface.image.chunks.clear();
      surface.image.descriptor.width = 0;
      surface.image.descriptor.height = 0;
      surface.image.deserialize(r_serializer);
    }
    if (done) continue;
    // Counts only chunks decoded from the stream; channels taken whole from stasis have already
    // left the loop.
    lastDecodedBlobs += uint32_t(surface.image.chunkCount());
    content.sparseArray = SparseTextureArray();
    if (!surface.image.hasSize() || surface.image.chunkCount() == 0) {
      // A refused or empty image: the channel stays empty with full coverage.
      emptyPaintSurface(surface);
      content.texture = nullptr;
      continue;
    }
    // Even an outdated entry is useful: its texture shows its image, so only the chunks that
    // differ from that image need uploading. If that fails, the whole channel is uploaded.
    if (entry && entry->surface.image.hasSize() && entry->texture) {
      content.texture = entry->texture;
      if (!surface.image.uploadChangedChunks(content.texture, entry->surface.image)) uploadChannel(c);
    } else {
      uploadChannel(c);
    }
    updateCoverageFromImage(surface.image, surface.coverage, surface.sectorKeys);
  }
}

bool EffectPaint::deserialize(Serializer& r_serializer) {
  const bool found = readBaseBlock(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Blocks may be absent, and a miss must leave the stream in place for the next reader. The
  // caller's setting is put back before returning.
  r_serializer.rewindOnMiss = true;
  lastDecodedBlobs = 0;
  bool hasGrad = false, hasGradA = false;
  int32_t chanmax = 0, strokeCount = 0;
  uint32_t surfaceCount = 0;
  bool paintBlock = false;
  {
    Serializer::ReadBlock block("EfPaint", r_serializer);
    paintBlock = block.found();
    if (paintBlock) {
      block.readBlockBool("hasGrad", &hasGrad);
      block.readBlockBool("hasGradA", &hasGradA);
      block.readBlockBool("ingvGrad", &invertGradient);
      block.readBlockI32("chanmax", &chanmax);
      // Keeps the 24 channel bits, so 0xFF000005 becomes 0x000005. Without the field the present
      // mask stays and governs the gradient loop below.
      if (block.readBlockU32("selchan", &gradientChannels)) gradientChannels &= 0x00FFFFFFu;
      if (r_serializer.context == 1) {
        if (const Serializer::FieldHeader* field = block.findField("lastPos")) {
          if (field->size == sizeof(lastPosition))
            std::memcpy(lastPosition, block.fieldData(*field), sizeof(lastPosition));
          else
            logWarning("field lastPos of EfPaint holds %u bytes, not %u; the position is kept", field->size,
                       uint32_t(sizeof(lastPosition)));
        }
      }
      block.readBlockU32("surfs", &surfaceCount);
      block.readBlockI32("strokes", &strokeCount);
    }
  }
  bool stopped = false;
  if (paintBlock) {
    if (surfaceCount > kMaxSurfaceCount) {
      logInfo("Invalid surface count for PaintEffect : %i", int(std::min<uint32_t>(surfaceCount, INT32_MAX)));
      // Nothing after the block is read once the count is refused, and the project step at the end
      // is skipped too. The return value is still true, since the block was found.
      stopped = true;
    } else if (surfaceCount != 0) {
      readSurfaces(r_serializer, surfaceCount);
    }
    if (!stopped) {
      PaintToolPalette::read(tools, r_serializer);
      strokes.clear();
      // Only the "StrkData" groups that are there are read: the count sizes nothing.
      int32_t read = 0;
      for (; read < strokeCount; ++read) {
        PaintStrokeRecord record;
        bool groupFound = false;
        PaintStrokeRecord::read(record, r_serializer, &groupFound);
        if (!groupFound) break;
        strokes.push_back(std::move(record));
      }
      if (read < strokeCount) logWarning("stroke count %d exceeds the %d stored strokes", strokeCount, read);
      if (hasGrad) {
        if (hasGradA) {
          // Clamps the stored count to the gradient arrays: -1 gives 0 and 40 gives 24.
          const int count = std::min(std::max(chanmax, 0), kChannels);
          for (int i = 0; i < count; ++i) {
            if (!(gradientChannels & (1u << i))) continue;
            colourGradients.gradients[i].readChunk(r_serializer);
            alphaGradients.gradients[i].readChunk(r_serializer);
          }
        } else {
          GradientMap old;
          readChannelGradients(old, r_serializer);
        }
      }
    }
  }
  if (!stopped && r_serializer.context == 0) {
    LayerProject* project = getProject();
    if (owner && project && !isMaskEffect() && project->channelMask != 0)
      owner->channelMask = project->channelMask & 0x00FFFFFFu;
    if (project) sparsifyChannels();
    // Marks the images as matching the current revisions. storeToStasis copies these values, and
    // readSurfaces later compares them.
    for (int c = 0; c < kChannels; ++c) surfaces[c].syncedRevision = revisions[c];
  }
  r_serializer.rewindOnMiss = rewind;
  return found || paintBlock;
}

// Saves images, coverage, textures and gradients for the next load. A failed store is harmless to
// the content, because readSurfaces then decodes from the stream.
void EffectPaint::storeToStasis() {
  SmartReference<PaintStasisPayload> payload(new PaintStasisPayload());
  for (int c = 0; c < kChannels; ++c) {
    PaintStasisPayload::Entry& entry = payload->entries[c];
    entry.surface.syncedRevision = surfaces[c].syncedRevision;
    entry.surface.image = surfaces[c].image;
    entry.surface.coverage = surfaces[c].coverage;
    std::memcpy(entry.surface.sectorKeys, surfaces[c].sectorKeys, sizeof(entry.surface.sectorKeys));
    entry.texture = contents[c].texture;
    entry.sparseArray = contents[c].sparseArray;
  }
  storePaintStasisPayload(payload.get(), paintStasisKey());
  const LayerProject* project = getProject();
  storeGradientsToStasis(project, colourGradients, stasisKey());
  // Alpha gradients get a derived key so they do not replace the colour gradients;
  // restoreFromStasis must use the same formula.
  storeGradientsToStasis(project, alphaGradients, (stasisKey() * 0x100000001b3ull) ^ 1u);
}

// Brings back only the gradients. The surfaces return through readSurfaces, which checks them
// against the stream.
void EffectPaint::restoreFromStasis() {
  tools.finishTextureLoads();
  const LayerProject* project = getProject();
  restoreGradientsFromStasis(project, colourGradients, stasisKey());
  restoreGradientsFromStasis(project, alphaGradients, (stasisKey() * 0x100000001b3ull) ^ 1u);
}

}  // namespace orvo
