// SparseImage: the compact CPU copy of a mostly empty GPU texture (painted layers and the
// texture project's selection). The texture is cut into square chunks of S texels; only chunks
// holding a texel other than zero are kept, each as an encoded picture with its position and a
// 32-bit content hash computed on the GPU.
//
//   capture (SparseImage(texture, S)):  chunk hashes on the GPU -> the non-empty chunks packed
//                                       into an atlas and read back -> each encoded as SIF
//   updateFromTexture:                  hashes again; chunks whose hash is unchanged keep their
//                                       bytes and history id, only new and changed ones are read
//   serialize / deserialize:            block "Spimage" and one raw "Blob" block per chunk
//   toImage, uploadToTexture,
//   uploadChangedChunks:                back to the CPU as one picture, or onto the GPU in full
//                                       or by redrawing only the chunks that differ
//
// Chunk grid: for W x H and chunk size S, ceil(W/S) x ceil(H/S) chunks; chunk (j, i) starts at
// texel (S j, S i) and only the last column and row can be narrower or shorter. Rows count in
// upload order (row 0 is what an Image's row 0 fills); the GPU read-back returns them in the
// opposite order, so every copy out of a read-back reverses them.
//
// Chunk hash (chunkhash.frag): FNV-style over the non-neutral texels of the chunk, each
// contributing its position inside the chunk and the bit patterns of its first components,
// finished with a 32-bit avalanche mix and moved off 0. It is 0 exactly when every texel equals
// the neutral value, equal for chunks of equal content wherever they lie, and any change of a
// texel changes it with the odds of a 32-bit hash. Chunks over 1024 texels whose sides are
// multiples of 16 are hashed in two passes: 16 x 16 blocks first, then the block hashes.
//
// Does not: keep GPU objects per image (the shaders, sampler, read-back images and zero texture
// are process-wide, made on first use, dropped by releaseSparseImageResources), or run off the
// main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/serializer.h"
#include "core/smartreference.h"
#include "image/image.h"
#include "layers/blob.h"

namespace cpr {
class Texture;
}

namespace orvo {

class TextureResource;

class SparseImage {
 public:
  struct Chunk {
    SmartReference<Blob> data;  // the encoded chunk picture; every stored chunk has data
    int32_t x = 0;              // texel column of the chunk's first texel
    int32_t y = 0;              // texel row of the chunk's first texel
    uint32_t hash = 0;          // content hash, never 0 for a stored chunk
    // The undo-history chunk that last stored these bytes (0: none); a write through the
    // history stream updates it, so it is kept even on a const image.
    mutable uint64_t historyId = 0;
  };
  // What extraction hands over before encoding.
  struct ChunkImage {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t hash = 0;
    ImageHandle image;
  };

  // What an upload drew: the chunk cells redrawn or cleared, and whether the whole texture was.
  struct UploadReport {
    uint32_t changed = 0;
    bool full = false;
  };

  SparseImage();
  virtual ~SparseImage() = default;
  // Captures the texture (none: an empty image of size 1 x 1 without chunks).
  SparseImage(const cpr::Texture* p_texture, int32_t p_chunkSize);
  SparseImage(SparseImage&&) noexcept = default;
  SparseImage& operator=(SparseImage&&) noexcept = default;
  SparseImage(const SparseImage&) = default;
  SparseImage& operator=(const SparseImage&) = default;

  // Captures again in place: chunks whose hash did not change keep their data and history id.
  void updateFromTexture(const cpr::Texture* p_texture);

  // Finds "Spimage" from the stream's position and reads it with its blobs; nothing changes
  // when the block is absent.
  virtual void deserialize(Serializer& r_serializer);
  // Reads an opened "Spimage" block (its fields) and the "Blob" blocks after it.
  virtual void deserializeBlock(const Serializer::ReadBlock& p_block, Serializer& r_serializer);
  // Nothing for an image of width 0; else the block and one "Blob" per chunk.
  virtual bool serialize(Serializer& r_serializer) const;

  // The whole content as one picture; null without chunks (or when none decodes).
  ImageHandle toImage() const;
  // Redraws the whole target from the chunks (making the target when it does not fit); false
  // when width x height is below 256, the target is then left alone.
  bool uploadToTexture(SmartReference<TextureResource>& r_target, UploadReport* r_report = nullptr) const;
  // Redraws only chunks that differ from p_previous (what the target shows now), or all of
  // them through uploadToTexture when the two images or the target do not match.
  bool uploadChangedChunks(SmartReference<TextureResource>& r_target, const SparseImage& p_previous,
                           UploadReport* r_report = nullptr) const;

  uint64_t chunkCount() const { return chunks.size(); }
  // Sum over chunks of data size + 12.
  uint32_t storedSize() const;
  // (min x - 8, min y - 8, max x + S + 8, max y + S + 8); (65536, 65536, 0, 0) without chunks.
  void paddedBounds(float r_rect[4]) const;
  bool hasSize() const { return descriptor.width != 0; }
  static bool isSifChunk(const Chunk& p_chunk);
  // The picture of one chunk; null when its data does not decode.
  static ImageHandle decodeChunkBlob(const Chunk& p_chunk);
  // The prefix stored before a chunk picture.
  uint32_t chunkPrefix(int32_t p_x, int32_t p_y, uint32_t p_width, uint32_t p_height) const;

  std::vector<Chunk> chunks;
  uint32_t chunkSize = 0;
  ImageDesc descriptor;
  uint8_t sRGB = 0;

 private:
  void setChunks(std::vector<ChunkImage>& r_list, ImageDesc p_descriptor);
  void sortChunks();
  // The checks after reading: the stored size and chunk positions against the largest texture
  // size (repaired where the positions allow), then chunks off the grid dropped.
  void validateDimensions(uint32_t p_storedWidth, uint32_t p_storedHeight);
  // Every chunk that decodes to its cell's size and the first chunk's format, in order.
  std::vector<ChunkImage> decodeChunks() const;
};

// The hash image of a texture's chunks: ceil(W/S) x ceil(H/S) texels of format RG16 in
// read-back order (read-back row rows - 1 - i, column j holds chunk (j, i)), each one 32-bit
// hash, first channel in the low half; 0 means every texel of the chunk equals p_neutral. With
// r_coverage, the mean share of texels that differ from p_neutral; r_tileCoverage (optional)
// receives the share per chunk in the same layout (format R16). Null for a chunk size below 1,
// an empty grid or no texture.
ImageHandle computeChunkHashes(const cpr::Texture* p_source, int32_t p_chunkSize, float* r_coverage,
                               const float p_neutral[4], ImageHandle* r_tileCoverage = nullptr);

// Drops the process-wide GPU objects of sparse images (before the GPU device closes).
void releaseSparseImageResources();

// The messages sparse-image reading and updating logged, for tools and tests; cleared by the
// call.
std::vector<std::string> takeSparseImageMessages();

}  // namespace orvo
