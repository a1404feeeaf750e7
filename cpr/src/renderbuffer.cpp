/*
 * Checks a render buffer description, has the Vulkan back end create or wrap the image for it, and
 * records the outcome in a created flag. create validates the description before it touches the
 * GPU part, while createFromResource skips that check and derives the description from the image
 * it is given. copyFrom and startFromUndefined act only on created buffers, and destroy and moves
 * unbind the object from the render state before its GPU part goes.
 */
#include "cpr/renderbuffer.h"

#include <memory>
#include <utility>

#include "cpr/devicedesc.h"
#include "cpr/error.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "vulkan/vkheaders.h"
#include "vulkan/vkrenderbuffer.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/renderbuffer";

// Every format not listed comes back as BGRA8. Whether the image is sRGB is not told by this
// result; createFromResource takes it from the wrapped descriptor's own flag.
uint32_t pixelFormatOfVulkanFormat(uint32_t p_vkFormat) {
  switch (static_cast<VkFormat>(p_vkFormat)) {
    case VK_FORMAT_R32G32B32A32_SFLOAT:
      return RGBA_FLOAT32;
    case VK_FORMAT_R16G16B16A16_SFLOAT:
      return RGBA_FLOAT16;
    case VK_FORMAT_R16G16B16A16_UNORM:
      return RGBA16;
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
      return RGB10_A2;
    case VK_FORMAT_D32_SFLOAT:
      return DEPTH32_FLOAT;
    case VK_FORMAT_D24_UNORM_S8_UINT:
      return DEPTH24_STENCIL8;
    case VK_FORMAT_D16_UNORM:
      return DEPTH16;
    default:
      return BGRA8;
  }
}

bool RenderBufferDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::RenderBufferDesc::valid";
  if (width == 0 || height == 0) {
    if (p_report) CPR_ERROR(ERROR_RENDERBUFFER_ZERO_SIZE, kFunction, "zero-sized dimensions");
    return false;
  }
  if (width > RenderBuffer::kMaxSize || height > RenderBuffer::kMaxSize) {
    if (p_report)
      CPR_ERRORF(ERROR_RENDERBUFFER_TOO_LARGE, kFunction, "dimensions %ix%i exceed %i", static_cast<int>(width),
                 static_cast<int>(height), static_cast<int>(RenderBuffer::kMaxSize));
    return false;
  }
  if (sampleCount == 0 || sampleCount > 16) {
    // The accepted range is 1 to 16 although the text says otherwise.
    if (p_report)
      CPR_ERRORF(ERROR_RENDERBUFFER_SAMPLE_COUNT, kFunction, "sample count of %i is invalid, must be > 1 and < %i",
                 static_cast<int>(sampleCount), 16);
    return false;
  }
  // Has to come before the lookup below, because pixelFormat indexes the platform's format table.
  if (pixelFormat >= PIXEL_FORMAT_COUNT) {
    if (p_report) CPR_ERROR(ERROR_RENDERBUFFER_FORMAT, kFunction, "invalid pixel format");
    return false;
  }
  const FormatSupport& support = Render::getPlatformInfo().formats[pixelFormat];
  if (!support.renderTarget) {
    if (p_report) CPR_ERROR(ERROR_RENDERBUFFER_FORMAT_UNSUPPORTED, kFunction, "invalid pixel format for render buffer");
    return false;
  }
  // Counts the device cannot render with (the software driver has 1 and 4) are refused here
  // rather than failing, or silently changing, at creation.
  if ((sampleCount & (sampleCount - 1)) != 0 || !(support.sampleCounts & sampleCount)) {
    // For example, 6 samples fail because 6 & 5 is 4, not a power of two; 8 samples pass that test
    // (8 & 7 is 0) but also need bit 8 set in the device's mask.
    if (p_report)
      CPR_ERRORF(ERROR_RENDERBUFFER_SAMPLE_UNSUPPORTED, kFunction,
                 "sample count of %i is not supported for %s on this device", static_cast<int>(sampleCount),
                 pixelFormatName(pixelFormat));
    return false;
  }
  return true;
}

RenderBuffer::RenderBuffer() : m_gpu(std::make_unique<VulkanRenderBuffer>()) {}

RenderBuffer::~RenderBuffer() { destroy(); }

// Delegates to the default constructor first, so that m_gpu exists when the assignment destroys
// and then fills it.
RenderBuffer::RenderBuffer(RenderBuffer&& p_other) noexcept : RenderBuffer() { *this = std::move(p_other); }

RenderBuffer& RenderBuffer::operator=(RenderBuffer&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  // The render state refers to objects by address, so bindings of the source are dropped, not
  // carried over to this object; the caller has to bind the new one.
  Render::unbind(&p_other);
  m_desc = p_other.m_desc;
  *m_gpu = std::move(*p_other.m_gpu);
  m_created = p_other.m_created;
  p_other.m_desc = RenderBufferDesc();
  p_other.m_created = false;
  return *this;
}

// A rejected description returns before anything is released, so an earlier buffer survives it.
// Once the description passes, the old GPU part is gone even if the new creation fails, and m_desc
// then holds the new description with m_created false.
bool RenderBuffer::create(const RenderBufferDesc& p_desc) {
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_RENDERBUFFER_INVALID_DESC, "cpr::RenderBuffer::create", "invalid RenderBufferDesc");
    return false;
  }
  m_gpu->onDestroy();
  m_desc = p_desc;
  m_created = Render::isInitialized() && m_gpu->onCreate(p_desc);
  return m_created;
}

void RenderBuffer::startFromUndefined() {
  if (m_created && Render::isInitialized()) m_gpu->startFromUndefined();
}

bool RenderBuffer::createFromResource(const WrappedTextureDesc& p_image) {
  m_gpu->onDestroy();
  m_created = false;
  m_desc = RenderBufferDesc();
  // The buffer has already been emptied here, so a null image leaves it not created, with a
  // default description.
  if (!p_image.image || !Render::isInitialized()) return false;
  m_gpu->wrap(p_image.image, static_cast<VkFormat>(p_image.vkFormat), p_image.width, p_image.height);
  m_desc.width = static_cast<uint16_t>(p_image.width);
  m_desc.height = static_cast<uint16_t>(p_image.height);
  m_desc.sampleCount = 1;
  m_desc.pixelFormat = static_cast<uint8_t>(pixelFormatOfVulkanFormat(p_image.vkFormat));
  m_desc.srgb = p_image.sRGB ? 1 : 0;
  m_created = static_cast<bool>(m_gpu->allocation());
  return m_created;
}

// Unbinds first, so the render state no longer refers to the buffer when its GPU part is released.
// m_desc keeps its last values; m_created is what tells that the buffer is gone.
void RenderBuffer::destroy() {
  Render::unbind(this);
  m_gpu->onDestroy();
  m_created = false;
}

bool RenderBuffer::valid(bool p_report) const {
  if (!m_created && p_report)
    CPR_ERROR(ERROR_RENDERBUFFER_NOT_CREATED, "cpr::RenderBuffer::valid", "render buffer has not been successfully created");
  return m_created;
}

bool RenderBuffer::copyFrom(const RenderBuffer& p_source) {
  const char* kFunction = "cpr::RenderBuffer::copyFrom";
  if (!m_created || !p_source.m_created) {
    CPR_ERROR(ERROR_RENDERBUFFER_COPY_NOT_CREATED, kFunction,
              "render buffer cannot copy, source or destination is not created");
    return false;
  }
  if (m_desc.width != p_source.m_desc.width || m_desc.height != p_source.m_desc.height) {
    CPR_ERROR(ERROR_RENDERBUFFER_COPY_SIZE, kFunction, "render buffer cannot copy - sizes do not match");
    return false;
  }
  // Sample counts must match too, so a 4-sample buffer cannot be copied into a single-sample one
  // here.
  if (m_desc.pixelFormat != p_source.m_desc.pixelFormat || m_desc.sampleCount != p_source.m_desc.sampleCount ||
      m_desc.srgb != p_source.m_desc.srgb) {
    CPR_ERROR(ERROR_RENDERBUFFER_COPY_FORMAT, kFunction, "render buffer cannot copy - formats do not match");
    return false;
  }
  return m_gpu->copyFrom(*p_source.m_gpu);
}

}  // namespace cpr
