// cpr::Texture: an image on the GPU (its description records are in texturedesc.h).
//
// Textures are 2D, 2D arrays, 3D or cube maps in one of the 26 pixel formats with up to 15
// mip levels, optionally render targets, load/store images or CPU-written. Every texture
// carries its own sampler. Life cycle: create (validates, then the back end makes the image,
// uploads the given texels and makes its view and sampler) -> valid -> destroy. Copies,
// mappings and mip generation are recorded on the current command list. Slots and outputs
// that hold the texture keep its memory alive after destroy until they are rebound.
#pragma once

#include <cstdint>
#include <memory>

#include "cpr/texturedesc.h"

// The Vulkan image handle, declared the way <vulkan/vulkan.h> declares it on 64-bit targets,
// so that this header stays light.
typedef struct VkImage_T* VkImage;

namespace cpr {

class VulkanTexture;

class Buffer;

class Texture {
 public:
  Texture();
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  Texture(Texture&& p_other) noexcept;
  Texture& operator=(Texture&& p_other) noexcept;

  // p_count records: 6 or 0 for cube maps, `depth` or 0 for arrays, 1 or 0 for 3D textures.
  bool create(const TextureDesc& p_desc, const TextureData* p_data, uint32_t p_count);
  // Tightly packed level-0 texels (null, or a cube map: created without texels).
  bool createWithData(const TextureDesc& p_desc, const void* p_texels);
  // Replaces the texture's own sampler (not validated).
  bool createSampler(const SamplerDesc& p_desc);
  void destroy();
  bool valid() const;

  // Only BUFFER_MAP_WRITE: the returned memory replaces the subresource at unmap.
  TextureMapping map(uint32_t p_mode, uint32_t p_mipLevel, uint32_t p_slice);
  bool unmap(uint32_t p_mipLevel, uint32_t p_slice);

  // Whole-texture copy between textures of equal type, size, mip count and texel size.
  bool copyFrom(const Texture& p_source);
  // Texels from a buffer into a region of one level and slice. p_rowPitch is the bytes of one
  // row of texels in the buffer and must be a multiple of 256.
  bool copyFrom(const Buffer& p_buffer, uint32_t p_x, uint32_t p_y, uint32_t p_z, uint32_t p_width,
                uint32_t p_height, uint32_t p_depth, uint32_t p_rowPitch, uint32_t p_mipLevel, uint32_t p_slice,
                uint64_t p_bufferOffset);
  // Fills levels 1 and up from level 0 on the GPU (textures made with allowMipGeneration).
  bool generateMipmaps();

  int32_t getGlobalIndex() const;
  // The Vulkan image of a valid texture, else null.
  VkImage getVulkanImage() const;
  void setName(const char*) {}

  const TextureDesc& getDesc() const { return m_desc; }
  VulkanTexture& gpu() { return *m_gpu; }
  const VulkanTexture& gpu() const { return *m_gpu; }

 private:
  void release();

  TextureDesc m_desc;
  std::unique_ptr<VulkanTexture> m_gpu;  // the back end's half, never null
};

}  // namespace cpr
