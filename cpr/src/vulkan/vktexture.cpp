/*
 * Creates images with their sampled view, fills them from memory, buffers or other textures, and
 * reads them back to the CPU. onCreate() checks the description against the device, allocates the
 * image, uploads initial texels through a staging buffer and makes the view; createSampler() comes
 * after it because it uses the filtering support found there. Later writes go through map() and
 * unmap() as a pair, or through the copy methods. Everything is recorded into the current command
 * buffer, and the later copies put an image back into the state it had before. readImage() is the
 * exception to mere recording: it commits, then reads the result.
 */
#include "vulkan/vktexture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "cpr/error.h"
#include "cpr/texture.h"
#include "vulkan/vkbuffer.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkformat.h"
#include "vulkan/vkmipgen.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vktexture";

// ---------------------------------------------------------------------------------------
// Views

VkImageView vk::createImageView(const VulkanAllocation& p_image, VkImageViewType p_type, VkFormat p_format,
                              VkImageUsageFlags p_usage, uint32_t p_baseMip, uint32_t p_mipCount,
                              uint32_t p_baseLayer, uint32_t p_layerCount, VkComponentMapping p_components) {
  // The usage chained to the view narrows it to what this view is for. Without it the view would
  // inherit every usage of the image, and an sRGB view of an image with storage usage would claim
  // a usage that its format may not support.
  VulkanContext& ctx = vk::context();
  if (!p_image.image || !ctx.initialized) return VK_NULL_HANDLE;
  VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO};
  usage.usage = p_usage;
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.pNext = &usage;
  info.image = p_image.image;
  info.viewType = p_type;
  info.format = p_format;
  info.components = p_components;
  // Shaders and copies see the depth of depth/stencil images; targets use every aspect.
  VkImageAspectFlags aspects = p_image.aspects;
  if ((aspects & VK_IMAGE_ASPECT_DEPTH_BIT) && !(p_usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT))
    aspects = VK_IMAGE_ASPECT_DEPTH_BIT;
  info.subresourceRange = {aspects, p_baseMip, p_mipCount, p_baseLayer, p_layerCount};
  VkImageView view = VK_NULL_HANDLE;
  if (vkCreateImageView(ctx.device, &info, nullptr, &view) != VK_SUCCESS) return VK_NULL_HANDLE;
  return view;
}

// Takes the handle by reference and nulls it, so a second call does nothing. The release is
// deferred because recorded or submitted commands may still read through the view.
void vk::releaseImageView(VkImageView& r_view) {
  if (r_view && vk::context().initialized)
    vk::context().allocator.releaseDeferred(VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<uint64_t>(r_view));
  r_view = VK_NULL_HANDLE;
}

// ---------------------------------------------------------------------------------------

namespace {

// Number of levels down to a single texel, halving the largest dimension and rounding down.
// 256x64x1 gives 9 (256, 128, 64, 32, 16, 8, 4, 2, 1), and 5x5x1 gives 3 (5, 2, 1).
uint32_t fullChain(uint32_t p_width, uint32_t p_height, uint32_t p_depth) {
  uint32_t levels = 1;
  for (uint32_t size = std::max({p_width, p_height, p_depth}); size > 1; size /= 2) ++levels;
  return levels;
}

VkComponentSwizzle swizzleOf(uint8_t p_selector) {
  switch (p_selector) {
    case SWIZZLE_RED:
      return VK_COMPONENT_SWIZZLE_R;
    case SWIZZLE_GREEN:
      return VK_COMPONENT_SWIZZLE_G;
    case SWIZZLE_BLUE:
      return VK_COMPONENT_SWIZZLE_B;
    case SWIZZLE_ALPHA:
      return VK_COMPONENT_SWIZZLE_A;
    case SWIZZLE_ZERO:
      return VK_COMPONENT_SWIZZLE_ZERO;
    // Any selector not listed above reads as one.
    default:
      return VK_COMPONENT_SWIZZLE_ONE;
  }
}

// Used both when the view is made and when it is bound, so that the type reported to the resource
// slot matches the view itself. Types not listed are viewed as plain 2D.
VkImageViewType shaderViewTypeOf(uint8_t p_type) {
  switch (p_type) {
    case TEXTURE_ARRAY:
      return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case TEXTURE_3D:
      return VK_IMAGE_VIEW_TYPE_3D;
    case TEXTURE_CUBE:
      return VK_IMAGE_VIEW_TYPE_CUBE;
    default:
      return VK_IMAGE_VIEW_TYPE_2D;
  }
}

// The aspect copies of the image address.
VkImageAspectFlags copyAspectOf(const VulkanAllocation& p_image) {
  return (p_image.aspects & VK_IMAGE_ASPECT_DEPTH_BIT) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// A dimension never falls below one texel: a width of 5 is 2 at level 1, 1 at level 2 and still 1
// at level 3. The shift is capped at 31 because shifting a 32-bit value by 32 or more is
// undefined.
uint32_t levelSize(uint32_t p_size, uint32_t p_mip) { return std::max(1u, p_size >> std::min(p_mip, 31u)); }

}  // namespace

// Goes through the assignment, which begins with onDestroy(); the members therefore need their
// empty defaults before this body runs.
VulkanTexture::VulkanTexture(VulkanTexture&& p_other) noexcept { *this = std::move(p_other); }

VulkanTexture& VulkanTexture::operator=(VulkanTexture&& p_other) noexcept {
  if (this == &p_other) return *this;
  // What this texture held is unbound and released before the other's members overwrite it.
  onDestroy();
  m_allocation = std::move(p_other.m_allocation);
  m_view = p_other.m_view;
  m_sampler = std::move(p_other.m_sampler);
  m_linearFilter = p_other.m_linearFilter;
  // A mapping in progress moves along with its subresource, so unmap() has to be called on the new
  // owner.
  m_mapUpload = std::move(p_other.m_mapUpload);
  m_mapSubresource = p_other.m_mapSubresource;
  m_globalIndex = p_other.m_globalIndex;
  m_type = p_other.m_type;
  // The view is a plain handle, so moving it means clearing the source; otherwise both textures
  // would release the same view.
  p_other.m_view = VK_NULL_HANDLE;
  p_other.m_globalIndex = -1;
  return *this;
}

// Replaces whatever the texture held before. A failure returns false with the texture empty,
// except that a failed upload buffer is tolerated.
bool VulkanTexture::onCreate(const TextureDesc& p_desc, const TextureData* p_data, uint32_t p_count) {
  const char* kFunction = "cpr::VulkanTexture::onCreate";
  onDestroy();
  VulkanContext& ctx = vk::context();
  if (!ctx.initialized) return false;
  const bool depth = isDepthFormat(p_desc.format);
  const bool volume = p_desc.type == TEXTURE_3D;
  const uint32_t layers = p_desc.sliceCount();
  const uint32_t mips = p_desc.mipLevels;

  // A level count past the full chain for the size is something no device can make.
  const uint32_t chain = fullChain(p_desc.width, p_desc.height, volume ? p_desc.depth : 1);
  if (mips > chain) {
    CPR_ERRORF(ERROR_TEXTURE_MIP_CHAIN, kFunction, "mipLevels of %i exceeds the %i levels of a %ix%ix%i texture",
               static_cast<int>(mips), static_cast<int>(chain), static_cast<int>(p_desc.width),
               static_cast<int>(p_desc.height), static_cast<int>(volume ? p_desc.depth : 1));
    return false;
  }

  const VkFormat format = vk::textureFormatOf(p_desc.format, p_desc.sRGB);
  // linear differs from format only when the format has a separate linear counterpart, which is
  // what the mutable-format case further down tests for.
  const VkFormat linear = vk::linearFormatOf(format);
  const bool writable = p_desc.loadStore || p_desc.allowMipGeneration;
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  VkImageFormatListCreateInfo formatList{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
  VkFormat viewFormats[2] = {format, linear};
  info.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {p_desc.width, p_desc.height, volume ? p_desc.depth : 1u};
  info.mipLevels = mips;
  info.arrayLayers = volume ? 1 : layers;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // Both transfer usages are set on every texture, because uploads, unmap(), the copy methods and
  // readImage() depend on them.
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (depth) info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  else if (p_desc.renderTarget) info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (writable) info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
  // Vulkan allows a cube view only on an image created with this flag.
  if (p_desc.type == TEXTURE_CUBE) info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
  // Lets slices of a volume be viewed as 2D layers, which is how they can be attached as render
  // targets.
  if (volume && p_desc.renderTarget) info.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
  if (writable && linear != format) {
    // Shaders write sRGB images through linear views, which the sRGB format cannot do itself.
    info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT | VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;
    // Names the formats that views of this image may take. The list and the array are locals
    // reached through info.pNext, so they must outlive the allocateImage() call.
    formatList.viewFormatCount = 2;
    formatList.pViewFormats = viewFormats;
    info.pNext = &formatList;
  }

  // Sizes, layer counts and usages the device cannot make are refused before creation.
  VkImageFormatProperties limits{};
  VkResult supported = vkGetPhysicalDeviceImageFormatProperties(ctx.adapter, info.format, info.imageType, info.tiling,
                                                                 info.usage, info.flags, &limits);
  // Success of the query only says that the combination of format, type, usage and flags exists;
  // the requested size, layers and levels still have to be compared with the limits it returned.
  if (supported != VK_SUCCESS || info.extent.width > limits.maxExtent.width ||
      info.extent.height > limits.maxExtent.height || info.extent.depth > limits.maxExtent.depth ||
      info.arrayLayers > limits.maxArrayLayers || info.mipLevels > limits.maxMipLevels ||
      p_desc.computeSize() > limits.maxResourceSize) {
    CPR_ERROR(ERROR_TEXTURE_ALLOCATION_FAILED, kFunction, "texture allocation failed");
    return false;
  }

  const uint32_t creationState = depth ? RESOURCE_STATE_DEPTH_READ : RESOURCE_STATE_COMMON;
  // Shared images are not marked evictable. Others are when they exceed the threshold or can be
  // written as a target, depth buffer or storage image, whatever their size.
  const bool evictable = !p_desc.shared && (p_desc.computeSize() > kEvictableThreshold || p_desc.renderTarget ||
                                            writable || depth);
  m_allocation = ctx.allocator.allocateImage(info, creationState, evictable);
  if (!m_allocation) {
    CPR_ERROR(ERROR_TEXTURE_ALLOCATION_FAILED, kFunction, "texture allocation failed");
    return false;
  }
  m_type = p_desc.type;
  VulkanAllocation& image = *m_allocation;

  // Initial texels: one upload buffer for every subresource, filled from the slices that
  // have records; row and slice pitches of each level are those of the first record.
  const uint32_t records = p_data ? std::min(p_count, layers) : 0;
  bool anyTexels = false;
  // A slice counts as supplied only if its level 0 is present; the copy loop below skips the whole
  // record otherwise, even if smaller levels have data.
  for (uint32_t slice = 0; slice < records; ++slice) anyTexels = anyTexels || p_data[slice].mipData[0];
  if (anyTexels) {
    const uint32_t subresources = layers * mips;
    // One region for each subresource, with the levels of a slice next to each other: with 4
    // levels, slice 2 level 1 is regions[9].
    std::vector<VkBufferImageCopy> regions(subresources);
    uint64_t size = ctx.allocator.copyableSize(image, 0, subresources, 0, regions.data());
    AllocationRef upload = ctx.allocator.allocateBuffer(size, HEAP_UPLOAD, RESOURCE_STATE_GENERIC_READ, 0, false);
    if (upload && upload->mapped) {
      const vk::FormatBlock block = vk::formatBlock(format);
      std::vector<VkBufferImageCopy> used;
      for (uint32_t slice = 0; slice < records; ++slice) {
        const TextureData& record = p_data[slice];
        if (!record.mipData[0]) continue;
        for (uint32_t mip = 0; mip < mips; ++mip) {
          const VkBufferImageCopy& region = regions[slice * mips + mip];
          const uint8_t* source = static_cast<const uint8_t*>(record.mipData[mip]);
          // A missing smaller level is left out of the copy, and its texels stay undefined.
          if (!source) continue;
          const uint32_t rowPitch = p_data[0].effectiveRowPitch(p_desc, mip);
          const uint32_t slicePitch = p_data[0].effectiveSlicePitch(p_desc, mip);
          // Sizes are counted in whole blocks, rounded up. With 4x4 blocks of 8 bytes, a width of
          // 10 takes 3 blocks, or 24 bytes per row, and a 2x2 level still takes one full block.
          const uint64_t rowBytes = uint64_t((region.imageExtent.width + block.width - 1) / block.width) * block.bytes;
          const uint32_t rows = (region.imageExtent.height + block.height - 1) / block.height;
          uint8_t* target = upload->mapped + region.bufferOffset;
          // The upload buffer is tightly packed while the source advances by the caller's pitches,
          // so rows are copied one at a time. With 4 rows per slice, row 2 of slice 1 lands at 6 *
          // rowBytes.
          for (uint32_t z = 0; z < region.imageExtent.depth; ++z)
            for (uint32_t row = 0; row < rows; ++row)
              std::memcpy(target + (uint64_t(z) * rows + row) * rowBytes,
                          source + uint64_t(z) * slicePitch + uint64_t(row) * rowPitch, rowBytes);
          used.push_back(region);
        }
      }
      VkCommandBuffer commands = vk::commandBuffer();
      vk::transitionResource(commands, &image, RESOURCE_STATE_COPY_DEST);
      // used cannot be empty here, which Vulkan requires of a copy: anyTexels guarantees a slice
      // whose level 0 was added.
      vkCmdCopyBufferToImage(commands, upload->buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             static_cast<uint32_t>(used.size()), used.data());
      // A texture only shaders read is left readable by every stage: drawing with it then needs no
      // barrier, which would end the rendering scope it is first drawn in.
      const bool sampledOnly = !depth && !p_desc.renderTarget && !writable;
      vk::transitionResource(commands, &image, sampledOnly ? uint32_t(RESOURCE_STATE_ALL_SHADER_RESOURCE) : creationState);
    }
    // A failed upload buffer leaves the texels undefined; the texture is still made.
  }

  // The swizzle belongs to the sampled view alone; copies and uploads see the stored channel
  // order.
  VkComponentMapping components{swizzleOf(p_desc.swizzle[0]), swizzleOf(p_desc.swizzle[1]),
                                swizzleOf(p_desc.swizzle[2]), swizzleOf(p_desc.swizzle[3])};
  m_view = vk::createImageView(image, shaderViewTypeOf(p_desc.type), format, VK_IMAGE_USAGE_SAMPLED_BIT, 0, mips, 0,
                             volume ? 1 : layers, components);
  if (!m_view) {
    CPR_ERROR(ERROR_TEXTURE_ALLOCATION_FAILED, kFunction, "texture allocation failed");
    // The image already exists at this point, so it is given up again and the texture ends up
    // empty rather than half made.
    onDestroy();
    return false;
  }

  VkFormatProperties properties{};
  vkGetPhysicalDeviceFormatProperties(ctx.adapter, format, &properties);
  // Some formats can be sampled but not filtered linearly on a given device. The answer is kept
  // for createSampler().
  m_linearFilter = properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
  ctx.allocator.residencyCheck();
  return true;
}

// Needs a successful onCreate() first, since that is where m_linearFilter is determined for the
// format.
bool VulkanTexture::createSampler(const SamplerDesc& p_desc) {
  if (!valid()) return false;
  return m_sampler.onCreate(p_desc, m_linearFilter);
}

void VulkanTexture::onDestroy() {
  // Comes first, while the allocation can still be identified: the resource slots may hold the
  // view that is released next.
  if (m_allocation && vk::context().initialized) vk::removeFromResourceSlots(m_allocation.get());
  vk::releaseImageView(m_view);
  m_sampler.onDestroy();
  // A mapping that was never unmapped is dropped here, and what was written to it does not reach
  // the image.
  m_mapUpload.reset();
  m_allocation.reset();
  m_globalIndex = -1;
  m_linearFilter = true;
  m_type = 0;
}

// An invalid texture leaves the slot as it was rather than clearing it.
void VulkanTexture::bind(const SlotBinding& p_binding) const {
  if (!valid()) return;
  ResourceView view;
  view.imageView = m_view;
  view.imageViewType = shaderViewTypeOf(m_type);
  vk::bindResourceSlot(p_binding, m_allocation, view);
  m_sampler.bind(p_binding);
}

// Clears the resource and sampler slots without checking that this texture is the one bound there.
void VulkanTexture::unbind(const SlotBinding& p_binding) {
  vk::unbindResourceSlot(p_binding);
  vk::unbindSamplerSlot(p_binding);
}

// Hands out staging memory for one whole level, not the image's present texels, so the caller has
// to write all of it: unmap() copies the complete level. One mapping can be open at a time, and a
// failed call leaves none open.
bool VulkanTexture::map(uint32_t p_mip, uint32_t p_slice, TextureMapping& r_mapping) {
  r_mapping = TextureMapping();
  if (!valid() || m_mapUpload) return false;
  const VulkanAllocation& image = *m_allocation;
  if (p_mip >= image.mipLevels || p_slice >= image.arrayLayers) return false;
  // Levels of a slice are numbered together: level 2 of slice 3 in a texture with 5 levels is
  // subresource 17. unmap() repeats this calculation to recognise the mapping.
  const uint32_t subresource = p_mip + p_slice * image.mipLevels;
  VulkanContext& ctx = vk::context();
  VkBufferImageCopy region{};
  ctx.allocator.copyableSize(image, subresource, 1, 0, &region);
  AllocationRef upload = ctx.allocator.allocateStagingFor(image, HEAP_UPLOAD, subresource, 1);
  if (!upload || !upload->mapped) return false;
  const vk::FormatBlock block = vk::formatBlock(image.format);
  // Pitches are tight and count blocks. A 5x5 level with 4x4 blocks of 16 bytes has 2 blocks per
  // row and 2 rows, so rowPitch is 32 and depthPitch is 64.
  const uint32_t rowPitch = (region.imageExtent.width + block.width - 1) / block.width * block.bytes;
  const uint32_t rows = (region.imageExtent.height + block.height - 1) / block.height;
  m_mapUpload = std::move(upload);
  m_mapSubresource = subresource;
  r_mapping.data = m_mapUpload->mapped;
  r_mapping.rowPitch = rowPitch;
  r_mapping.depthPitch = rowPitch * rows;
  return true;
}

bool VulkanTexture::unmap(uint32_t p_mip, uint32_t p_slice) {
  if (!m_mapUpload || !valid()) return false;
  VulkanAllocation& image = *m_allocation;
  // A call for another level or slice is refused and the mapping stays open, so the matching call
  // can still follow.
  if (p_mip + p_slice * image.mipLevels != m_mapSubresource) return false;
  VulkanContext& ctx = vk::context();
  VkBufferImageCopy region{};
  // Asked for with the same subresource and base offset of 0 as in map(), so the region describes
  // the layout the caller wrote.
  ctx.allocator.copyableSize(image, m_mapSubresource, 1, 0, &region);
  VkCommandBuffer commands = vk::commandBuffer();
  // Back to the state it was in: a texture bound for sampling stays ready for the next draw.
  const uint32_t before = image.currentState;
  vk::transitionResource(commands, &image, RESOURCE_STATE_COPY_DEST);
  vkCmdCopyBufferToImage(commands, m_mapUpload->buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  vk::transitionResource(commands, &image, before);
  m_mapUpload.reset();  // freed after the GPU has copied it
  return true;
}

// Copies every level and layer by recording one command. A texture cannot be copied onto itself,
// as its image would have to be source and destination at once.
bool VulkanTexture::copyFromTexture(const VulkanTexture& p_source) {
  if (!valid() || !p_source.valid() || &p_source == this) return false;
  VulkanAllocation& destination = *m_allocation;
  VulkanAllocation& source = *p_source.m_allocation;
  // Vulkan copies between formats whose texel blocks have the same size and shape, and
  // between images of the same aspect.
  const vk::FormatBlock destinationBlock = vk::formatBlock(destination.format);
  const vk::FormatBlock sourceBlock = vk::formatBlock(source.format);
  if (destinationBlock.bytes != sourceBlock.bytes || destinationBlock.width != sourceBlock.width ||
      destinationBlock.height != sourceBlock.height || destination.aspects != source.aspects ||
      destination.mipLevels != source.mipLevels || destination.arrayLayers != source.arrayLayers)
    return false;
  std::vector<VkImageCopy> regions(destination.mipLevels);
  const VkImageAspectFlags aspect = copyAspectOf(destination);
  for (uint32_t mip = 0; mip < destination.mipLevels; ++mip) {
    VkImageCopy& region = regions[mip];
    // One region per level covers all array layers of that level; a volume has a single layer, and
    // its slices are covered by the extent's depth.
    region.srcSubresource = {aspect, mip, 0, source.arrayLayers};
    region.dstSubresource = {aspect, mip, 0, destination.arrayLayers};
    region.extent = {levelSize(destination.extent.width, mip), levelSize(destination.extent.height, mip),
                     destination.imageType == VK_IMAGE_TYPE_3D ? levelSize(destination.extent.depth, mip) : 1u};
  }
  VkCommandBuffer commands = vk::commandBuffer();
  // Both states must be read before the first transition, since they are what the images return to
  // after the copy.
  const uint32_t destinationBefore = destination.currentState;
  const uint32_t sourceBefore = source.currentState;
  vk::transitionResource(commands, &destination, RESOURCE_STATE_COPY_DEST);
  vk::transitionResource(commands, &source, RESOURCE_STATE_COPY_SOURCE);
  vkCmdCopyImage(commands, source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.image,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<uint32_t>(regions.size()), regions.data());
  vk::transitionResource(commands, &destination, destinationBefore);
  vk::transitionResource(commands, &source, sourceBefore);
  return true;
}

// Copies a box of texels from a buffer into one level of one slice. The checks all come before
// anything is recorded, so a refused copy leaves the command buffer and both resource states
// untouched.
bool VulkanTexture::copyFromBuffer(const VulkanBuffer& p_buffer, uint32_t p_x, uint32_t p_y, uint32_t p_z,
                                   uint32_t p_width, uint32_t p_height, uint32_t p_depth, uint32_t p_rowPitch,
                                   uint32_t p_mip, uint32_t p_slice, uint64_t p_bufferOffset) {
  if (!valid() || !p_buffer.allocation() || p_width == 0 || p_height == 0 || p_depth == 0) return false;
  VulkanAllocation& image = *m_allocation;
  VulkanAllocation& buffer = *p_buffer.allocation();
  const bool volume = image.imageType == VK_IMAGE_TYPE_3D;
  if (p_mip >= image.mipLevels || p_slice >= image.arrayLayers) return false;
  // Only volumes have depth slices; a layer of an array is chosen by the slice.
  if (!volume && (p_z != 0 || p_depth != 1)) return false;
  const uint32_t levelWidth = levelSize(image.extent.width, p_mip);
  const uint32_t levelHeight = levelSize(image.extent.height, p_mip);
  const uint32_t levelDepth = volume ? levelSize(image.extent.depth, p_mip) : 1;
  // The origin must lie inside the level; this also keeps the subtractions below from wrapping
  // around.
  if (p_x >= levelWidth || p_y >= levelHeight || p_z >= levelDepth) return false;
  // A region rounded up to whole blocks ends at the edge of a level smaller than a block.
  const uint32_t width = std::min(p_width, levelWidth - p_x);
  const uint32_t height = std::min(p_height, levelHeight - p_y);
  const uint32_t depth = std::min(p_depth, levelDepth - p_z);

  const vk::FormatBlock block = vk::formatBlock(image.format);
  // Guards the divisions by the block size that follow.
  if (block.bytes == 0) return false;
  const bool compressed = block.width > 1;
  // For compressed formats p_rowPitch is a quarter of a block row. With 8-byte blocks, a row of 64
  // texels is 16 blocks or 128 bytes, passed as 32.
  const uint64_t pitch = compressed ? uint64_t(p_rowPitch) * 4 : p_rowPitch;  // bytes of a row of blocks
  if (pitch % block.bytes != 0) return false;
  const uint64_t rowBytes = uint64_t((width + block.width - 1) / block.width) * block.bytes;
  const uint64_t rows = (height + block.height - 1) / block.height;
  if (pitch < rowBytes) return false;
  // The buffer must hold every row the copy reads, at an offset the device can copy from.
  const uint64_t alignment = (image.aspects & VK_IMAGE_ASPECT_DEPTH_BIT) ? std::max<uint64_t>(4, block.bytes)
                                                                         : block.bytes;
  if (p_bufferOffset % alignment != 0) return false;
  // The last row needs its own bytes but not the padding after it. With offset 0, depth 1, 4 rows,
  // a pitch of 256 and 200 bytes per row, this is 3 * 256 + 200 = 968. The product is at least 1,
  // because zero sizes were refused above.
  const uint64_t needed = p_bufferOffset + (uint64_t(depth) * rows - 1) * pitch + rowBytes;
  if (needed > buffer.size) return false;

  VkBufferImageCopy region{};
  region.bufferOffset = p_bufferOffset;
  // Vulkan wants the row length in texels, not bytes: a pitch of 128 with 4-texel blocks of 8
  // bytes becomes 64.
  region.bufferRowLength = static_cast<uint32_t>(pitch / block.bytes * block.width);
  region.bufferImageHeight = static_cast<uint32_t>(rows * block.height);
  // A volume has one array layer, and its slices are addressed through the z offset instead.
  region.imageSubresource = {copyAspectOf(image), p_mip, volume ? 0 : p_slice, 1};
  region.imageOffset = {static_cast<int32_t>(p_x), static_cast<int32_t>(p_y), static_cast<int32_t>(p_z)};
  region.imageExtent = {width, height, depth};

  VkCommandBuffer commands = vk::commandBuffer();
  const uint32_t imageBefore = image.currentState;
  const uint32_t bufferBefore = buffer.currentState;
  vk::transitionResource(commands, &image, RESOURCE_STATE_COPY_DEST);
  vk::transitionResource(commands, &buffer, RESOURCE_STATE_COPY_SOURCE);
  vkCmdCopyBufferToImage(commands, buffer.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  vk::transitionResource(commands, &image, imageBefore);
  vk::transitionResource(commands, &buffer, bufferBefore);
  return true;
}

// Reads a box of one level and layer into r_bytes, tightly packed by rows and then slices. It
// commits the current command buffer, so work recorded earlier is submitted with it; callers must
// not go on using a command buffer they fetched before.
VkResult vk::readImage(VulkanAllocation& p_image, uint32_t p_mip, uint32_t p_layer, VkOffset3D p_offset,
                     VkExtent3D p_extent, std::vector<uint8_t>& r_bytes) {
  // Cleared up front, so a call that fails a check leaves no old bytes behind.
  r_bytes.clear();
  VulkanContext& ctx = vk::context();
  if (!p_image.image || !ctx.initialized) return VK_ERROR_INITIALIZATION_FAILED;
  const bool volume = p_image.imageType == VK_IMAGE_TYPE_3D;
  if (p_mip >= p_image.mipLevels || p_layer >= p_image.arrayLayers) return VK_ERROR_FORMAT_NOT_SUPPORTED;
  const uint32_t levelWidth = levelSize(p_image.extent.width, p_mip);
  const uint32_t levelHeight = levelSize(p_image.extent.height, p_mip);
  const uint32_t levelDepth = volume ? levelSize(p_image.extent.depth, p_mip) : 1;
  // Negative offsets are rejected before the conversion to unsigned. The sums are 64-bit because
  // in 32 bits an offset of 1 plus a width of 4294967295 would wrap to 0 and pass. Unlike
  // copyFromBuffer(), a box that overhangs the level is refused, not trimmed.
  if (p_offset.x < 0 || p_offset.y < 0 || p_offset.z < 0 || p_extent.width == 0 || p_extent.height == 0 ||
      p_extent.depth == 0 || uint64_t(p_offset.x) + p_extent.width > levelWidth ||
      uint64_t(p_offset.y) + p_extent.height > levelHeight || uint64_t(p_offset.z) + p_extent.depth > levelDepth)
    return VK_ERROR_FORMAT_NOT_SUPPORTED;
  const vk::FormatBlock block = vk::formatBlock(p_image.format);
  if (block.bytes == 0) return VK_ERROR_FORMAT_NOT_SUPPORTED;
  const bool depth = p_image.aspects & VK_IMAGE_ASPECT_DEPTH_BIT;
  // vkCmdResolveImage works on colour images only, so multisampled depth cannot take the path
  // below.
  if (p_image.samples > 1 && depth) return VK_ERROR_FORMAT_NOT_SUPPORTED;

  const uint64_t rowBytes = uint64_t((p_extent.width + block.width - 1) / block.width) * block.bytes;
  const uint64_t rows = (p_extent.height + block.height - 1) / block.height;
  // A 10x10 box with 4x4 blocks of 8 bytes takes 3 rows of 24 bytes, 72 in all.
  const uint64_t size = rowBytes * rows * p_extent.depth;
  AllocationRef staging = ctx.allocator.allocateBuffer(size, HEAP_READBACK, RESOURCE_STATE_COPY_DEST, 0, false);
  if (!staging) return VK_ERROR_OUT_OF_DEVICE_MEMORY;

  VkCommandBuffer commands = vk::commandBuffer();
  // These describe what the final copy reads. The resolve redirects them to its temporary image,
  // so one copy serves both cases.
  VulkanAllocation* source = &p_image;
  uint32_t mip = p_mip;
  uint32_t layer = p_layer;
  VkOffset3D offset = p_offset;
  AllocationRef resolved;
  // Taken before the resolve changes the state, so that the image can be put back in either case.
  const uint32_t before = p_image.currentState;
  if (p_image.samples > 1) {
    // A copy cannot read samples: the box is resolved into a single-sampled image first.
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = p_image.format;
    info.extent = {p_extent.width, p_extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    resolved = ctx.allocator.allocateImage(info, RESOURCE_STATE_RESOLVE_DEST, false);
    // The temporary image is made before the source is transitioned, so running out of memory here
    // leaves p_image in its old state.
    if (!resolved) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    vk::transitionResource(commands, &p_image, RESOURCE_STATE_RESOLVE_SOURCE);
    VkImageResolve region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, p_mip, p_layer, 1};
    region.srcOffset = p_offset;
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.extent = {p_extent.width, p_extent.height, 1};
    vkCmdResolveImage(commands, p_image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, resolved->image,
                      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    source = resolved.get();
    // The resolved image holds just the box, so the copy starts at its origin, level and layer 0.
    mip = 0;
    layer = 0;
    offset = {0, 0, 0};
  }
  // Row length and image height stay 0, which tells Vulkan that the buffer is tightly packed,
  // matching the size computed above.
  VkBufferImageCopy region{};
  region.imageSubresource = {copyAspectOf(*source), mip, volume ? 0 : layer, 1};
  region.imageOffset = offset;
  region.imageExtent = p_extent;
  vk::transitionResource(commands, source, RESOURCE_STATE_COPY_SOURCE);
  vkCmdCopyImageToBuffer(commands, source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->buffer, 1, &region);
  // Restores p_image, which was left as a copy source or, after a resolve, as a resolve source.
  vk::transitionResource(commands, &p_image, before);
  // The staging memory holds the texels only once the copy has been submitted and has finished;
  // the read below relies on this call for both.
  vk::commit(ctx.fence.nextValue(), nullptr);
  if (!staging->mapped) return VK_ERROR_MEMORY_MAP_FAILED;
  // The copy is as large as the box: for a large frame there may be no memory left for it.
  try {
    r_bytes.assign(staging->mapped, staging->mapped + size);
  } catch (const std::bad_alloc&) {
    return VK_ERROR_OUT_OF_HOST_MEMORY;
  }
  if (p_image.format == VK_FORMAT_D24_UNORM_S8_UINT || p_image.format == VK_FORMAT_X8_D24_UNORM_PACK32)
    for (uint64_t i = 3; i < size; i += 4) r_bytes[i] = 0;  // the 8 bits beside the depth are undefined
  // The bytes are already in r_bytes, so the temporaries need not be kept any longer. resolved is
  // empty when the image was single-sampled.
  staging.resetNow();
  resolved.resetNow();
  return VK_SUCCESS;
}

// The result is that of vk::generateMips(). Creating the texture with allowMipGeneration is what
// adds storage usage to an image that is not otherwise writable.
bool VulkanTexture::generateMipmaps() {
  if (!valid()) return false;
  return vk::generateMips(*this);
}

}  // namespace cpr
