// cpr::Output: a render target set. Up to eight colour attachments and one depth/stencil
// attachment, each a level and slice of a render-target texture or a render buffer, plus up to
// eight load/store attachments (textures or buffers written by pixel or compute shaders).
// Draws write into the current output (Render::setOutput); a window's image is an output too.
//
// The output holds its own references to what it attaches, so attachments destroyed while
// attached stay alive until the output is re-created or destroyed. Its size is the size of the
// first render attachment's texture or render buffer (level 0, whatever level is attached).
#pragma once

#include <cstdint>

#include "vulkan/vkoutput.h"

namespace cpr {

class Buffer;
class RenderBuffer;
class Texture;

enum RenderOutputSlot : uint8_t {
  RENDER_OUTPUT_COLOR0 = 0,
  RENDER_OUTPUT_COLOR1,
  RENDER_OUTPUT_COLOR2,
  RENDER_OUTPUT_COLOR3,
  RENDER_OUTPUT_COLOR4,
  RENDER_OUTPUT_COLOR5,
  RENDER_OUTPUT_COLOR6,
  RENDER_OUTPUT_COLOR7,
  RENDER_OUTPUT_DEPTH_STENCIL,  // slot 8
};

constexpr uint32_t kRenderOutputSlots = 9;
constexpr uint32_t kLoadStoreOutputSlots = 8;
// Colour and load/store attachments together.
constexpr uint32_t kCombinedOutputLimit = 8;

struct RenderOutputAttachment {
  const Texture* texture = nullptr;
  const RenderBuffer* renderBuffer = nullptr;  // used only when texture is null
  uint16_t slice = 0;                          // cube face, array layer or 3D slice
  uint8_t mipLevel = 0;

  bool occupied() const { return texture || renderBuffer; }
  bool valid(bool p_report) const;
};

struct LoadStoreOutputAttachment {
  const Texture* texture = nullptr;
  const Buffer* buffer = nullptr;  // used only when texture is null
  uint8_t mipLevel = 0;

  bool occupied() const { return texture || buffer; }
  bool valid(bool p_report) const;
};

struct OutputDesc {
  RenderOutputAttachment render[kRenderOutputSlots];  // colour 0-7, then depth/stencil
  LoadStoreOutputAttachment loadStore[kLoadStoreOutputSlots];

  bool valid(bool p_report) const;
};

class Output {
 public:
  Output() = default;
  ~Output() { destroy(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Output(Output&& p_other) noexcept;
  Output& operator=(Output&& p_other) noexcept;

  bool create(const OutputDesc& p_desc);
  // The texture (level 0, slice 0) in colour slot 0 and the render buffer (or none) for depth.
  bool createFromTexture(const Texture* p_color, const RenderBuffer* p_depth);
  bool createFromRenderBuffer(const RenderBuffer* p_color, const RenderBuffer* p_depth);
  // Validates the stored description.
  bool valid(bool p_report = false) const;
  void destroy();

  uint32_t getWidth() const { return m_width; }
  uint32_t getHeight() const { return m_height; }
  uint32_t getSampleCount() const { return m_sampleCount; }
  // Attachments whose texture or render buffer is marked sRGB.
  uint32_t getSRGBCount() const { return m_srgbCount; }
  const OutputDesc& getDesc() const { return m_desc; }
  const VulkanOutput& gpu() const { return m_gpu; }

 private:
  void release();

  VulkanOutput m_gpu;
  uint16_t m_width = 0;
  uint16_t m_height = 0;
  uint16_t m_sampleCount = 0;
  uint16_t m_srgbCount = 0;
  OutputDesc m_desc;
};

}  // namespace cpr
