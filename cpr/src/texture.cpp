/*
 * Manages a GPU texture by pairing its description with a Vulkan backend object that holds the
 * allocation. Creation, mapping and copies check their arguments, mostly against the description,
 * and report a problem before the backend is called. A successful allocation adds the texture's
 * size to shared memory statistics and release subtracts it again, so the description has to stay
 * paired with the allocation it describes. Creating and move-assigning first release what the
 * object already holds.
 */
#include "cpr/texture.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "cpr/buffer.h"
#include "cpr/error.h"
#include "cpr/render.h"
#include "vulkan/vktexture.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/texture";

namespace {

GpuMemoryStatistics& counters() { return Render::getPlatformInfo().memory; }

}  // namespace

Texture::Texture() : m_gpu(std::make_unique<VulkanTexture>()) {}

Texture::~Texture() { destroy(); }

Texture::Texture(Texture&& p_other) noexcept : Texture() { *this = std::move(p_other); }

Texture& Texture::operator=(Texture&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  // The bindings of p_other go before its state moves, since it is about to become empty.
  Render::unbind(&p_other);
  // The description travels with the allocation because release computes the size to subtract from
  // it. The statistics stay as they are: the allocation changes owner but is neither made nor
  // freed.
  m_desc = p_other.m_desc;
  *m_gpu = std::move(*p_other.m_gpu);
  p_other.m_desc = TextureDesc();
  return *this;
}

bool Texture::valid() const { return m_gpu->valid(); }

int32_t Texture::getGlobalIndex() const { return m_gpu->globalIndex(); }

VkImage Texture::getVulkanImage() const { return valid() ? m_gpu->image() : VK_NULL_HANDLE; }

void Texture::release() {
  // Only a created texture holds an allocation, and only a created one was counted.
  if (m_gpu->allocation()) {
    GpuMemoryStatistics& stats = counters();
    const uint64_t size = m_desc.computeSize();
    // The zero tests and the min calls keep the unsigned totals from wrapping: with 100 bytes
    // recorded and a size of 150, 100 is subtracted and the total ends at 0.
    if (stats.textureCount) --stats.textureCount;
    stats.textureBytes -= std::min(stats.textureBytes, size);
    if (m_desc.renderTarget) {
      if (stats.renderTargetCount) --stats.renderTargetCount;
      stats.renderTargetBytes -= std::min(stats.renderTargetBytes, size);
    }
  }
  // Unbinding precedes destruction so that the renderer does not keep a binding to an object being
  // torn down. The description is cleared last because the statistics above need its size.
  Render::unbind(this);
  m_gpu->onDestroy();
  m_desc = TextureDesc();
}

void Texture::destroy() { release(); }

bool Texture::create(const TextureDesc& p_desc, const TextureData* p_data, uint32_t p_count) {
  const char* kFunction = "cpr::Texture::create";
  // Runs before the checks, so even a rejected description leaves this texture empty.
  release();
  // A count of 0 means no initial data. The count is checked even when p_data is null, so a cube
  // with null data and a count of 5 is refused, while 6 passes here and becomes 0 below.
  if (p_desc.type == TEXTURE_CUBE && p_count != 0 && p_count != 6) {
    CPR_ERROR(ERROR_TEXTURE_DATA_COUNT, kFunction, "expected TextureData count of 6 for TEXTURE_CUBE");
    return false;
  }
  if (p_desc.type == TEXTURE_ARRAY && p_count != 0 && p_count != p_desc.depth) {
    CPR_ERRORF(ERROR_TEXTURE_DATA_COUNT, kFunction, "expected TextureData count of 0 or %i", static_cast<int>(p_desc.depth));
    return false;
  }
  if (p_desc.type == TEXTURE_3D && p_count > 1) {
    CPR_ERROR(ERROR_TEXTURE_DATA_COUNT, kFunction, "expected TextureData count of 1 or 0 for TEXTURE_3D");
    return false;
  }
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_TEXTURE_INVALID_DESC, kFunction, "invalid TextureDesc");
    return false;
  }
  if (!p_data) p_count = 0;
  for (uint32_t i = 0; i < p_count; ++i) {
    if (!p_data[i].valid(p_desc, true)) {
      CPR_ERROR(ERROR_TEXTURE_INVALID_DATA, kFunction, "invalid TextureData");
      return false;
    }
  }
  m_desc = p_desc;
  // Statistics are touched only after this succeeds, so the failure path has no counts to undo.
  if (!Render::isInitialized() || !m_gpu->onCreate(p_desc, p_data, p_count)) {
    m_gpu->onDestroy();
    m_desc = TextureDesc();
    return false;
  }
  GpuMemoryStatistics& stats = counters();
  const uint64_t size = m_desc.computeSize();
  ++stats.textureCount;
  stats.textureBytes += size;
  if (m_desc.renderTarget) {
    ++stats.renderTargetCount;
    stats.renderTargetBytes += size;
  }
  return m_gpu->createSampler(m_desc.sampler);
}

bool Texture::createWithData(const TextureDesc& p_desc, const void* p_texels) {
  // A cube needs six TextureData entries, which one pointer cannot supply, so it is created
  // without initial contents, as is a texture with null p_texels.
  if (p_desc.type == TEXTURE_CUBE || !p_texels) return create(p_desc, nullptr, 0);
  TextureData data;
  data.mipData[0] = p_texels;
  return create(p_desc, &data, 1);
}

bool Texture::createSampler(const SamplerDesc& p_desc) {
  if (!valid()) {
    CPR_ERROR(ERROR_TEXTURE_SAMPLER_NOT_VALID, "cpr::Texture::createSampler",
              "cannot create sampler, texture is not valid (call create() successfully first)");
    return false;
  }
  m_desc.sampler = p_desc;
  return m_gpu->createSampler(p_desc);
}

TextureMapping Texture::map(uint32_t p_mode, uint32_t p_mipLevel, uint32_t p_slice) {
  const char* kFunction = "cpr::Texture::map";
  TextureMapping mapping;
  if (p_mode != BUFFER_MAP_WRITE) {
    CPR_ERROR(ERROR_TEXTURE_MAP_MODE, kFunction, "only BUFFER_MAP_WRITE is supported for mapping texture memory");
    return mapping;
  }
  if (p_mipLevel >= m_desc.mipLevels) {
    CPR_ERROR(ERROR_TEXTURE_MAP_MIP, kFunction, "invalid value (mipLevel)");
    return mapping;
  }
  if (m_desc.type == TEXTURE_CUBE && p_slice > 5) {
    CPR_ERROR(ERROR_TEXTURE_MAP_SLICE, kFunction, "invalid value (slice)");
    return mapping;
  }
  if (!m_gpu->map(p_mipLevel, p_slice, mapping)) {
    CPR_ERROR(ERROR_TEXTURE_MAP_FAILED, kFunction, "delegate failed to map texture");
    // Returns a fresh mapping in case the failed call had partly filled the local one.
    return TextureMapping();
  }
  return mapping;
}

bool Texture::unmap(uint32_t p_mipLevel, uint32_t p_slice) {
  if (!m_gpu->unmap(p_mipLevel, p_slice)) {
    CPR_ERROR(ERROR_TEXTURE_UNMAP_FAILED, "cpr::Texture::unmap", "delegate failed to unmap texture");
    return false;
  }
  return true;
}

bool Texture::copyFrom(const Texture& p_source) {
  const char* kFunction = "cpr::Texture::copyFrom";
  const TextureDesc& source = p_source.m_desc;
  if (m_desc.type != source.type) {
    CPR_ERROR(ERROR_TEXTURE_COPY_TYPE, kFunction, "texture types do not match");
    return false;
  }
  // Formats may differ as long as the pixel size is equal: two different 32-bit formats pass, a
  // 32-bit and a 64-bit one do not.
  if (bitsPerPixel(m_desc.format) != bitsPerPixel(source.format)) {
    CPR_ERROR(ERROR_TEXTURE_COPY_FORMAT, kFunction, "texture formats are not compatible");
    return false;
  }
  if (m_desc.width != source.width || m_desc.height != source.height || m_desc.depth != source.depth) {
    CPR_ERROR(ERROR_TEXTURE_COPY_SIZE, kFunction, "texture sizes do not match");
    return false;
  }
  if (m_desc.mipLevels != source.mipLevels) {
    CPR_ERROR(ERROR_TEXTURE_COPY_MIPS, kFunction, "texture mip counts do not match");
    return false;
  }
  if (!m_gpu->copyFromTexture(*p_source.m_gpu)) {
    CPR_ERROR(ERROR_TEXTURE_COPY_FAILED, kFunction, "texture copy failed");
    return false;
  }
  return true;
}

bool Texture::copyFrom(const Buffer& p_buffer, uint32_t p_x, uint32_t p_y, uint32_t p_z, uint32_t p_width,
                       uint32_t p_height, uint32_t p_depth, uint32_t p_rowPitch, uint32_t p_mipLevel,
                       uint32_t p_slice, uint64_t p_bufferOffset) {
  const char* kFunction = "cpr::Texture::copyFrom";
  if (!valid() || !p_buffer.valid(true)) return false;
  const bool layered = m_desc.type == TEXTURE_ARRAY || m_desc.type == TEXTURE_3D;
  // The mip level is checked further down, so the shift is capped here: shifting a 32-bit value by
  // 32 or more is undefined. A width of 256 gives 32 at level 3 and, through max, 1 at level 10.
  const uint32_t shift = std::min(p_mipLevel, 31u);
  const uint64_t levelWidth = std::max(1u, uint32_t(m_desc.width) >> shift);
  const uint64_t levelHeight = std::max(1u, uint32_t(m_desc.height) >> shift);
  const uint64_t levelDepth = layered ? std::max(1u, uint32_t(m_desc.depth) >> shift) : 1;
  // The sums are 64-bit so they cannot wrap: x = 4294967295 with width 2 would come out as 1 in 32
  // bits and pass. A region ending exactly on the edge is accepted.
  if (uint64_t(p_x) + p_width > levelWidth || uint64_t(p_y) + p_height > levelHeight ||
      uint64_t(p_z) + p_depth > levelDepth) {
    CPR_ERRORF(ERROR_TEXTURE_REGION_BOUNDS, kFunction,
               "specified region (x,y,z = %i,%i,%i; w,h,d = %i,%i,%i) is outside of texture bounds",
               static_cast<int>(p_x), static_cast<int>(p_y), static_cast<int>(p_z), static_cast<int>(p_width),
               static_cast<int>(p_height), static_cast<int>(p_depth));
    return false;
  }
  if (isBlockCompressedFormat(m_desc.format)) {
    if (p_x % 4 != 0 || p_y % 4 != 0) {
      CPR_ERRORF(ERROR_TEXTURE_REGION_ALIGNMENT, kFunction,
                 "x and y offsets (%i x %i) for compressed texture formats must be multiples of 4", static_cast<int>(p_x),
                 static_cast<int>(p_y));
      return false;
    }
    // Rounds up to whole 4x4 blocks: 5 becomes 8 and 4 stays 4. The bounds test has already run on
    // the unrounded size, which lets a 2x2 level through even though its block covers 4x4 texels.
    p_width = (p_width + 3) / 4 * 4;
    p_height = (p_height + 3) / 4 * 4;
  }
  if (p_mipLevel >= m_desc.mipLevels) {
    CPR_ERRORF(ERROR_TEXTURE_REGION_MIP, kFunction, "mip value (%i) exceeds mipmap count for texture (%i)",
               static_cast<int>(p_mipLevel), static_cast<int>(m_desc.mipLevels));
    return false;
  }
  // Slices are cube faces or array layers; a 3D texture has one slice here and is addressed in
  // depth through p_z.
  const uint32_t slices = m_desc.type == TEXTURE_CUBE ? 6 : m_desc.type == TEXTURE_ARRAY ? m_desc.depth : 1;
  if (p_slice >= slices) {
    CPR_ERRORF(ERROR_TEXTURE_REGION_SLICE, kFunction, "slice value (%i) exceeds slice count for texture (%i)",
               static_cast<int>(p_slice), static_cast<int>(slices));
    return false;
  }
  // A pitch of 512 passes and 300 does not; 0 also passes this test.
  if (p_rowPitch % 256 != 0) {
    CPR_ERRORF(ERROR_TEXTURE_REGION_PITCH, kFunction, "row pitch (%i) must be 256-byte aligned", static_cast<int>(p_rowPitch));
    return false;
  }
  if (!m_gpu->copyFromBuffer(p_buffer.gpu(), p_x, p_y, p_z, p_width, p_height, p_depth, p_rowPitch, p_mipLevel, p_slice,
                            p_bufferOffset)) {
    CPR_ERROR(ERROR_TEXTURE_BUFFER_COPY_FAILED, kFunction, "texture copy from buffer failed");
    return false;
  }
  return true;
}

bool Texture::generateMipmaps() {
  const char* kFunction = "cpr::Texture::generateMipmaps";
  if (!m_desc.allowMipGeneration) {
    CPR_ERROR(ERROR_TEXTURE_MIPGEN_NOT_ALLOWED, kFunction,
              "cannot generate mipmaps, this texture was not created with allowMipGeneration set to true");
    return false;
  }
  if (!m_gpu->generateMipmaps()) {
    CPR_ERROR(ERROR_TEXTURE_MIPGEN_FAILED, kFunction, "delegate failed to generate mipmaps (type/format not supported?)");
    return false;
  }
  return true;
}

}  // namespace cpr
