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
#include <memory>

#include "cpr/outputdesc.h"

namespace cpr {

class VulkanOutput;

class Buffer;
class RenderBuffer;
class Texture;

class Output {
 public:
  Output();
  ~Output();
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
  const VulkanOutput& gpu() const { return *m_gpu; }

 private:
  void release();

  std::unique_ptr<VulkanOutput> m_gpu;  // the back end's half, never null
  uint16_t m_width = 0;
  uint16_t m_height = 0;
  uint16_t m_sampleCount = 0;
  uint16_t m_srgbCount = 0;
  OutputDesc m_desc;
};

}  // namespace cpr
