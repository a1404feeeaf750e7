// The web-viewer package's material textures: the sizes, the grey splits, the atlas of the
// optional maps, the shrinking of uniform maps, the texel hash that finds identical textures and
// the per-material texture pass (ViewerTextureRenderer) that renders each material's eight maps
// in texture space with the material's export pass and writes them into the package.
//
// Main thread only (the texture pass draws on the GPU device).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "image/image.h"

namespace orvo {

class MaterialResource;
struct ViewerExportContext;

// One optional map of the atlas: its key in "extrasTexCoordRanges", its image and, once packed,
// where it lies (scale u, scale v, bias u, bias v).
struct ViewerExtraMap {
  const char* name = "";
  ImageHandle image;
  float scaleBias[4] = {0, 0, 0, 0};
};

// What the texture pass made of one material.
struct ViewerMaterialTextures {
  bool occlusion = false, occlusionSecondaryUV = false;
  bool emissive = false, emissiveSecondaryUV = false;
  // The packed extra maps, in atlas order (names and scaleBias).
  std::vector<ViewerExtraMap> extras;
};

namespace ViewerExport {

// The power of two p with p <= v <= 2p nearer to v (a tie goes up); 1 for 0.
uint32_t nearestPowerOfTwo(uint32_t p_value);
// The maps' side L by texture quality: 1024, 2048 or 4096 for 0, 1, 2 (anything else as 1).
uint32_t textureQualitySide(int32_t p_quality);
// W x H of a material whose largest texture is p_width x p_height (0 x 0: no texture, 64 x 64).
// A side of 0 counts as 64 and one above 16384 as L.
void materialTextureSize(uint32_t p_width, uint32_t p_height, int32_t p_quality, uint32_t& r_width, uint32_t& r_height);
// The atlas grid of n maps: 1 x 1, 2 x 1, 2 x 2, 4 x 2, ... (columns x rows).
void atlasGrid(uint32_t p_count, uint32_t& r_columns, uint32_t& r_rows);
// Packs the maps (four-byte images) into one atlas of width W (widened to one texel per
// column), filling each scaleBias; empty for no maps or when it cannot be allocated. r_pad gets
// the padding in texels, narrowed in cells too thin for it.
ImageHandle packExtrasAtlas(std::vector<ViewerExtraMap>& r_maps, uint32_t p_width, uint32_t* r_pad = nullptr);
// The same image, or a 1 x 1 image of its only colour.
ImageHandle reduceUniformImage(ImageHandle p_image);
// A 1 x 1 BGRA8 image of four zero bytes.
ImageHandle blackTexel();
// A W x H four-byte grey image of byte p_channel of p_image: three bytes of it, the fourth 255.
ImageHandle greyOfChannel(const ImageHandle& p_image, uint32_t p_channel);
// Sets byte p_channel of every texel to 255.
void setChannelOpaque(const ImageHandle& p_image, uint32_t p_channel);
// 64-bit FNV-1 of the bytes (multiply, then XOR).
uint64_t fnv1Hash(const uint8_t* p_bytes, size_t p_count);
// What makes two texture files of a package one: the hash of the texel bytes, the size (the same
// bytes are another picture at 2 x 8 than at 4 x 4) and the file format (a map meant to stay
// lossless never shares a JPEG).
struct TextureKey {
  uint64_t hash = 0;
  uint32_t width = 0, height = 0;
  bool png = false;
  bool operator==(const TextureKey&) const = default;
};
struct TextureKeyHash {
  size_t operator()(const TextureKey& p_key) const {
    return size_t(p_key.hash ^ (uint64_t(p_key.width) << 40) ^ (uint64_t(p_key.height) << 20) ^ uint64_t(p_key.png));
  }
};
// The key of a four-byte image about to be written as PNG (p_png) or JPEG.
TextureKey textureKey(const ImageHandle& p_image, bool p_png);
// "mat%i_%c" with the counter and the slot's letter (c r n a g s t for slots 0 to 6).
std::string textureName(int32_t p_counter, int32_t p_slot);
// The JPEG quality of a slot (0 to 6) at a texture quality.
float textureJPEGQuality(int32_t p_quality, int32_t p_slot);

}  // namespace ViewerExport

// The texture pass of one package: prepared once, then run per material.
class ViewerTextureRenderer {
 public:
  explicit ViewerTextureRenderer(ViewerExportContext& r_context);
  ~ViewerTextureRenderer();
  ViewerTextureRenderer(const ViewerTextureRenderer&) = delete;
  ViewerTextureRenderer& operator=(const ViewerTextureRenderer&) = delete;

  // Renders the material's maps, appends the textures that are new to the package and writes
  // the texture keys. False only when the archive cannot be written (the context's error).
  bool writeMaterial(MaterialResource& r_material, int32_t p_counter, bool p_skin, bool p_microfiber, bool p_aniso,
                     bool p_refraction, ViewerMaterialTextures& r_result);

 private:
  ViewerExportContext& m_context;
  int32_t m_quality = 1;
  std::unordered_map<ViewerExport::TextureKey, std::string, ViewerExport::TextureKeyHash> m_table;
};

}  // namespace orvo
