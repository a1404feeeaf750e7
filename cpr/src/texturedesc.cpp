// Sampler and texture description records: validation, mip chains, sizes and pitches.
#include <algorithm>

#include "cpr/error.h"
#include "cpr/render.h"
#include "cpr/texture.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/texturedesc";

namespace {

// Size of a dimension after p_times halvings, never below 1: halve(300, 3) is 37 and halve(5, 4)
// is 1. The shift is capped at 31 because shifting a 32-bit value by 32 or more is undefined in
// C++.
uint32_t halve(uint32_t p_value, uint32_t p_times) { return std::max(1u, p_value >> std::min(p_times, 31u)); }

// Tight bytes of one row of texels (of 4x4 blocks for block formats) and the rows of a level.
uint32_t tightRowPitch(uint32_t p_format, uint32_t p_width) {
  // The width is rounded up to whole blocks, and the second factor of 4 stands for the four texel
  // rows inside one row of blocks. At 4 bits per pixel a width of 10 becomes 12, and 12 * 4 * 4 /
  // 8 gives 24 bytes, three blocks of 8.
  if (isBlockCompressedFormat(p_format)) return (p_width + 3) / 4 * 4 * bitsPerPixel(p_format) * 4 / 8;
  return p_width * bitsPerPixel(p_format) / 8;
}

// Must count in the same unit as tightRowPitch, so a height of 10 is 3 rows of blocks for a block
// format and 10 rows otherwise.
uint32_t rowsOf(uint32_t p_format, uint32_t p_height) {
  return isBlockCompressedFormat(p_format) ? (p_height + 3) / 4 : p_height;
}

}  // namespace

// Stops at the first bad field, so one call reports at most one error; with p_report false the
// answer is the same but silent. TextureDesc::valid ends with this check on its own sampler.
bool SamplerDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::SamplerDesc::valid";
  if (minifyFilter > FILTER_LINEAR) {
    if (p_report) CPR_ERROR(ERROR_SAMPLER_MINIFY_FILTER, kFunction, "minifyFilter is invalid");
    return false;
  }
  if (magnifyFilter > FILTER_LINEAR) {
    if (p_report) CPR_ERROR(ERROR_SAMPLER_MAGNIFY_FILTER, kFunction, "magnifyFilter is invalid");
    return false;
  }
  if (mipFilter > FILTER_LINEAR) {
    if (p_report) CPR_ERROR(ERROR_SAMPLER_MIP_FILTER, kFunction, "mipFilter is invalid");
    return false;
  }
  // All three dimensions are checked whatever the texture type, so even an unused one must hold a
  // valid mode.
  for (int i = 0; i < 3; ++i) {
    if (wrap[i] > WRAP_MIRROR_ONCE) {
      if (p_report) CPR_ERRORF(ERROR_SAMPLER_WRAP, kFunction, "invalid wrap mode for dimension %i", i);
      return false;
    }
  }
  // The lowest accepted value is 1; 0 is an error and not a way to switch the filtering off.
  if (anisotropy == 0 || anisotropy > 16) {
    if (p_report)
      CPR_ERRORF(ERROR_SAMPLER_ANISOTROPY, kFunction, "invalid anisotropic filtering value of %i (must be between 1 and %i)",
                 static_cast<int>(anisotropy), 16);
    return false;
  }
  // Equal limits pass and clamp sampling to a single level of detail.
  if (lodMin > lodMax) {
    if (p_report)
      CPR_ERRORF(ERROR_SAMPLER_LOD_RANGE, kFunction, "lodMin (%f) may not be greater than lodMax (%f)",
                 static_cast<double>(lodMin), static_cast<double>(lodMax));
    return false;
  }
  return true;
}

bool TextureDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::TextureDesc::valid";
  const PlatformInfo& platform = Render::getPlatformInfo();
  // Both helpers return false whether or not they report, so a check can end in a single return
  // statement.
  auto fail = [&](ErrorId p_id, const char* p_message) {
    if (p_report) CPR_ERROR(p_id, kFunction, p_message);
    return false;
  };
  auto failf = [&](ErrorId p_id, const char* p_format, int p_value) {
    if (p_report) CPR_ERRORF(p_id, kFunction, p_format, p_value);
    return false;
  };
  // Depth counts only for arrays, where it is the number of layers, and for 3D textures. For the
  // other types it is ignored here, so a depth of 0 does not make their area zero.
  const bool layered = type == TEXTURE_ARRAY || type == TEXTURE_3D;
  const uint64_t area = uint64_t(width) * height * (layered ? depth : 1);
  if (area == 0) return fail(ERROR_TEXTURE_ZERO_AREA, "texture has zero area, dimensions must be nonzero");
  const int maxSize = static_cast<int>(platform.maxTextureSize);
  if (width > platform.maxTextureSize || height > platform.maxTextureSize)
    return failf(ERROR_TEXTURE_TOO_LARGE, "width or height too large, platform limit is %i", maxSize);
  if (layered && depth > platform.maxTextureSize)
    return failf(ERROR_TEXTURE_DEPTH_TOO_LARGE, "depth too large, platform limit is %i", maxSize);
  if (mipLevels == 0) return fail(ERROR_TEXTURE_NO_MIPS, "mipLevels must be at least 1");
  if (mipLevels > TEXTURE_MAX_MIP_LEVELS)
    return failf(ERROR_TEXTURE_TOO_MANY_MIPS, "mipLevels is too high (maximum is %i)",
                 static_cast<int>(TEXTURE_MAX_MIP_LEVELS));
  if (type == TEXTURE_CUBE && width != height) return fail(ERROR_TEXTURE_CUBE_NOT_SQUARE, "cube map faces must be square");
  if (type > TEXTURE_CUBE) return fail(ERROR_TEXTURE_TYPE, "type is invalid");
  // Has to come before the lookup below, which uses format as an array index. The later checks
  // rely on the support entry found there.
  if (format >= PIXEL_FORMAT_COUNT) return fail(ERROR_TEXTURE_FORMAT, "pixel format is invalid");
  const FormatSupport& support = platform.formats[format];
  if (!support.sampled) return fail(ERROR_TEXTURE_FORMAT_UNSUPPORTED, "pixel format not supported for texture");
  if (sRGB && !support.sRGBSampled) return fail(ERROR_TEXTURE_SRGB_UNSUPPORTED, "pixel format does not support sRGB");
  // A load/store texture also needs a format shaders can store to; a format that can be a
  // target but not a storage image would make an image the device cannot create.
  if ((renderTarget && !support.renderTarget) || (loadStore && !support.loadStore))
    return fail(ERROR_TEXTURE_TARGET_UNSUPPORTED,
                "pixel format cannot be used as a render target or for load/store access");
  for (int i = 0; i < 4; ++i)
    if (swizzle[i] > SWIZZLE_ONE) return failf(ERROR_TEXTURE_SWIZZLE, "swizzle at [%i] is invalid", i);
  // Identity means that each channel reads itself. Swapping just two channels already makes a
  // custom swizzle, which is refused for textures that rendering or shaders write to.
  const bool identity = swizzle[0] == SWIZZLE_RED && swizzle[1] == SWIZZLE_GREEN && swizzle[2] == SWIZZLE_BLUE &&
                        swizzle[3] == SWIZZLE_ALPHA;
  if (!identity && (renderTarget || loadStore))
    return fail(ERROR_TEXTURE_SWIZZLE_TARGET,
                "custom texture swizzles are not supported for render targets or load/store textures");
  // Only the top level must be a multiple of 4. Smaller levels can fall off that grid, as a width
  // of 12 goes to 6, 3 and 1, so computeSize and the pitch helpers round each level up to whole
  // blocks.
  if (isBlockCompressedFormat(format) && (width % 4 != 0 || height % 4 != 0))
    return fail(ERROR_TEXTURE_COMPRESSED_SIZE, "compressed pixel formats must have width and height evenly divisible by 4");
  if (isDepthFormat(format) && !renderTarget)
    return fail(ERROR_TEXTURE_DEPTH_NOT_TARGET, "render-target-only pixel format chosen for non render target texture");
  // Needs the renderTarget flag plus a format that supports both rendering and load/store. The
  // loadStore flag itself does not have to be set.
  if (allowMipGeneration) {
    if (!renderTarget)
      return fail(ERROR_TEXTURE_MIPGEN_NOT_TARGET, "mip map generation requires a texture also be a render target");
    if (!support.renderTargetAndLoadStore)
      return fail(ERROR_TEXTURE_MIPGEN_FORMAT, "mip map generation is not compatible with this pixel format");
  }
  // layered covers arrays as well as volumes, so both are refused for depth formats.
  if (isDepthFormat(format) && layered)
    return fail(ERROR_TEXTURE_DEPTH_VOLUME, "depth/stencil formats not supported for 3D textures");
  if (cpuWrite && (renderTarget || loadStore))
    return fail(ERROR_TEXTURE_CPU_WRITE,
                "cpuWrite cannot be used in conjunction with render target or load/store textures");
  if (global && !platform.globalBindingSupport)
    return fail(ERROR_TEXTURE_GLOBAL_UNSUPPORTED, "global resource binding is not supported on this device");
  return sampler.valid(p_report);
}

// Halves until width, height and depth have all reached 1, so the largest of them decides: 256 x
// 64 x 1 takes eight halvings and gives 9 levels. The dimensions must be set before the call, as
// later changes to them do not update mipLevels.
void TextureDesc::setFullMipChain() {
  uint32_t levels = 1;
  for (uint32_t w = width, h = height, d = depth; w > 1 || h > 1 || d > 1; ++levels) {
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
    d = std::max(1u, d / 2);
  }
  mipLevels = static_cast<uint8_t>(levels);
}

// Adds up the tightly packed levels of one slice, then multiplies by the slices. An 8 x 8 texture
// with 4 levels in a 4-bit block format takes 32 + 8 + 8 + 8 = 56 bytes, and as a cube 336.
uint64_t TextureDesc::computeSize() const {
  const uint64_t bits = bitsPerPixel(format);
  const bool block = isBlockCompressedFormat(format);
  // The sum is 64-bit because one 16384 x 16384 level at 128 bits per pixel already fills 4 GiB.
  uint64_t total = 0;
  for (uint32_t mip = 0; mip < mipLevels; ++mip) {
    uint64_t w = halve(width, mip);
    uint64_t h = halve(height, mip);
    // Only a volume gets shallower from level to level. Layers and faces keep their number, so
    // they are multiplied in after the loop.
    uint64_t d = type == TEXTURE_3D ? halve(depth, mip) : 1;
    if (block) {
      w = (w + 3) / 4 * 4;
      h = (h + 3) / 4 * 4;
    }
    total += w * h * d * bits / 8;
  }
  if (type == TEXTURE_ARRAY) total *= depth;
  if (type == TEXTURE_CUBE) total *= 6;
  return total;
}

// A 3D texture counts as one slice however deep it is.
uint32_t TextureDesc::sliceCount() const {
  if (type == TEXTURE_CUBE) return 6;
  if (type == TEXTURE_ARRAY) return depth;
  return 1;
}

bool TextureData::valid(const TextureDesc& p_desc, bool p_report) const {
  const char* kFunction = "cpr::TextureData::valid";
  // Keeps the loop below inside mipData, which it indexes up to mipLevels - 1.
  if (p_desc.mipLevels > TEXTURE_MAX_MIP_LEVELS) {
    if (p_report)
      CPR_ERRORF(ERROR_TEXTURE_TOO_MANY_MIPS, kFunction, "mipLevels is too high (maximum is %i)",
                 static_cast<int>(TEXTURE_MAX_MIP_LEVELS));
    return false;
  }
  // Mip 0 decides for the whole chain: once it is given, each further level needs a pointer too.
  // Without it only render targets and load/store textures pass, since the GPU can fill those
  // later.
  if (mipData[0]) {
    for (uint32_t mip = 1; mip < p_desc.mipLevels; ++mip) {
      if (!mipData[mip]) {
        if (p_report)
          CPR_ERRORF(ERROR_TEXTURE_DATA_MIP_MISSING, kFunction, "mip map level %i not specified", static_cast<int>(mip));
        return false;
      }
    }
  } else if (!p_desc.renderTarget && !p_desc.loadStore) {
    if (p_report)
      CPR_ERROR(ERROR_TEXTURE_DATA_NULL, kFunction,
                "texture data for mip 0 is null; immutable textures must supply texel data upon creation");
    return false;
  }
  return true;
}

// The larger of the caller's pitch and the tight one wins, so a rowPitch of 0 means tightly
// packed. Where the tight pitch is 24, a rowPitch of 256 gives 256.
uint32_t TextureData::effectiveRowPitch(const TextureDesc& p_desc, uint32_t p_mip) const {
  uint32_t tight = tightRowPitch(p_desc.format, halve(p_desc.width, p_mip));
  // A level beyond the pitch array is not looked up and gets the tight value.
  return p_mip < TEXTURE_MAX_MIP_LEVELS ? std::max(rowPitch[p_mip], tight) : tight;
}

// Starts from the effective row pitch so that row padding is included: 256 bytes per row and 3
// rows of blocks make a slice of at least 768 bytes.
uint32_t TextureData::effectiveSlicePitch(const TextureDesc& p_desc, uint32_t p_mip) const {
  uint32_t tight = effectiveRowPitch(p_desc, p_mip) * rowsOf(p_desc.format, halve(p_desc.height, p_mip));
  return p_mip < TEXTURE_MAX_MIP_LEVELS ? std::max(slicePitch[p_mip], tight) : tight;
}

}  // namespace cpr
