// The Vulkan half of cpr::Output: its own views of every attachment (colour and depth
// targets, load/store images and buffers) with counted references, so that attachments
// destroyed while attached stay alive until the output is re-created or destroyed; making an
// output current, clearing it, reading it back into memory, copying it into a texture and
// handing a window's image to the presentation engine.
//
// Attachment views: colour targets are 2D views of one level and slice (a layer of an array or
// cube, a depth slice of a 3D texture) in the texture's format; depth targets likewise with
// depth and stencil; load/store images are linear-format storage views of one level over every
// layer (3D: every depth slice); load/store buffers are a storage texel view for typed formats,
// else the buffer's range.
//
// Read-back copies exactly the requested rectangle of the attachment into the caller's memory,
// rows bottom-up and tightly packed; the GPU is waited for.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "vulkan/vkallocation.h"
#include "vulkan/vkheaders.h"

namespace cpr {

class Buffer;
class RenderBuffer;
class Texture;
struct DisplayDesc;

class VulkanOutput {
 public:
  static constexpr uint32_t kColorSlots = 8;
  static constexpr uint32_t kDepthSlot = 8;
  static constexpr uint32_t kLoadStoreSlots = 8;

  struct Attachment {
    AllocationRef resource;
    VkImageView view = VK_NULL_HANDLE;
    VkBufferView bufferView = VK_NULL_HANDLE;  // typed load/store buffers
    VkDeviceSize range = 0;                    // raw and structured load/store buffers
    VkFormat format = VK_FORMAT_UNDEFINED;     // of the view
    uint32_t mip = 0;
    uint32_t slice = 0;         // layer, or depth slice of a 3D texture
    VkExtent2D extent{0, 0};    // of the attached level
  };

  VulkanOutput() = default;
  ~VulkanOutput() { onDestroy(); }
  VulkanOutput(const VulkanOutput&) = delete;
  VulkanOutput& operator=(const VulkanOutput&) = delete;
  VulkanOutput(VulkanOutput&& p_other) noexcept;
  VulkanOutput& operator=(VulkanOutput&& p_other) noexcept;

  bool onCreate(uint32_t p_width, uint32_t p_height);
  // Each false when the attachment cannot be viewed that way (a depth format in a colour
  // slot or the other way round, a level or slice the resource does not have).
  bool attachTexture(const Texture& p_texture, uint32_t p_index, uint32_t p_mip, uint32_t p_slice);
  bool attachRenderBuffer(const RenderBuffer& p_buffer, uint32_t p_index);
  bool attachLoadStoreTexture(const Texture& p_texture, uint32_t p_index, uint32_t p_mip);
  bool attachLoadStoreBuffer(const Buffer& p_buffer, uint32_t p_index);
  void onDestroy();

  // Makes the output current for drawing: the targets and load/store slots of the command
  // list state with references, the pipeline description's formats and sample count, and
  // the attachments in their drawing states. The layer is kept for layered drawing.
  void bind(int64_t p_layer) const;
  // Makes no output current.
  static void unbindAll();

  // Mask bits 0-7 colour slots, 8 depth, 9 stencil, 12-19 load/store slots (cleared to zero).
  void clear(uint32_t p_mask, const float p_color[4], float p_depth, uint8_t p_stencil) const;
  // Copies the rectangle (top-left origin) of slot p_slot (0-7 colour, 8 depth) into
  // p_destination: rows bottom-up, width x bytes per texel each. Reports and fails when the
  // rectangle is not inside the attached level or the slot cannot be read.
  bool readBack(void* p_destination, uint32_t p_x, uint32_t p_y, uint32_t p_width, uint32_t p_height,
                uint32_t p_slot) const;
  // Copies the rectangle of slot p_slot into level 0 of p_texture at (p_x, p_y); multisampled
  // colour attachments are resolved into it.
  bool copyToTexture(const Texture& p_texture, uint32_t p_x, uint32_t p_y, uint32_t p_sourceX, uint32_t p_sourceY,
                     uint32_t p_width, uint32_t p_height, uint32_t p_slot) const;
  // Moves colour slot 0 into the present state and submits with the display's present.
  void preparePresent(DisplayDesc* p_display) const;

  const Attachment& target(uint32_t p_slot) const { return m_targets[p_slot]; }
  const Attachment& loadStore(uint32_t p_slot) const { return m_loadStore[p_slot]; }
  uint32_t colorCount() const { return m_colorCount; }
  uint32_t sampleCount() const { return m_sampleCount; }
  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  int64_t layer() const { return m_layer; }

 private:
  Attachment m_targets[kColorSlots + 1];
  Attachment m_loadStore[kLoadStoreSlots];
  uint32_t m_colorCount = 0;  // highest used colour slot + 1
  uint32_t m_sampleCount = 1;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  mutable int64_t m_layer = -1;
};

}  // namespace cpr
