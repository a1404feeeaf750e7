// cpr::RenderBuffer: a 2D surface that is only rendered to and copied, never sampled: a
// colour or depth(/stencil) target, optionally multisampled, or a window's swap-chain image
// wrapped for drawing. Outputs attach render buffers where no shader reads the result.
//
// Life cycle: empty -> created (or wrapped) -> re-created or destroyed -> empty. An invalid
// description leaves a surface created before in place.
#pragma once

#include <cstdint>
#include <memory>


namespace cpr {

class VulkanRenderBuffer;

struct WrappedTextureDesc;

struct RenderBufferDesc {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t sampleCount = 1;       // 1 to 16, and one the device supports for the format
  uint8_t pixelFormat = 0;        // PixelFormat; 22 to 25 are depth formats
  uint8_t srgb = 0;               // the sRGB variant of the format

  bool valid(bool p_report) const;
};

class RenderBuffer {
 public:
  static constexpr uint32_t kMaxSize = 16384;

  RenderBuffer();
  ~RenderBuffer();
  RenderBuffer(const RenderBuffer&) = delete;
  RenderBuffer& operator=(const RenderBuffer&) = delete;
  RenderBuffer(RenderBuffer&& p_other) noexcept;
  RenderBuffer& operator=(RenderBuffer&& p_other) noexcept;

  bool create(const RenderBufferDesc& p_desc);
  // Wraps a swap-chain image; the description comes from the image (its format picks the
  // pixel format: RGBA float 32/16, RGBA16, RGB10_A2, the depth formats, else BGRA8).
  bool createFromResource(const WrappedTextureDesc& p_image);
  // A wrapped swap-chain image acquired for the first time has undefined contents: records
  // (outside any open rendering) the barrier that makes it a render target from there, and
  // tracks it as one. Nothing for render buffers that are not created.
  void startFromUndefined();
  void destroy();
  // The created flag; otherwise "render buffer has not been successfully created" when asked.
  bool valid(bool p_report = false) const;

  // Copies the whole surface of p_source (same size, format, sample count and sRGB flag).
  bool copyFrom(const RenderBuffer& p_source);

  const RenderBufferDesc& getDesc() const { return m_desc; }
  const VulkanRenderBuffer& gpu() const { return *m_gpu; }

 private:
  RenderBufferDesc m_desc;
  std::unique_ptr<VulkanRenderBuffer> m_gpu;  // the back end's half, never null
  bool m_created = false;
};

// The pixel format a swap-chain image of the Vulkan format is drawn as.
uint32_t pixelFormatOfVulkanFormat(uint32_t p_vkFormat);

}  // namespace cpr
