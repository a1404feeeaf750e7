// The description records of textures and samplers: cpr::TextureDesc, cpr::SamplerDesc, the
// texels given at creation (cpr::TextureData) and what a mapping hands out (TextureMapping).
//
// A description is a plain value: an omitted field keeps the default given here. The records
// are copied whole; they hold no GPU object. Their `valid` operations check every field and
// report the first failure when asked (the record checks live in texturedesc.cpp).
#pragma once

#include <cfloat>
#include <cstdint>

#include "cpr/pixelformat.h"

namespace cpr {

// Texture types (8-bit).
enum TextureType : uint8_t {
  TEXTURE_2D = 0,
  TEXTURE_ARRAY = 1,  // 2D array; TextureDesc::depth is the layer count
  TEXTURE_3D = 2,
  TEXTURE_CUBE = 3,  // six square faces
};

// Filters for minification, magnification and between mip levels (8-bit).
enum TextureFilter : uint8_t {
  FILTER_POINT = 0,
  FILTER_LINEAR = 1,
};

// Addressing outside [0, 1] per texture dimension (8-bit).
enum TextureWrap : uint8_t {
  WRAP_CLAMP = 0,
  WRAP_REPEAT = 1,
  WRAP_MIRROR = 2,
  WRAP_MIRROR_ONCE = 3,
};

// Swizzle selectors: which channel (or constant) each sampled result component takes.
enum TextureSwizzle : uint8_t {
  SWIZZLE_RED = 0,
  SWIZZLE_GREEN = 1,
  SWIZZLE_BLUE = 2,
  SWIZZLE_ALPHA = 3,
  SWIZZLE_ZERO = 4,
  SWIZZLE_ONE = 5,
};

// The largest mip level count a texture may have.
constexpr uint32_t TEXTURE_MAX_MIP_LEVELS = 15;

struct SamplerDesc {
  uint8_t minifyFilter = FILTER_LINEAR;
  uint8_t magnifyFilter = FILTER_LINEAR;
  uint8_t mipFilter = FILTER_LINEAR;
  uint8_t wrap[3] = {WRAP_REPEAT, WRAP_REPEAT, WRAP_REPEAT};  // u, v, w
  uint8_t anisotropy = 1;  // 1 to 16; 2 and more select anisotropic filtering
  uint8_t compare = 0;     // set: less-or-equal comparison sampling with the comparison filters
  float lodBias = 0.0f;
  float lodMin = -FLT_MAX;  // the lowest finite float
  float lodMax = FLT_MAX;   // the highest finite float

  bool valid(bool p_report) const;
};

struct TextureDesc {
  uint16_t width = 1;
  uint16_t height = 1;
  uint16_t depth = 1;  // layer count of arrays, depth of 3D textures; ignored otherwise
  uint8_t mipLevels = 1;  // 1 to 15
  uint8_t type = TEXTURE_2D;
  uint8_t format = BGRA8;  // PixelFormat
  uint8_t swizzle[4] = {SWIZZLE_RED, SWIZZLE_GREEN, SWIZZLE_BLUE, SWIZZLE_ALPHA};
  uint8_t sRGB = 0;          // view the texels as sRGB
  uint8_t renderTarget = 0;  // may be a colour or depth target of an output
  uint8_t loadStore = 0;     // may be written by shaders as a load/store image
  uint8_t global = 0;        // gets a global binding index
  // Memory from heaps shareable with other graphics or compute interfaces. Without it,
  // textures over 4 MiB and render-target or load/store textures get a dedicated allocation.
  uint8_t shared = 0;
  uint8_t allowMipGeneration = 0;
  uint8_t cpuWrite = 0;  // written from the CPU through a mapping; not with renderTarget/loadStore
  SamplerDesc sampler;

  bool valid(bool p_report) const;
  // mipLevels becomes 1 plus the halvings until width, height and depth all reach 1.
  void setFullMipChain();
  // Bytes of all levels (block formats count whole blocks), times the layers of arrays and
  // the six faces of cube maps.
  uint64_t computeSize() const;
  // The number of slices data is given for: 6 faces, the layers of an array, else 1.
  uint32_t sliceCount() const;
};

// The texels of one slice: one cube face, one array layer, or the whole volume of a 3D
// texture. Pitches of 0 mean tightly packed; for block formats a row is a row of 4x4 blocks.
struct TextureData {
  const void* mipData[TEXTURE_MAX_MIP_LEVELS] = {};  // null: level not given
  uint32_t rowPitch[TEXTURE_MAX_MIP_LEVELS] = {};    // bytes
  uint32_t slicePitch[TEXTURE_MAX_MIP_LEVELS] = {};  // bytes

  // Every level below the description's mip count given when level 0 is; no level 0 only
  // for render-target and load/store textures.
  bool valid(const TextureDesc& p_desc, bool p_report) const;
  // The row and slice pitches of p_mip: the given ones, but never below tight packing.
  uint32_t effectiveRowPitch(const TextureDesc& p_desc, uint32_t p_mip) const;
  uint32_t effectiveSlicePitch(const TextureDesc& p_desc, uint32_t p_mip) const;
};

// What Texture::map hands out: the memory of one subresource and its pitches.
struct TextureMapping {
  void* data = nullptr;  // null on failure
  uint32_t rowPitch = 0;    // bytes of a row of texels (of 4x4 blocks for block formats)
  uint32_t depthPitch = 0;  // bytes of one depth slice
};

}  // namespace cpr
