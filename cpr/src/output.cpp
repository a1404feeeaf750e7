/*
 * Builds an output from a description: create empties the object, validates the description,
 * derives a size, has the Vulkan delegate allocate and attach, and only then records the size,
 * counts and description. The two convenience creators fill in a description and take the same
 * path. Destruction, re-creation and moves unbind the output from Render before its delegate
 * changes, so the render state does not go on using an output whose contents have been given up.
 */
#include "cpr/output.h"

#include <memory>
#include <utility>

#include "cpr/buffer.h"
#include "cpr/error.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "vulkan/vkoutput.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/output";

Output::Output() : m_gpu(std::make_unique<VulkanOutput>()) {}

Output::~Output() { destroy(); }

Output::Output(Output&& p_other) noexcept : Output() { *this = std::move(p_other); }

Output& Output::operator=(Output&& p_other) noexcept {
  if (this == &p_other) return *this;
  // Gives up this output's own attachments before the source's delegate replaces them. The check
  // above keeps a self-move from destroying the very state it is about to take.
  destroy();
  Render::unbind(&p_other);
  *m_gpu = std::move(*p_other.m_gpu);
  m_width = p_other.m_width;
  m_height = p_other.m_height;
  m_sampleCount = p_other.m_sampleCount;
  m_srgbCount = p_other.m_srgbCount;
  m_desc = p_other.m_desc;
  // An empty description fails validation, so the moved-from output reports invalid until create
  // fills it again.
  p_other.m_width = p_other.m_height = p_other.m_sampleCount = p_other.m_srgbCount = 0;
  p_other.m_desc = OutputDesc();
  return *this;
}

void Output::release() {
  Render::unbind(this);
  m_gpu->onDestroy();
  m_width = m_height = 0;
  m_sampleCount = 0;
  m_srgbCount = 0;
  m_desc = OutputDesc();
}

void Output::destroy() { release(); }

bool Output::valid(bool p_report) const { return m_desc.valid(p_report); }

bool Output::create(const OutputDesc& p_desc) {
  const char* kFunction = "cpr::Output::create";
  // Runs before validation, so a rejected description also costs the output whatever it held
  // before.
  release();
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_OUTPUT_INVALID_DESC, kFunction, "invalid descriptor");
    return false;
  }
  // The size is that of the first render attachment, else of the first load/store texture.
  uint32_t width = 0, height = 0, samples = 1;
  bool sized = false;
  for (const RenderOutputAttachment& attachment : p_desc.render) {
    if (!attachment.occupied()) continue;
    if (attachment.texture) {
      width = attachment.texture->getDesc().width;
      height = attachment.texture->getDesc().height;
    } else {
      width = attachment.renderBuffer->getDesc().width;
      height = attachment.renderBuffer->getDesc().height;
      samples = attachment.renderBuffer->getDesc().sampleCount;
    }
    sized = true;
    break;
  }
  // The body runs only when no render slot is occupied. Buffers supply no size, so an output made
  // of load/store buffers alone goes to the delegate as 0 by 0, with one sample.
  for (uint32_t i = 0; i < kLoadStoreOutputSlots && !sized; ++i) {
    if (!p_desc.loadStore[i].texture) continue;
    width = p_desc.loadStore[i].texture->getDesc().width;
    height = p_desc.loadStore[i].texture->getDesc().height;
    sized = true;
  }
  // The order matters: onCreate is not called unless Render is initialized.
  if (!Render::isInitialized() || !m_gpu->onCreate(width, height)) {
    CPR_ERROR(ERROR_OUTPUT_DELEGATE_FAILED, kFunction, "Output delegate creation failed");
    return false;
  }
  uint16_t srgb = 0;
  for (uint32_t slot = 0; slot < kRenderOutputSlots; ++slot) {
    const RenderOutputAttachment& attachment = p_desc.render[slot];
    if (attachment.texture) {
      if (!m_gpu->attachTexture(*attachment.texture, slot, attachment.mipLevel, attachment.slice)) {
        CPR_ERRORF(ERROR_OUTPUT_ATTACH_TEXTURE, kFunction, "delegate failed to attach texture at slot %i",
                   static_cast<int>(slot));
        return false;
      }
      if (attachment.texture->getDesc().sRGB) ++srgb;
    } else if (attachment.renderBuffer) {
      if (!m_gpu->attachRenderBuffer(*attachment.renderBuffer, slot)) {
        CPR_ERRORF(ERROR_OUTPUT_ATTACH_RENDER_BUFFER, kFunction, "delegate failed to attach render buffer at slot %i",
                   static_cast<int>(slot));
        return false;
      }
      if (attachment.renderBuffer->getDesc().srgb) ++srgb;
    }
  }
  for (uint32_t slot = 0; slot < kLoadStoreOutputSlots; ++slot) {
    const LoadStoreOutputAttachment& attachment = p_desc.loadStore[slot];
    if (attachment.texture) {
      if (!m_gpu->attachLoadStoreTexture(*attachment.texture, slot, attachment.mipLevel)) {
        CPR_ERRORF(ERROR_OUTPUT_ATTACH_LOAD_STORE_IMAGE, kFunction, "delegate failed to attach load/store image at slot %i",
                   static_cast<int>(slot));
        return false;
      }
    } else if (attachment.buffer) {
      if (!m_gpu->attachLoadStoreBuffer(*attachment.buffer, slot)) {
        CPR_ERRORF(ERROR_OUTPUT_ATTACH_LOAD_STORE_BUFFER, kFunction,
                   "delegate failed to attach load/store buffer at slot %i", static_cast<int>(slot));
        return false;
      }
    }
  }
  // Stored last, so when an attach call above fails, the size, counts and description are still
  // the empty ones left by release and valid returns false.
  m_width = static_cast<uint16_t>(width);
  m_height = static_cast<uint16_t>(height);
  m_sampleCount = static_cast<uint16_t>(samples);
  m_srgbCount = srgb;
  m_desc = p_desc;
  return true;
}

// A null p_depth leaves the depth slot empty, which validation accepts. A texture counts as one
// sample, so a p_depth with 4 samples makes create fail.
bool Output::createFromTexture(const Texture* p_color, const RenderBuffer* p_depth) {
  OutputDesc desc;
  desc.render[RENDER_OUTPUT_COLOR0].texture = p_color;
  desc.render[RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = p_depth;
  return create(desc);
}

// Both buffers must agree in size and sample count: 4 and 4 samples pass, 4 and 1 fail.
bool Output::createFromRenderBuffer(const RenderBuffer* p_color, const RenderBuffer* p_depth) {
  OutputDesc desc;
  desc.render[RENDER_OUTPUT_COLOR0].renderBuffer = p_color;
  desc.render[RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = p_depth;
  return create(desc);
}

}  // namespace cpr
