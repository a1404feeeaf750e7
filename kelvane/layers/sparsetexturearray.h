// SparseTextureArray: a texture held as only its covered sectors. The 16 x 16 sectors of the
// source that hold content become the slices of a 2D texture array (one tile of (W >> 4) x
// (H >> 4) texels each), with a 256-entry tile table and a 16 x 16 indirection texture (format
// R16, column c and image row 15 - r hold the slice of sector (r, c), 0xFFFF for none) that map
// each sector to its slice. reconstitute turns the tiles back into a full texture.
//
//   buildFromMap:  one slice per covered sector, in index order; with noSparseTextureBranch
//                  one extra slice cleared to transparent black that every empty sector points
//                  to (without it the table holds -1 for empty sectors).
//   buildFromKeys: one slice per distinct sector key (ascending), so sectors of equal content
//                  share a slice and key 0 is the cleared slice; format 9 (BC4) is filled by the
//                  GPU block compressor.
//
// Storage formats (override): 26 keeps the source's format, 13 is R8, 9 is BC4 (keys only).
// The textures are counted references: a copy shares them and duplicates the table; a move
// leaves the source empty. Main thread only, with the GPU device current.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "cpr/texturedesc.h"
#include "layers/sparsedata.h"

namespace cpr {
class Texture;
}

namespace orvo {

class TextureResource;

// The process-wide option "NO_SPARSE_TEXTURE_BRANCH" of the layer system; on by default.
bool noSparseTextureBranch();
void setNoSparseTextureBranch(bool p_on);

class SparseTextureArray : public SmartReferenceObject {
 public:
  static constexpr uint8_t kKeepFormat = 26;

  SparseTextureArray() = default;
  // Builds from a coverage: empty gives an all-zero map, full an all-one map.
  SparseTextureArray(const cpr::Texture* p_source, SparseData_t<16, 16> p_coverage, uint8_t p_format);
  SparseTextureArray(const SparseTextureArray& p_other);
  SparseTextureArray& operator=(const SparseTextureArray& p_other);
  SparseTextureArray(SparseTextureArray&& p_other) noexcept;
  SparseTextureArray& operator=(SparseTextureArray&& p_other) noexcept;
  ~SparseTextureArray() override;

  // Both leave the array empty for a source without GPU resource or without map or keys.
  void buildFromMap(const cpr::Texture* p_source, const uint8_t* p_map, uint8_t p_format);
  void buildFromKeys(const cpr::Texture* p_source, const int32_t* p_keys, uint8_t p_format);

  // A new full render-target texture with the content (format 9 comes back as 13); null for
  // an invalid array or descriptor or when drawing fails.
  SmartReference<TextureResource> reconstitute() const;
  // Draws every tile into the target (cleared first); false without target or when the
  // target is not a render target ("Can't reconstitute SparseTextureArray to a non-render
  // target" is logged).
  bool reconstituteInto(TextureResource* p_target) const;

  bool isValid() const { return bool(arrayTexture) && bool(indirectionTexture); }
  SmartReference<TextureResource> getArrayTexture() const { return arrayTexture; }
  // sourceDesc with format 9 replaced by 13: a full texture that can hold the content.
  cpr::TextureDesc contentDesc() const;
  // The number of array slices (0 when empty).
  uint32_t sliceCount() const;

  cpr::TextureDesc sourceDesc;
  std::vector<int32_t> tileTable;
  uint16_t gridWidth = 0;
  uint16_t gridHeight = 0;
  SmartReference<TextureResource> arrayTexture;
  SmartReference<TextureResource> indirectionTexture;
  float buildSeconds = 0.0f;

 private:
  void makeEmpty();
};

// Drops the process-wide shaders and the blank tile (before the device goes).
void releaseSparseTextureArrayResources();

}  // namespace orvo
